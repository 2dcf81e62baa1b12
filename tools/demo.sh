#!/usr/bin/env bash
# Renders the example scene with tsyrun and says where the image went.
set -eu
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/$build/demo"
mkdir -p "$out"
cd "$out"
# tsyrun waits for a key after rendering named files; give it none.
"$root/$build/bin/tsyrun" "$root/examples/demo.tsy" </dev/null
echo
if [ -f "$out/demo.tif" ]; then
  echo "Wrote $out/demo.tif"
else
  echo "The demo scene rendered no image" >&2
  exit 1
fi
