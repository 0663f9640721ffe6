#!/usr/bin/env bash
# What a seek costs (processor time and wall time; on a shared machine the wall time also counts the
# waits for the core): the run replayed from power-on, unseen, to a moment, and its first frame there. Each
# target is a headless run that begins its outputs at that moment (--from, --part) and ends a twentieth
# of a second later, so its host time is the replay's, as a seek in the window replays (the window's own
# replay also looks at its events every 32 frames and draws the bar's progress).
#
#   bench/show/seek_bench.sh [RUNS]      (default 3 runs a target; the median is reported)
#
# Builds the Release tree (build/release, or BUILD_DIR) first; runs on the core given by BENCH_CPU
# (default: the last one the process may use), through taskset.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
source "$root/bench/lib.sh"
bench_runs seek_bench 3 "${1:-}"
bench_build dawnsight pxo94nfo art music
bench_cpu

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build"/dist/* "$work/"
keys="$root/scripts/pxo94nfo-tour.keys"

# One target: its name, the program, and its arguments.
target() {
  local what=$1 program=$2
  shift 2
  local walls=() cpu_times=()
  for ((k = 1; k <= runs; ++k)); do
    cp "$build/dist/pxo94nfo" "$work/pxo94nfo"  # the drive trailer as before a first run
    timed "$work" "./$program" --headless --quiet "$@" 2>/dev/null
    walls+=("$wall")
    cpu_times+=("$processor")
  done
  printf '%-40s %5.2f s of processor time, %5.2f s of wall time\n' "$what" "$(median "${cpu_times[@]}")" \
    "$(median "${walls[@]}")"
}
target "dawnsight --until 190, no outputs" dawnsight --until 190
for t in 10 60 120 190; do
  target "dawnsight --from $t" dawnsight --frame-log frames.txt --from "$t" --until "$t.05"
done
target "dawnsight --part PlasmaGreetings" dawnsight --frame-log frames.txt --part PlasmaGreetings --until 140
target "pxo94nfo (tour keys) --from 58" pxo94nfo --frame-log frames.txt --keys "$keys" --from 58 --until 58.05
target "pxo94nfo (tour keys) --part EndScreen" pxo94nfo --frame-log frames.txt --keys "$keys" --part EndScreen --until 60
