#!/usr/bin/env bash
# The page's pictures and map, made at build time by the native programs themselves (headless runs on a
# copy of the native build's disk): usage stills.sh NATIVE_DIST OUT_DIR
#   OUT_DIR/dawnsight.png   the show's title (the logo over the flames, 14 s in), shown before Start
#   OUT_DIR/pxo94nfo.png    the viewer's intro logo (7 s in)
#   OUT_DIR/dawnsight.json  the show's timeline: its length and its parts' first frames, from the trace
#                           ({"frames": N, "seconds": S, "parts": [{"name", "frame", "seconds"}, ...]})
# Each file is written under a temporary name and renamed when whole.
set -euo pipefail
dist=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dist"/* "$work/"
cd "$work"
./dawnsight --headless --quiet --trace trace.txt --screenshot-at 14:dawnsight.png >/dev/null
./pxo94nfo --headless --quiet --until 7 --screenshot-at 7:pxo94nfo.png >/dev/null 2>&1
awk 'BEGIN { printf "{\"parts\": [" }
     NF == 4 && $3 == "begin" { printf "%s{\"name\": \"%s\", \"frame\": %d, \"seconds\": %.3f}", n++ ? ", " : "", $4, $1, $2 / 1000 }
     $3 == "exit" { frames = $1 + 1; ms = $2 }
     END { printf "], \"frames\": %d, \"seconds\": %.3f}\n", frames, ms / 1000 }' trace.txt >dawnsight.json
grep -q '"name": "PlasmaGreetings"' dawnsight.json || { echo "stills.sh: no parts in the show's trace" >&2; exit 1; }
for f in dawnsight.png pxo94nfo.png dawnsight.json; do
  [ -s "$f" ] || { echo "stills.sh: $f was not made" >&2; exit 1; }
  cp "$f" "$out/.$f.tmp"
  mv "$out/.$f.tmp" "$out/$f"
done
