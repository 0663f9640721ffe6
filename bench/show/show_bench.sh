#!/usr/bin/env bash
# The whole shipped show, headless, with the frame log on: host time against virtual time, as a multiple
# of real time, on one core of this machine; and each part's length from the trace. Both the wall time
# and the processor time of the run are given: on a shared machine the wall time also counts the waits
# for the core.
#
#   bench/show/show_bench.sh [RUNS]      (default 3 runs; the median is reported)
#
# Builds the Release tree (build/release, or BUILD_DIR) first. Runs on the core given by BENCH_CPU
# (default: the last one the process may use), through taskset. Extra options for dawnsight can be given
# in DAWNSIGHT_ARGS (for example "--cpu 80386").
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
source "$root/bench/lib.sh"
bench_runs show_bench 3 "${1:-}"
bench_build dawnsight
bench_cpu

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

walls=()
cpu_times=()
for ((k = 1; k <= runs; ++k)); do
  timed "$build/dist" ./dawnsight --headless --quiet ${DAWNSIGHT_ARGS:-} --frame-log "$work/frames.txt" \
    --trace "$work/trace.txt"
  [[ "$status" == 0 ]] || { echo "show_bench: dawnsight ended with code $status" >&2; exit 1; }
  walls+=("$wall")
  cpu_times+=("$processor")
  echo "run $k: $wall s of host time ($user s user, $sys s system)" >&2
done
host=$(median "${walls[@]}")
host_cpu=$(median "${cpu_times[@]}")

# The show's length: the virtual time of the trace's last line (the exit).
virtual_ms=$(tail -n 1 "$work/trace.txt" | awk '{print $2}')
frames=$(wc -l < "$work/frames.txt")
awk -v ms="$virtual_ms" -v host="$host" -v host_cpu="$host_cpu" -v frames="$frames" -v runs="$runs" \
    -v cpu="$cpu" 'BEGIN {
  printf "show: %.1f s of virtual time, %d frames\n", ms / 1000, frames
  printf "host: %.2f s of wall time, %.2f s of processor time (medians of %d runs on core %s)\n", host, host_cpu, runs, cpu
  printf "speed: %.1f x real time by the wall clock, %.1f x by processor time\n", ms / 1000 / host, ms / 1000 / host_cpu
}'
echo
echo "part lengths (virtual time from begin to end):"
awk 'NF == 4 && $3 == "begin" {start[$4] = $2; frame[$4] = $1}
     NF == 4 && $3 == "end" && ($4 in start) {printf "  %-16s %7.1f s  %6d frames\n", $4, ($2 - start[$4]) / 1000, $1 - frame[$4]}' \
  "$work/trace.txt"
