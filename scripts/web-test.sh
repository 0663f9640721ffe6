#!/usr/bin/env bash
# The web page against the native programs, in headless Chromium (after scripts/web.sh).
#
# The page is served from 127.0.0.1 and runs, in real time with its sound and its canvas:
#   1. the whole show (dawnsight, --fixed-clock: the time of day of a headless run), and
#   2. the viewer with the key tour (scripts/pxo94nfo-tour.keys) on a disk it has never run from,
#   3. the viewer again in the same browser profile, which must greet "still on the same drive" (its
#      trailer kept in the page's IndexedDB),
#   4. links that open the show at a part (part=PlasmaGreetings) and at a moment (t=120): the canvas a
#      few frames after the start equals the native picture of that frame;
#   5. the control bar, clicked through the DevTools protocol (scripts/web-driver.py): pause holds the
#      frame, a step shows exactly the next one, a seek to a part shows its first frame, each canvas
#      equal to the native picture of its frame.
#   6. the looks (look=sharp, look=crt) drawn by the page's WebGL 2 at 1280x960 and 1920x1440 (look-size=),
#      read back (lookshot=) against the processor's reference picture of that frame (tools/looks/
#      look_picture on the native --screenshot-at picture): at most 0.1 % of the pixels may differ by more
#      than 2 of 255 in a channel (ImageMagick counts them).
# For 1 and 2 the frame log the page writes must equal the native headless frame log line for line, and
# the canvas at a frame in the middle of the run (taken as a PNG by the page) must equal the native
# --screenshot-at picture of that frame. The player's counts of late frames and catch-ups are printed
# (they depend on the machine's load: measured, not asserted).
#
# WEB_TEST_CPU=N pins Chromium to processor N (taskset), for measuring on one core.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
page=$root/build/web/page
native=$root/build/release/dist
work=$root/build/web/test
rm -rf "$work"
mkdir -p "$work"
[ -f "$page/dawnsight.js" ] || { echo "web-test: no page (run scripts/web.sh)" >&2; exit 1; }

source scripts/lib/web_server.sh
browser_pid=
cleanup() {
  [ -n "$browser_pid" ] && kill "$browser_pid" 2>/dev/null || true
  web_server_stop
}
trap cleanup EXIT

cp scripts/pxo94nfo-tour.keys "$page/tour.keys"
web_server_start web-test "$page" "$work/server.log"

pin=()
if [ -n "${WEB_TEST_CPU:-}" ]; then pin=(taskset -c "$WEB_TEST_CPU"); fi
# More of Chromium's switches for one browse (a browser without WebGL).
browser_flags=()

# Opens the page with the URL parameters $2 in a browser profile $3, waits for the run's DONE line (at
# most $4 seconds), and leaves the page's console lines in $work/$1.console.
browse() {
  local name=$1 query=$2 profile=$3 limit=$4
  local log=$work/$name.chromium
  : >"$log"
  "${pin[@]}" chromium --headless=new --no-sandbox --disable-gpu --no-first-run --mute-audio \
    --autoplay-policy=no-user-gesture-required --enable-logging=stderr --v=0 --user-data-dir="$profile" "${browser_flags[@]}" \
    "http://127.0.0.1:$port/index.html?$query" >/dev/null 2>"$log" &
  browser_pid=$!
  local waited=0
  until grep -q 'INFO:CONSOLE.*"DONE ' "$log"; do
    if ! kill -0 "$browser_pid" 2>/dev/null; then
      echo "web-test: $name: Chromium ended early" >&2
      tail -n 20 "$log" >&2
      exit 1
    fi
    if [ "$waited" -ge "$((limit * 10))" ]; then
      echo "web-test: $name: no end after $limit s" >&2
      grep 'INFO:CONSOLE' "$log" | tail -n 5 >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  kill "$browser_pid" 2>/dev/null || true
  wait "$browser_pid" 2>/dev/null || true
  browser_pid=
  # The console's messages, without the logger's prefix and source.
  sed -n 's/^.*INFO:CONSOLE[^"]*"\(.*\)", source: .*$/\1/p' "$log" >"$work/$name.console"
}

# Ends the test unless the run $1 ended with code 0 (its DONE line): "web-test: $1: $2:", then the
# console's last lines.
expect_done_0() {
  grep -q '^DONE 0$' "$work/$1.console" && return
  echo "web-test: $1: $2:" >&2
  tail -n 5 "$work/$1.console" >&2
  exit 1
}

