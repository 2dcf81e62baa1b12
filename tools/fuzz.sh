#!/usr/bin/env bash
# Fuzzes the readers and the map files: fuzz.sh SECONDS
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each in turn, the given
# time shared equally among them, over a seed corpus of its own (the example
# and test scenes it reads, or the map files of tests/maps). Inputs that crash a target are left in
# build/fuzz/findings/TARGET.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
jobs=${JOBS:-$(nproc)}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# Each target with the seed files of its corpus.
targets=(tsyreader_fuzz ribreader_fuzz map_fuzz)
seeds_tsyreader_fuzz() { ls "$root"/examples/*.tsy "$root"/tests/e2e/*.tsy 2>/dev/null || true; }
seeds_ribreader_fuzz() {
  ls "$root"/tests/rib/*.rib 2>/dev/null || true
  # The binary twins of the text fixtures.
  if command -v python3 >/dev/null; then
    for f in "$root"/tests/rib/*.rib; do
      [ -f "$f" ] || continue
      twin="$build/twins/$(basename "$f" .rib).bin.rib"
      mkdir -p "$build/twins"
      python3 "$root/tests/ribencode.py" "$f" "$twin" && echo "$twin"
    done
  fi
}
seeds_map_fuzz() { ls "$root"/tests/maps/*.tx "$root"/tests/maps/*.env "$root"/tests/maps/*.sm "$root"/tests/maps/*.z 2>/dev/null || true; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTSY_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null

share=$((seconds / ${#targets[@]}))
[ "$share" -ge 1 ] || share=1
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  work="$build/work/$target"
  mkdir -p "$corpus" "$findings" "$work"
  "seeds_$target" | while read -r f; do cp "$f" "$corpus/"; done
  echo "fuzz.sh: $target for $share s"
  # Files that a target writes land in its work folder.
  (cd "$work" && "$build/bin/$target" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -artifact_prefix="$findings/" "$corpus")
done
