#!/usr/bin/env bash
# The web build's speed against the native build's: the whole shipped show headless, with no outputs and
# with the frame log, natively (build/release/dist) and in node (build/web/page, through
# bench/web/run_node.js), each on one pinned core, the median of RUNS runs, the rows taken in turn so that
# a change of the machine's load falls on all of them alike.
#
#   bench/web/node_bench.sh [RUNS]      (default 5; after scripts/web.sh)
#
# Host time is the processor time of the whole process (user + system: for node its compilers of the
# WebAssembly too). The virtual time comes from a --trace (a few lines) in every row. PAGE_DIR runs the
# modules of another page directory (a copy kept from an earlier build, to compare); NATIVE_DIST another
# native dist/. The core is BENCH_CPU (default: the last one the process may use). The last line is the
# row for the README's figures table.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/lib.sh"
bench_runs node_bench 5 "${1:-}"
page="$(cd "${PAGE_DIR:-$root/build/web/page}" && pwd)"
dist="$(cd "${NATIVE_DIST:-$root/build/release/dist}" && pwd)"
[[ -f "$page/dawnsight.js" ]] || { echo "node_bench: no $page/dawnsight.js (run scripts/web.sh)" >&2; exit 1; }
[[ -x "$dist/dawnsight" ]] || { echo "node_bench: no $dist/dawnsight (build the Release tree)" >&2; exit 1; }
command -v node >/dev/null || { echo "node_bench: node not found" >&2; exit 1; }

bench_cpu

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rows=(native native_frame_log node node_frame_log)
declare -A label=(
  [native]="native, no outputs"
  [native_frame_log]="native, --frame-log"
  [node]="node, no outputs"
  [node_frame_log]="node, --frame-log"
)

# run ROW: one run; prints "processor-seconds virtual-seconds"
run() {
  local row=$1 out="$work/$1"
  rm -rf "$out" && mkdir -p "$out"
  local -a cmd opts=(--quiet --trace trace.txt)
  [[ "$row" == *frame_log ]] && opts+=(--frame-log frames.txt)
  case "$row" in
    native*) cmd=("$dist/dawnsight" --headless "${opts[@]}") ;;
    node*) cmd=(node "$root/bench/web/run_node.js" "$page/dawnsight.js" "$dist" --out "$out" -- "${opts[@]}") ;;
  esac
  # The native program writes beside itself in a copy of the disk's data (the node run copies it into
  # its own memory file system and writes its files into $out).
  if [[ "$row" == native* ]]; then
    mkdir -p "$out/disk"
    find "$dist" -maxdepth 1 -type f ! -name dawnsight ! -name pxo94nfo -exec cp {} "$out/disk/" \;
  fi
  local dir="$out"
  [[ "$row" == native* ]] && dir="$out/disk"
  (cd "$dir" && /usr/bin/time -o "$out/time" -f '%U %S' taskset -c "$cpu" "${cmd[@]}" >/dev/null 2>"$out/stderr") || {
    echo "node_bench: $row failed:" >&2; tail -n 5 "$out/stderr" >&2; exit 1; }
  local ms
  ms=$(tail -n 1 "$dir/trace.txt" | awk '{print $2}')
  awk -v t="$(tail -n 1 "$out/time")" -v ms="$ms" 'BEGIN {split(t, a, " "); printf "%.3f %.3f\n", a[1] + a[2], ms / 1000}'
}

declare -A cpu_times virtual
for ((k = 1; k <= runs; ++k)); do
  for row in "${rows[@]}"; do
    read -r c v < <(run "$row")
    cpu_times[$row]+="$c "
    virtual[$row]=$v
  done
  echo "round $k of $runs done" >&2
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
declare -A med
echo "core $cpu, median of $runs runs (processor time, user + system)"
printf '%-24s %10s %12s %s\n' row seconds x_real_time "runs"
for row in "${rows[@]}"; do
  med[$row]=$(echo "${cpu_times[$row]}" | median)
  printf '%-24s %10.3f %12.1f %s\n' "${label[$row]}" "${med[$row]}" \
    "$(awk -v v="${virtual[$row]}" -v c="${med[$row]}" 'BEGIN {print v / c}')" "${cpu_times[$row]}"
done
ratio() { awk -v a="${med[$1]}" -v b="${med[$2]}" 'BEGIN {printf "%.2f", a / b}'; }
echo "node over native: no outputs $(ratio node native)x, --frame-log $(ratio node_frame_log native_frame_log)x"
printf '| the whole show in node (`bench/web/node_bench.sh`: the web build headless through bench/web/run_node.js, one pinned core, processor time, median of %s) | no outputs %.2f s (%.1fx native: %.2f s), with the frame log %.2f s (%.1fx native: %.2f s) |\n' \
  "$runs" "${med[node]}" "$(ratio node native)" "${med[native]}" "${med[node_frame_log]}" \
  "$(ratio node_frame_log native_frame_log)" "${med[native_frame_log]}"