# Compares the page's frame log and canvas with the native run's; $1 the run's name, $2 the program.
check_run() {
  local name=$1 program=$2 shot_frame
  sed -n 's/^f\.txt //p' "$work/$name.console" >"$work/$name.web-frames"
  if ! cmp -s "$work/$name.native-frames" "$work/$name.web-frames"; then
    echo "web-test: $name: the page's frame log differs from the native one" >&2
    diff "$work/$name.native-frames" "$work/$name.web-frames" | head -n 10 >&2
    exit 1
  fi
  echo "web-test: $name: frame log equal ($(wc -l <"$work/$name.web-frames") frames)"
  check_shot "$@"
  echo "web-test: $name: player: $(sed -n 's/^REPORT //p' "$work/$name.console")"
}

# Compares the canvas the page took (its SHOT line) with the native --screenshot-at picture of that frame;
# $1 the run's name, $2 the program, then the native program's options; $work/$1.native-frames gives the
# frames' times.
check_shot() {
  local name=$1 program=$2 shot_frame
  shot_frame=$(sed -n 's/^SHOT \([0-9]*\) .*/\1/p' "$work/$name.console")
  [ -n "$shot_frame" ] || { echo "web-test: $name: the page took no picture of its canvas" >&2; exit 1; }
  sed -n 's/^SHOT [0-9]* data:image\/png;base64,//p' "$work/$name.console" | base64 -d >"$work/$name.canvas.png"
  # The native picture of that frame: its time from the frame log, a millisecond on (the log rounds down).
  local ms
  ms=$(awk -v f="$shot_frame" '$1 == f { print $2 }' "$work/$name.native-frames")
  local at
  at=$(awk -v ms="$ms" 'BEGIN { printf "%.3f", (ms + 1) / 1000 }')
  shift 2
  (cd "$work/$name.disk" && "$native/$program" --headless --quiet --until "$at" --screenshot-at "$at:$work/$name.native.png" "$@" 2>/dev/null)
  local differ
  differ=$(compare -metric AE "$work/$name.native.png" "$work/$name.canvas.png" null: 2>&1 || true)
  if [ "$differ" != "0" ]; then
    echo "web-test: $name: the canvas at frame $shot_frame differs from the native picture ($differ pixels)" >&2
    exit 1
  fi
  echo "web-test: $name: the canvas at frame $shot_frame equals the native picture ($(identify -format '%wx%h' "$work/$name.canvas.png"))"
}

# Whether a picture of the page ($4, a PNG) equals the native --screenshot-at picture of frame $3; $1 the
# run's name, $2 the program, $5 what it shows; $work/$1.native-frames gives the frames' times.
same_as_native() {
  local name=$1 program=$2 frame=$3 png=$4 what=$5 ms at differ
  ms=$(awk -v f="$frame" '$1 == f { print $2 }' "$work/$name.native-frames")
  [ -n "$ms" ] || { echo "web-test: $name: $what: no frame $frame in the native run" >&2; exit 1; }
  at=$(awk -v ms="$ms" 'BEGIN { printf "%.3f", (ms + 1) / 1000 }')
  (cd "$work/$name.disk" && "$native/$program" --headless --quiet --until "$at" --screenshot-at "$at:$work/$name.$what.native.png" 2>/dev/null)
  differ=$(compare -metric AE "$work/$name.$what.native.png" "$png" null: 2>&1 || true)
  if [ "$differ" != "0" ]; then
    echo "web-test: $name: $what: the canvas at frame $frame differs from the native picture ($differ pixels)" >&2
    exit 1
  fi
  echo "web-test: $name: $what: the canvas at frame $frame equals the native picture"
}

