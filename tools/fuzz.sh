#!/usr/bin/env bash
# Fuzzes the TSY reader with the core in place: fuzz.sh SECONDS
# Builds the fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs it for the given time
# over a seed corpus of the example and test scenes. Inputs that crash it are
# left in build/fuzz/findings.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTSY_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tsyreader_fuzz >/dev/null
corpus="$build/corpus"
findings="$build/findings"
work="$build/work"
mkdir -p "$corpus" "$findings" "$work"
for f in "$root"/examples/*.tsy "$root"/tests/e2e/*.tsy; do
  [ -f "$f" ] && cp "$f" "$corpus/"
done
# Rendered images land in the work folder.
cd "$work"
"$build/bin/tsyreader_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=4096 -artifact_prefix="$findings/" "$corpus"
