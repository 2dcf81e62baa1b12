#!/usr/bin/env bash
# Runs the whole-frame benchmark of a build: bench.sh BUILD_DIR
# Prints the benchmark's figures for the base scene and for ten times its
# primitives, each the median wall time of three runs, with peak memory.
# Then renders scenes of many small spheres (bench/make_spheres.py) with the
# build's tsyrun, for N = 1,000, 10,000 and 100,000 (SPHERE_COUNTS overrides
# the list), and prints the median wall time of three runs, the peak memory
# and the time per thousand spheres; and scenes of tori made of bicubic
# patches (bench/make_tori.py), once and with ten copies of every patch.
# Between them, the large-primitive scenes of bench_ground.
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

# median3 COMMAND...: runs the command three times (output to log.txt) and
# sets wall and kb to the median wall time and its peak memory.
median3() {
  local times=() run w k
  for run in 1 2 3; do
    if [ -x /usr/bin/time ]; then
      /usr/bin/time -f "%e %M" -o time.txt "$@" </dev/null >log.txt 2>&1
      read -r w k <time.txt
    else
      t0=$(date +%s.%N); "$@" </dev/null >log.txt 2>&1; t1=$(date +%s.%N)
      w=$(echo "$t1 - $t0" | bc); k="?"
    fi
    times+=("$w $k")
  done
  read -r wall kb <<<"$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)"
}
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

# The RenderMan binding and the bytestream writer: 100,000 attribute blocks
# (a translate, a colour and a sphere each) written to a file, where lines
# are buffered, and to a pipe, where each line is flushed as it is written.
ri="$build/bin/bench_ri"
if [ -x "$ri" ] && [ -x /usr/bin/time ]; then
  for target in file pipe; do
    times=()
    for run in 1 2 3; do
      if [ "$target" = file ]; then
        /usr/bin/time -f "%e %M" -o time.txt "$ri" 100000 >ri.tsy 2>/dev/null
      else
        /usr/bin/time -f "%e %M" -o time.txt sh -c "'$ri' 100000 2>/dev/null | cat >/dev/null"
      fi
      read -r wall kb <time.txt
      times+=("$wall $kb")
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
    read -r wall kb <<<"$median"
    size=""
    [ "$target" = file ] && size=", $(stat -c %s ri.tsy) bytes"
    echo "bench_ri 100000 attribute blocks to a $target: wall (median of 3) $wall s, peak KiB $kb$size"
  done
  rm -f ri.tsy
fi

# Maps: a frame-filling bilinear patch (640 x 480, 4 x 4 samples, shading
# rate 1) without maps, with a 1024 x 1024 texture, and lit through a
# 1024 x 1024 shadow map; the texture's making. Each frame: the median wall
# time of three runs, peak memory, strips read, and with a cache that holds
# every strip (the distinct strips touched).
maps="$build/bin/bench_maps"
if [ -x "$maps" ]; then
  "$maps" picture pic.tif
  times=()
  for run in 1 2 3; do times+=("$("$maps" make pic.tif pic.tx | sed -n 's/^seconds //p')"); done
  echo "maps: making a 1024 x 1024 texture: seconds (median of 3) $(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)"
  "$maps" depth light.z >/dev/null
  "$maps" shadowmap light.z light.sm
  for frame in "plastic" "texture pic.tx" "shadow light.sm"; do
    times=()
    for run in 1 2 3; do
      # shellcheck disable=SC2086
      /usr/bin/time -f "%e %M" -o time.txt "$maps" frame $frame >log.txt
      read -r wall kb <time.txt
      times+=("$wall $kb")
    done
    read -r wall kb <<<"$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)"
    reads=$(sed -n 's/^strips read //p' log.txt)
    # shellcheck disable=SC2086
    distinct=$("$maps" frame $frame 1048576 | sed -n 's/^strips read //p')
    echo "maps: frame $frame: wall (median of 3) $wall s, peak KiB $kb, strips read $reads, distinct $distinct"
  done
  rm -f pic.tif pic.tx light.z light.sm bench_maps.tif
fi
echo

# One huge primitive: the ground plane (a plastic disk of radius R lying 1
# below the eye, 640 x 480, perspective 40) and a 16 x 16 orthographic view
# of a centred constant disk. bench_ground prints the work done (pieces,
# grids, micropolygons, micropolygon-bucket visits, seams, peak grids
# alive); tsyrun renders the same scene from a file, for the whole
# process's wall time (median of three) and peak memory.
tsyrun="$build/bin/tsyrun"
ground="$build/bin/bench_ground"
if [ -x "$ground" ] && [ -x "$tsyrun" ] && [ -x /usr/bin/time ]; then
  for scene in "ground 10" "ground 1000" "ground 10000" "ground 1000000" \
               "ortho 10000" "ortho 1000000"; do
    set -- $scene
    kind=$1 radius=$2
    if [ "$kind" = ground ]; then
      view='tsyRasterViewport 640 480