fresh_disk() {
  rm -rf "$work/$1.disk"
  mkdir -p "$work/$1.disk"
  cp "$native"/* "$work/$1.disk/"
}

echo "== web-test: the whole show in real time"
fresh_disk show
(cd "$work/show.disk" && ./dawnsight --headless --quiet --frame-log "$work/show.native-frames")
shot=$(( $(wc -l <"$work/show.native-frames") / 2 ))
browse show "program=dawnsight&present=native&autostart=1&args=--fixed-clock%20--quiet%20--frame-log%20f.txt&log=f.txt&shot=$shot" \
  "$work/profile-show" 400
check_run show dawnsight

echo "== web-test: links that open at a part and at a moment"
# The first frames of the page opened at part=PlasmaGreetings and at t=120 are the native run's: the
# canvas a few frames on equals the native picture of that frame.
(cd "$work/show.disk" && ./dawnsight --headless --quiet --trace "$work/show.trace")
greetings=$(awk '$3 == "begin" && $4 == "PlasmaGreetings" { print $1 }' "$work/show.trace")
[ -n "$greetings" ] || { echo "web-test: no PlasmaGreetings in the native trace" >&2; exit 1; }
at120=$(awk '$2 <= 119999 { f = $1 } END { print f }' "$work/show.native-frames")
for link in "part=PlasmaGreetings $greetings" "t=120 $at120"; do
  read -r query first <<<"$link"
  name=link-${query%%=*}
  cp "$work/show.native-frames" "$work/$name.native-frames"
  fresh_disk "$name"
  browse "$name" "program=dawnsight&present=native&autostart=1&$query&args=--fixed-clock%20--quiet%20--until%20$(( first * 449 / 31469 + 3 ))&shot=$(( first + 5 ))" \
    "$work/profile-$name" 120
  check_shot "$name" dawnsight
done

echo "== web-test: the control bar, used by clicks"
# Opened at 30 s: pause (the frame and the canvas stay), a step (exactly the next frame), the next part's
# button (a seek while paused: its first frame), the timeline's first mark (a seek back to BurningLogo's
# first frame), play. Each canvas equals the native picture of its frame.
fresh_disk controls
mkdir -p "$work/controls"
"${pin[@]}" python3 scripts/web-driver.py controls \
  "http://127.0.0.1:$port/index.html?program=dawnsight&present=native&autostart=1&t=30&args=--fixed-clock%20--quiet" \
  "$work/controls"
cp "$work/show.native-frames" "$work/controls.native-frames"
while read -r what frame png; do
  same_as_native controls dawnsight "$frame" "$png" "$what"
done <"$work/controls/controls.txt"
stepped=$(awk '$1 == "step" { print $2 }' "$work/controls/controls.txt")
next_part=$(awk -v f="$stepped" '$3 == "begin" && $1 > f { print $1; exit }' "$work/show.trace")
first_part=$(awk '$3 == "begin" { print $1; exit }' "$work/show.trace")
for expect in "next-part $next_part" "mark $first_part"; do
  read -r what frame <<<"$expect"
  got=$(awk -v w="$what" '$1 == w { print $2 }' "$work/controls/controls.txt")
  if [ "$got" != "$frame" ]; then
    echo "web-test: controls: $what showed frame $got, not the part's first frame $frame" >&2
    exit 1
  fi
done
echo "web-test: controls: the seeks' times (ms from the click to the first frame): $(tr '\n' ' ' <"$work/controls/seeks.txt")"
echo "== web-test: the looks drawn by the page's WebGL 2 against the processor's reference"
look_picture=$root/build/release/tools/looks/look_picture
[ -x "$look_picture" ] || { echo "web-test: no $look_picture (scripts/web.sh builds it)" >&2; exit 1; }
# Pixels of two pictures that differ by more than 2 in a channel, and the largest difference: "N MAX".
differing() {
  convert "$1" -alpha off "$2" -alpha off -compose difference -composite -separate -evaluate-sequence max \
    -format '%[max] ' -write info: -threshold 600 -format '%[fx:round(mean*w*h)]\n' info: |
    awk 'NR == 1 { split($0, a, " "); printf "%d %d\n", a[2], int(a[1] / 257 + 0.5) }'
}
# The start screen's text (720x400, at 1 s) and the burning logo (640x400, at 12 s). The page takes its
# picture at the first frame it draws from the third of the run on (a processor's WebGL may leave frames
# out); the reference is of the frame it names. Without a GPU Chromium's WebGL runs on SwiftShader, which
# it offers without asking only while that fallback lasts: the switch asks for it.
browser_flags=(--enable-unsafe-swiftshader)
for moment in 1 12; do
  first=$(awk -v ms=$(( moment * 1000 - 1 )) '$2 <= ms { f = $1 } END { print f }' "$work/show.native-frames")
  shot=$(( first + 2 ))
  # The page's run ends some frames after that (the looks are slow on a processor's WebGL).
  until=$(awk -v f=$(( shot + 6 )) '$1 == f { printf "%.3f", ($2 + 1) / 1000 }' "$work/show.native-frames")
  fresh_disk "look-$moment"
  for look in sharp crt; do
    for size in 1280x960 1920x1440; do
      name=look-$moment-$look-$size
      browse "$name" "program=dawnsight&present=native&autostart=1&t=$moment&look=$look&look-size=$size&look-software=1&lookshot=$shot&args=--fixed-clock%20--quiet%20--until%20$until" \
        "$work/profile-$name" 180
      line=$(grep '^LOOKSHOT ' "$work/$name.console" || true)
      read -r _ frame drawn_look drawn_size _ <<<"$line"
      if [ -z "$frame" ] || [ "$drawn_look" != "$look" ] || [ "$drawn_size" != "$size" ]; then
        echo "web-test: $name: the page drew no $look picture at $size (${line:0:60}):" >&2
        grep -v '^LOOKSHOT' "$work/$name.console" | tail -n 5 >&2
        exit 1
      fi
      sed -n 's/^LOOKSHOT [0-9]* [a-z]* [0-9x]* data:image\/png;base64,//p' "$work/$name.console" | base64 -d >"$work/$name.page.png"
      ms=$(awk -v f="$frame" '$1 == f { print $2 }' "$work/show.native-frames")
      at=$(awk -v ms="$ms" 'BEGIN { printf "%.3f", (ms + 1) / 1000 }')
      (cd "$work/look-$moment.disk" && "$native/dawnsight" --headless --quiet --until "$at" \
         --screenshot-at "$at:$work/$name.frame.png" 2>/dev/null)
      "$look_picture" "$work/$name.frame.png" "$work/$name.reference.png" --look "$look" --size "$size"
      read -r over largest <<<"$(differing "$work/$name.reference.png" "$work/$name.page.png")"
      pixels=$(( ${size%x*} * ${size#*x} ))
      echo "web-test: $name: frame $frame, $over of $pixels pixels differ by more than 2 (largest difference $largest)"
      if [ $(( over * 1000 )) -gt "$pixels" ]; then
        echo "web-test: $name: more than 0.1 % of the pixels differ from the reference" >&2
        exit 1
      fi
    done
  done
done

browser_flags=()
# A browser without WebGL: the page says so once and shows the plain picture, which is the frame.
browser_flags=(--disable-3d-apis)
cp "$work/show.native-frames" "$work/look-none.native-frames"
fresh_disk look-none
browse look-none "program=dawnsight&present=native&autostart=1&t=12&look=crt&shot=$(( first + 2 ))&args=--fixed-clock%20--quiet%20--until%20$until" \
  "$work/profile-look-none" 120
browser_flags=()
if [ "$(grep -c '^LOOK WebGL 2 is not usable' "$work/look-none.console")" != 1 ]; then
  echo "web-test: look-none: the page did not say once that it has no WebGL 2:" >&2
  head -n 5 "$work/look-none.console" >&2
  exit 1
fi
check_shot look-none dawnsight
echo "web-test: look-none: \"$(sed -n 's/^LOOK //p' "$work/look-none.console")\""

echo "== web-test: the viewer with the key tour, then again on the same drive"
fresh_disk viewer
(cd "$work/viewer.disk" && ./pxo94nfo --headless --quiet --keys "$root/scripts/pxo94nfo-tour.keys" \
   --frame-log "$work/viewer.native-frames")
fresh_disk viewer
shot=$(( $(wc -l <"$work/viewer.native-frames") / 3 ))
browse viewer "program=pxo94nfo&present=native&autostart=1&fetch=tour.keys&args=--fixed-clock%20--quiet%20--keys%20tour.keys%20--frame-log%20f.txt&log=f.txt&shot=$shot" \
  "$work/profile-viewer" 200
check_run viewer pxo94nfo --keys "$root/scripts/pxo94nfo-tour.keys"
browse again "program=pxo94nfo&autostart=1&headless=1&args=--until%201" "$work/profile-viewer" 60
if ! grep -q '^OUT .*is still on the same drive!' "$work/again.console"; then
  echo "web-test: the second visit does not greet the same drive:" >&2
  grep '^OUT' "$work/again.console" >&2
  exit 1
fi
echo "web-test: the second visit greets \"$(sed -n 's/^OUT .*\(This copy.*drive!\).*/\1/p' "$work/again.console")\""
echo "== web-test: the viewer opened at a screen (a replay of the viewer, which writes its own file)"
browse viewer-part "program=pxo94nfo&autostart=1&headless=1&fetch=tour.keys&part=EnterViewer&args=--fixed-clock%20--quiet%20--keys%20tour.keys%20--until%2040" \
  "$work/profile-viewer-part" 60
expect_done_0 viewer-part "the run opened at EnterViewer did not end well"
echo "web-test: viewer-part: part=EnterViewer found and run"
echo "== web-test: a link with values the page does not know"
browse links "program=pxo94nfo&present=sharp&colour=red&autostart=1&headless=1&args=--until%200.5" "$work/profile-links" 60
for note in 'present=sharp is not one of blend, nearest, native: blend instead' 'unknown link parameter colour: left out'; do
  if ! grep -qF "NOTE $note" "$work/links.console"; then
    echo "web-test: links: no note \"$note\":" >&2
    cat "$work/links.console" >&2
    exit 1
  fi
done
expect_done_0 links "the run did not end well"
echo "web-test: links: the unknown values were left out with a note each, and the run went on"
echo "web-test: all passed"
