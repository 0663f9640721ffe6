#!/usr/bin/env bash
# Installs what is needed, builds the release and shows the demo: in a window when a display is
# available, otherwise recorded to build/release/dawnsight.mp4. Options given here go to the program
# (for example --fullscreen, --scale 2, --wav show.wav).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"

dist="$root/build/release/dist"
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