tsyViewPerspective 40'
      body="tsyLightSource \"distant\" 1 \"from\" [0 1 0] \"to\" [0 0 0]
tsyTranslate 0 -1 5
tsyRotate -90 1 0 0
tsySurface \"plastic\""
    else
      view='tsyRasterViewport 16 16
tsyViewOrthographic'
      body='tsyTranslate 0 0 5
tsySurface "constant"'
    fi
    printf '%s\n' "$view" 'tsyOutputFile "tiff" "scene.tif"' 'tsySampleUniform 4 4' 'tsyShadingRate 1' \
      tsyFrameBegin tsySceneBegin "$body" "tsyDisk 0 $radius 360" tsySceneEnd tsyFrameEnd \
      >scene.tsy
    "$ground" "$kind" "$radius" ground.tif | tr '\n' ' '
    echo
    times=()
    for run in 1 2 3; do
      /usr/bin/time -f "%e %M" -o time.txt "$tsyrun" scene.tsy </dev/null >log.txt 2>&1
      read -r wall kb <time.txt
      times+=("$wall $kb")
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
    echo "  tsyrun wall (median of 3) and peak KiB: $median"
  done
  echo
fi

# The same ground plane as other primitives (bench/make_ground.py): a
# polygon, a general polygon with a hole, a polygon mesh, bilinear and
# bicubic patches, a bicubic patch mesh and a NURBS surface, a polygon and
# a bilinear patch through the eye, and the same two under a rolled camera.
# bench_tsy prints the work done,
# tsyrun gives the whole process's wall time (median of three) and peak
# memory.
tsybench="$build/bin/bench_tsy"
if [ -x "$tsybench" ] && [ -x "$tsyrun" ] && [ -x /usr/bin/time ]; then
  for form in polygon hole mesh bilinear bicubic patchmesh nurbs; do
    for radius in 10 1000 10000 1000000; do
      python3 "$root/bench/make_ground.py" "$form" "$radius" scene.tsy ground.tif
      echo "ground $form R = $radius: $("$tsybench" scene.tsy | tr '\n' ' ')"
      median3 "$tsyrun" scene.tsy
      echo "  tsyrun wall (median of 3) and peak KiB: $wall $kb"
    done
  done
  for form in polygon bilinear; do
    python3 "$root/bench/make_ground.py" "$form" 50 scene.tsy ground.tif --eye
    echo "ground $form through the eye: $("$tsybench" scene.tsy | tr '\n' ' ')"
    median3 "$tsyrun" scene.tsy
    echo "  tsyrun wall (median of 3) and peak KiB: $wall $kb"
  done
  # A rolled camera: the far plane's thin pieces run across the raster's
  # diagonal, where they are diced at the edge rate.
  for form in polygon bilinear; do
    python3 "$root/bench/make_ground.py" "$form" 10000 scene.tsy ground.tif --roll 30
    echo "ground $form R = 10000 rolled 30 degrees: $("$tsybench" scene.tsy | tr '\n' ' ')"
    median3 "$tsyrun" scene.tsy
    echo "  tsyrun wall (median of 3) and peak KiB: $wall $kb"
  done
  echo
fi

# Scenes of many small primitives: the per-primitive cost of the renderer.
if [ ! -x "$tsyrun" ]; then
  echo "bench.sh: $tsyrun not built; sphere scenes skipped" >&2
  exit 0
fi
python=$(command -v python3 || true)
if [ -z "$python" ]; then
  echo "bench.sh: python3 not found; sphere scenes skipped" >&2
  exit 0
fi
# Tori of bicubic Bezier patches (bench/make_tori.py): 163 tori of 8 x 4
# patches, 5,216 patch requests, and the same with ten copies of every patch
# in place. The whole tsyrun process is timed (median of three, with peak
# memory); bench_tsy renders the scene once more for the work done.
for copies in 1 10; do
  "$python" "$root/bench/make_tori.py" "tori$copies.tsy" "tori$copies.tif" --copies "$copies"
  patches=$(grep -c '^tsyPatch' "tori$copies.tsy")
  median3 "$tsyrun" "tori$copies.tsy"
  counts=""
  if [ -x "$build/bin/bench_tsy" ]; then
    counts=$("$build/bin/bench_tsy" "tori$copies.tsy" |
             awk '/^grids/ {g = $2} /^micropolygons/ {m = $2} END {printf ", grids %s, micropolygons %s", g, m}')
  fi
  echo "tori x$copies (480 x 360, 4 x 4 samples): patches $patches$counts, wall (median of 3) $wall s, peak KiB $kb"
  rm -f "tori$copies.tsy" "tori$copies.tif"
