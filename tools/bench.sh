#!/usr/bin/env bash
# Runs the whole-frame benchmark of a build: bench.sh BUILD_DIR
# Prints the benchmark's figures for the base scene and for ten times its
# primitives, each the median wall time of three runs, with peak memory.
set -eu
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$root/$build" ;; esac
bin="$build/bin/bench_frame"
if [ ! -x "$bin" ]; then
  echo "bench.sh: $bin not built" >&2
  exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
for copies in 1 10; do
  times=()
  for run in 1 2 3; do
    if [ -x /usr/bin/time ]; then
      /usr/bin/time -f "%e %M" -o time.txt "$bin" "$copies" frame.tif >log.txt
      read -r wall kb <time.txt
    else
      t0=$(date +%s.%N); "$bin" "$copies" frame.tif >log.txt; t1=$(date +%s.%N)
      wall=$(echo "$t1 - $t0" | bc); kb="?"
    fi
    times+=("$wall $kb")
  done
  cat log.txt
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
  echo "process wall (median of 3) and peak KiB: $median"
  echo
done
