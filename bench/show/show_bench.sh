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
runs="${1:-3}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "show_bench: RUNS must be a positive whole number" >&2; exit 2; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target dawnsight >/dev/null

cpus=($(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r a b; do seq "$a" "${b:-$a}"; done))
cpu="${BENCH_CPU:-${cpus[-1]}}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

wall=()
cpu_time=()
TIMEFORMAT='%R %U %S'
for ((k = 1; k <= runs; ++k)); do
  t=$( { time (cd "$build/dist" && taskset -c "$cpu" ./dawnsight --headless --quiet ${DAWNSIGHT_ARGS:-} \
      --frame-log "$work/frames.txt" --trace "$work/trace.txt") ; } 2>&1 )
  read -r real user sys <<< "$t"
  wall+=("$real")
  cpu_time+=("$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')")
  echo "run $k: $real s of host time ($user s user, $sys s system)" >&2
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
host=$(median "${wall[@]}")
host_cpu=$(median "${cpu_time[@]}")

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
