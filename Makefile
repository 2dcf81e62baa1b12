# Set-up and build entry points.
#   make test        install what is missing, build (Release), run every test
#   make test SAN=1  the same, Debug with AddressSanitizer + UBSan
#   make test CLANG=1  the Release build and tests with clang (build/clang)
#   make demo        build and render examples/demo.tsy to a TIFF
#   make bench       build and run the Release benchmarks
#   make fuzz        build the fuzz target with clang and run it for FUZZ_SECONDS
#   make install PREFIX=/usr/local
#                    build (Release) and install the programs, libraries,
#                    headers, CMake package and pkg-config file under PREFIX

SAN ?= 0
JOBS ?= $(shell nproc)
ifeq ($(SAN),1)
BUILD := build/san
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DTSY_SANITIZE=ON
else ifeq ($(CLANG),1)
BUILD := build/clang
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
else
BUILD := build/release
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
endif

PACKAGES := cmake make g++ pkg-config python3 libtiff-dev libgtest-dev libgmock-dev \
            libgtk-3-dev xvfb xauth xdotool
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: deps fuzz-deps configure build test demo bench fuzz install clean

deps:
	@bash tools/install-deps.sh $(PACKAGES)

fuzz-deps:
	@bash tools/install-deps.sh $(FUZZ_PACKAGES)

configure: deps $(if $(filter 1,$(CLANG)),fuzz-deps)
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@bash tools/demo.sh $(BUILD)

bench: deps
	@cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release -j $(JOBS)
	@bash tools/bench.sh build/release

fuzz: deps fuzz-deps
	@JOBS=$(JOBS) bash tools/fuzz.sh $(FUZZ_SECONDS)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf build
