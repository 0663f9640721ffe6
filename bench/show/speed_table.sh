#!/usr/bin/env bash
# The README's speed figures: each program headless on one pinned core, as a multiple of real time
# (virtual time over host time), the median of RUNS runs of each, the rows taken in turn so that a change
# of the machine's load falls on all of them alike.
#
#   bench/show/speed_table.sh [RUNS]      (default 5)
#
# Rows: the whole shipped show with no outputs, with the frame log, with every frame as a PNG
# (--frames-png, its encoder threads on the same core), and the viewer's key tour
# (scripts/pxo94nfo-tour.keys) with its music into a WAV, with no outputs (the AdLib still sounds) and
# without the AdLib. Host time is the
# processor time of the process (user + system), so that waits for a shared core do not count; for
# --frames-png, whose threads share the one core, the wall time is given as well.
#
# Builds the Release tree (build/release, or BUILD_DIR) first; DIST_DIR runs the programs of another
# dist/ directory instead (a copy kept from an earlier build, to compare). The core is BENCH_CPU
# (default: the last one the process may use). ROWS picks rows by name (say ROWS="show show_frame_log").
#
# BEFORE_DIR: another dist/ directory (an earlier build's copy) run in the same rounds, each row of it just
# before the same row of this one, so that both see the same load; the table then gives both and the
# ratio of their processor times.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
source "$root/bench/lib.sh"
bench_runs speed_table 5 "${1:-}"

if [[ -z "${DIST_DIR:-}" ]]; then
  bench_build dawnsight pxo94nfo
fi
dist="$(cd "${DIST_DIR:-$build/dist}" && pwd)"
before=""
[[ -n "${BEFORE_DIR:-}" ]] && before="$(cd "$BEFORE_DIR" && pwd)"

bench_cpu

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
keys="$root/scripts/pxo94nfo-tour.keys"

rows=(${ROWS:-show show_frame_log show_frames_png tour_wav tour tour_no_adlib})
declare -A label=(
  [show]="dawnsight, the whole shipped show, no outputs"
  [show_frame_log]="dawnsight, the whole shipped show, --frame-log"
  [show_frames_png]="dawnsight, the whole shipped show, --frames-png"
  [tour_wav]="pxo94nfo, the key tour, --wav (its music)"
  [tour]="pxo94nfo, the key tour, no outputs"
  [tour_no_adlib]="pxo94nfo, the key tour, --no-adlib, no outputs"
)
for row in "${rows[@]}"; do
  [[ -n "${label[$row]:-}" ]] || { echo "speed_table: no row '$row' (rows: ${!label[*]})" >&2; exit 2; }
done

# run ROW DIST: one run of DIST's programs; prints "processor-seconds wall-seconds virtual-seconds"
run() {
  local row=$1 dist=$2 out="$work/$1" dir
  rm -rf "$out" && mkdir -p "$out"
  local -a cmd
  case "$row" in
    show) dir="$dist"; cmd=(./dawnsight --headless --quiet --trace "$out/trace.txt") ;;
    show_frame_log) dir="$dist"; cmd=(./dawnsight --headless --quiet --trace "$out/trace.txt" --frame-log "$out/frames.txt") ;;
    show_frames_png) dir="$dist"; cmd=(./dawnsight --headless --quiet --trace "$out/trace.txt" --frames-png "$out/png") ;;
    tour_wav | tour | tour_no_adlib)
      dir="$out/disk"; mkdir -p "$dir"; cp "$dist/pxo94nfo" "$dir/"
      cmd=(./pxo94nfo --headless --quiet --keys "$keys" --trace "$out/trace.txt")
      [[ "$row" == tour_wav ]] && cmd+=(--wav "$out/tour.wav")
      [[ "$row" == tour_no_adlib ]] && cmd+=(--no-adlib)
      ;;
  esac
  local t
  (cd "$dir" && /usr/bin/time -o "$out/time" -f '%U %S %e' taskset -c "$cpu" "${cmd[@]}" >/dev/null 2>"$out/stderr")
  t=$(tail -n 1 "$out/time")
  local ms
  ms=$(tail -n 1 "$out/trace.txt" | awk '{print $2}')
  awk -v t="$t" -v ms="$ms" 'BEGIN {split(t, a, " "); printf "%.3f %.3f %.3f\n", a[1] + a[2], a[3], ms / 1000}'
}

declare -A cpu_times wall_times virtual before_times
for ((k = 1; k <= runs; ++k)); do
  for row in "${rows[@]}"; do
    if [[ -n "$before" ]]; then
      read -r c w v < <(run "$row" "$before")
      before_times[$row]+="$c "
    fi
    read -r c w v < <(run "$row" "$dist")
    cpu_times[$row]+="$c "
    wall_times[$row]+="$w "
    virtual[$row]=$v
  done
  echo "round $k of $runs done" >&2
done

echo "one core ($cpu), median of $runs runs; x real time = virtual time / host processor time"
if [[ -n "$before" ]]; then
  echo "before: $before"
  printf '%-52s %9s %9s %9s %9s %9s %9s\n' "what" "virtual" "before" "x real" "host cpu" "x real" "after/bef"
else
  printf '%-52s %9s %9s %9s %9s\n' "what" "virtual" "host cpu" "wall" "x real"
fi
for row in "${rows[@]}"; do
  c=$(median ${cpu_times[$row]})
  w=$(median ${wall_times[$row]})
  if [[ -n "$before" ]]; then
    b=$(median ${before_times[$row]})
    awk -v l="${label[$row]}" -v v="${virtual[$row]}" -v c="$c" -v b="$b" \
      'BEGIN {printf "%-52s %8.1fs %8.2fs %8.0fx %8.2fs %8.0fx %9.2f\n", l, v, b, v / b, c, v / c, c / b}'
  else
    awk -v l="${label[$row]}" -v v="${virtual[$row]}" -v c="$c" -v w="$w" \
      'BEGIN {printf "%-52s %8.1fs %8.2fs %8.2fs %8.0fx\n", l, v, c, w, v / c}'
  fi
done
