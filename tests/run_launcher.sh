#!/usr/bin/env bash
# The launchers as programs: copies of them (not links: a launcher finds its
# console program beside its own resolved path) run in fresh folders beside
# stub console programs that write their arguments to a file.
#   run_launcher.sh nodisplay|dialogs TSYRUNUI RIB2TSYUI WORK
# "dialogs" needs a display (run it under xvfb-run -a).
set -u
mode=$1 tsyrunui=$2 rib2tsyui=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# folder NAME LAUNCHER [STUB]: a folder with a copy of the launcher and,
# when named, a stub console program beside it.
folder() {
  local dir=$work/$1
  mkdir -p "$dir"
  cp "$2" "$dir/"
  if [ $# -gt 2 ]; then stub "$dir/$3"; fi
}

stub() {
  printf '#!/bin/sh\nfor a in "$0" "$@"; do printf "%%s\\n" "$a"; done > "%s.args"\n' "$1" > "$1"
  chmod +x "$1"
}

# expect WHAT WANTED GOT
expect() {
  if [ "$2" != "$3" ]; then
    fail "$1: got [$3], expected [$2]"
  fi
}

# escape_dialog TITLE PID: the dialog with that title appears and Escape
# cancels it. A dialog that is mapped may not take keys yet (a slow start,
# under the sanitizers or a loaded machine), so Escape is sent again until
# the program has ended, for up to a minute.
escape_dialog() {
  local win tries
  win=$(timeout 60 xdotool search --sync --name "$1" | head -n 1)
  if [ -z "$win" ]; then
    fail "no window named '$1'"
    kill "$2" 2>/dev/null
    return
  fi
  for tries in $(seq 60); do
    timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key --window "$win" Escape 2>/dev/null
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      kill -0 "$2" 2>/dev/null || return
      sleep 0.1
    done
  done
  fail "'$1' still open after Escape"
  kill "$2" 2>/dev/null
}

if [ "$mode" = nodisplay ]; then
  unset DISPLAY WAYLAND_DISPLAY
  # With the file on its command line no dialog is needed: tsyrun beside the
  # launcher gets its own path and the file.
  folder run "$tsyrunui" tsyrun
  (cd "$work/run" && ./tsyrunui -q x.tsy y.tsy </dev/null >out 2>err)
  expect "tsyrunui x.tsy status" 0 "$?"
  expect "tsyrunui x.tsy arguments" "$work/run/tsyrun
x.tsy" "$(cat "$work/run/tsyrun.args" 2>/dev/null)"

  # Alone in its folder: reported, status 1, even though a tsyrun sits in the
  # current folder and a rib2tsy on the search path.
  folder alone "$tsyrunui"
  cp "$rib2tsyui" "$work/alone/"
  mkdir -p "$work/cwd" "$work/path"
  stub "$work/cwd/tsyrun"
  stub "$work/path/rib2tsy"
  (cd "$work/cwd" && "$work/alone/tsyrunui" x.tsy </dev/null >out 2>err)
  expect "tsyrunui alone status" 1 "$?"
  expect "tsyrunui alone message" "Unable to exec tsyrun console app" "$(cat "$work/cwd/err")"
  [ -e "$work/cwd/tsyrun.args" ] && fail "tsyrunui ran ./tsyrun from the current folder"

  # rib2tsyui needs the save dialog even with its input named: no display.
  (cd "$work/cwd" && PATH="$work/path:$PATH" "$work/alone/rib2tsyui" in.rib </dev/null >out 2>err)
  expect "rib2tsyui without display status" 1 "$?"
  expect "rib2tsyui without display message" "cannot open display" "$(cat "$work/cwd/err")"
  [ -e "$work/path/rib2tsy.args" ] && fail "rib2tsyui ran rib2tsy from the search path"
elif [ "$mode" = dialogs ]; then
  folder tsy "$tsyrunui" tsyrun
  folder rib "$rib2tsyui" rib2tsy
  cases=("tsy|Open one or more TSY Files|./tsyrunui"
         "rib|Open RIB File|./rib2tsyui"
         "rib|Save TSY File|./rib2tsyui in.rib")
  for c in "${cases[@]}"; do
    IFS='|' read -r dir title command <<<"$c"
    (cd "$work/$dir" && exec $command </dev/null >out 2>err) &
    pid=$!
    escape_dialog "$title" "$pid"
    wait "$pid"
    expect "cancel of '$title' status" 0 "$?"
    expect "cancel of '$title' messages" "" "$(cat "$work/$dir/err")"
  done
  [ -e "$work/tsy/tsyrun.args" ] && fail "tsyrun started after a cancel"
  [ -e "$work/rib/rib2tsy.args" ] && fail "rib2tsy started after a cancel"
else
  fail "unknown mode $mode"
fi
exit $((failures > 0))
