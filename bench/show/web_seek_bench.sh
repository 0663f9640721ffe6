#!/usr/bin/env bash
# What a seek costs on the web page, in headless Chromium: the page (build/web/page, made by
# scripts/web.sh) is opened with the show, paused, and its timeline clicked at each target in turn
# (forward and back); the figure is the wall time from the click to the first frame shown there, as the
# page measures it (the replay from power-on, unseen, with its yields to the browser and its progress).
#
#   bench/show/web_seek_bench.sh [RUNS]      (default 3 browser sessions; the median a target is reported)
#
# Chromium runs on the core given by BENCH_CPU (default: the last one the process may use), through
# taskset. A measurement, not a test: nothing is asserted.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
page="$root/build/web/page"
source "$root/bench/lib.sh"
bench_runs web_seek_bench 3 "${1:-}"
[ -f "$page/dawnsight.js" ] || { echo "web_seek_bench: no page (run scripts/web.sh)" >&2; exit 1; }

bench_cpu

source "$root/scripts/lib/web_server.sh"
work="$(mktemp -d)"
cleanup() {
  web_server_stop
  rm -rf "$work"
}
trap cleanup EXIT
web_server_start web_seek_bench "$page" "$work/server.log"

targets=(10 60 120 190 60 10)
for run in $(seq "$runs"); do
  mkdir -p "$work/$run"
  taskset -c "$cpu" python3 "$root/scripts/web-driver.py" seek \
    "http://127.0.0.1:$port/index.html?program=dawnsight&present=native&autostart=1&args=--fixed-clock%20--quiet" \
    "$work/$run" "${targets[@]}" >/dev/null
done
echo "web page seek (headless Chromium on core $cpu, $runs sessions; ms from the click to the first frame there)"
printf '%-28s %8s %8s\n' "seek" "median" "max"
from=start
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  ms=()
  for run in $(seq "$runs"); do ms+=("$(sed -n "$((i + 1))p" "$work/$run/seeks.txt" | cut -d' ' -f2)"); done
  max=$(printf '%s\n' "${ms[@]}" | sort -g | tail -n 1)
  printf '%-28s %8s %8s\n' "$from -> $t s" "$(median "${ms[@]}")" "$max"
  from="$t s"
done
