#!/usr/bin/env bash
# Installs what is needed, builds the release and shows the demo: in a window when a display is
# available, otherwise recorded to build/release/dawnsight.mp4. Options given here go to the program
# (for example --fullscreen, --scale 2, --wav show.wav).
#
# scripts/run.sh pxo94nfo [options] shows the information viewer instead. It runs a copy of the program in
# build/release/disk/ (the viewer writes its drive's serial number into its own file, and the copy in
# dist/ stays a virgin one); without a display it records a tour of the chapters (scripts/pxo94nfo-tour.keys)
# to build/release/pxo94nfo.mp4.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"

dist="$root/build/release/dist"
if [ "${1:-}" = pxo94nfo ]; then
  shift
  disk="$root/build/release/disk"
  mkdir -p "$disk"
  # A fresh copy whenever the build made a new program; otherwise the one that has run before.
  if [ ! -e "$disk/pxo94nfo" ] || [ "$dist/pxo94nfo" -nt "$disk/pxo94nfo" ]; then
    cp "$dist/pxo94nfo" "$disk/pxo94nfo"
  fi
  cd "$disk"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./pxo94nfo "$@"
  fi
  out="$root/build/release/pxo94nfo.mp4"
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset): recording a tour of the viewer to $out"
  ./pxo94nfo --headless --keys "$root/scripts/pxo94nfo-tour.keys" --record "$out" "$@"
  echo "run: the tour is in $out"
  exit 0
fi
if [ ! -x "$dist/dawnsight" ]; then
  echo "run: $dist/dawnsight was not built" >&2
  exit 1
fi
cd "$dist"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./dawnsight "$@"
fi
out="$root/build/release/dawnsight.mp4"
echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset): recording the show to $out"
./dawnsight --headless --record "$out" "$@"
echo "run: the show is in $out"