done

# The same scenes again with the sphere defined once as a retained object
# and called in every attribute block ("instanced").
for form in direct instanced; do
for n in ${SPHERE_COUNTS:-1000 10000 100000}; do
  flag=""
  [ "$form" = instanced ] && flag="--instanced"
  "$python" "$root/bench/make_spheres.py" "$n" "spheres$n.tsy" "spheres$n.tif" $flag
  median3 "$tsyrun" "spheres$n.tsy"
  per=$(awk -v w="$wall" -v n="$n" 'BEGIN { printf "%.3f", w * 1000 / n }')
  echo "spheres $n $form (640 x 480, 4 x 4 samples): wall (median of 3) $wall s, peak KiB $kb, s per 1000 spheres $per"
  rm -f "spheres$n.tsy" "spheres$n.tif"
done
done

# Polygon meshes: a wavy height field of N quadrilaterals over the same
# area (bench/make_mesh.py), rendered as tsyrun renders it; the cost per
# face must stay flat as N grows. Then the mesh split alone, and a plate
# with a hundred holes (a general polygon of 404 vertices).
mesh="$build/bin/bench_mesh"
if [ -x "$mesh" ] && [ -x /usr/bin/time ]; then
  for n in ${MESH_COUNTS:-25000 50000 100000 200000}; do
    "$python" "$root/bench/make_mesh.py" "$n" "mesh$n.tsy" "mesh$n.tif"
    faces=$(sed -n 's/^tsyPolygonMesh \([0-9]*\).*/\1/p' "mesh$n.tsy")
    times=()
    for run in 1 2 3; do
      /usr/bin/time -f "%e %M" -o time.txt "$mesh" render "mesh$n.tsy" >log.txt 2>&1
      read -r wall kb <time.txt
      times+=("$wall $kb")
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
    read -r wall kb <<<"$median"
    micro=$(sed -n 's/^micropolygons //p' log.txt)
    per=$(awk -v w="$wall" -v n="$faces" 'BEGIN { printf "%.2f", w * 1e6 / n }')
    echo "mesh of $faces faces (640 x 480, 4 x 4 samples): micropolygons $micro, wall (median of 3) $wall s, peak KiB $kb, us per face $per"
    echo "  split alone: $("$mesh" split "$n")"
    rm -f "mesh$n.tsy" "mesh$n.tif"
  done
  "$python" "$root/bench/make_mesh.py" --plate plate.tsy plate.tif
  times=()
  for run in 1 2 3; do
    /usr/bin/time -f "%e %M" -o time.txt "$mesh" render plate.tsy >log.txt 2>&1
    read -r wall kb <time.txt
    times+=("$wall $kb")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
  read -r wall kb <<<"$median"
  echo "plate with 100 holes (404 vertices): pieces $(sed -n 's/^pieces //p' log.txt), micropolygons $(sed -n 's/^micropolygons //p' log.txt), wall (median of 3) $wall s, peak KiB $kb"
  rm -f plate.tsy plate.tif
fi

# RIB conversion: the sphere scene of 100,000 attribute blocks (each with a
# translate, a colour and a sphere) as text RIB and as its binary twin,
# converted by rib2tsy.
rib2tsy="$build/bin/rib2tsy"
if [ ! -x "$rib2tsy" ]; then
  echo "bench.sh: $rib2tsy not built; RIB conversion skipped" >&2
  exit 0
fi
n=${RIB_SPHERES:-100000}
"$python" "$root/bench/make_spheres.py" "$n" "spheres$n.rib" "spheres$n.tif" --rib
"$python" "$root/tests/ribencode.py" "spheres$n.rib" "spheres$n.bin.rib"
for input in "spheres$n.rib" "spheres$n.bin.rib"; do
  times=()
  for run in 1 2 3; do
    if [ -x /usr/bin/time ]; then
      /usr/bin/time -f "%e %M" -o time.txt "$rib2tsy" "$input" out.tsy </dev/null >log.txt 2>&1
      read -r wall kb <time.txt
    else
      t0=$(date +%s.%N); "$rib2tsy" "$input" out.tsy </dev/null >log.txt 2>&1; t1=$(date +%s.%N)
      wall=$(echo "$t1 - $t0" | bc); kb="?"
    fi
    times+=("$wall $kb")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
  read -r wall kb <<<"$median"
  echo "rib2tsy $input ($(stat -c %s "$input") bytes, $(wc -l <out.tsy) lines out): wall (median of 3) $wall s, peak KiB $kb"
done
rm -f "spheres$n.rib" "spheres$n.bin.rib" out.tsy
