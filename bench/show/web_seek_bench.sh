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
runs="${1:-3}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "web_seek_bench: RUNS must be a positive whole number" >&2; exit 2; }
[ -f "$page/dawnsight.js" ] || { echo "web_seek_bench: no page (run scripts/web.sh)" >&2; exit 1; }

cpus=($(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r a b; do seq "$a" "${b:-$a}"; done))
cpu="${BENCH_CPU:-${cpus[-1]}}"

work="$(mktemp -d)"
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$page" >"$work/server.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq 50); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "web_seek_bench: the server did not start" >&2; exit 1; }

targets=(10 60 120 190 60 10)
for run in $(seq "$runs"); do
  mkdir -p "$work/$run"
  taskset -c "$cpu" python3 "$root/scripts/web-driver.py" seek \
    "http://127.0.0.1:$port/index.html?program=dawnsight&present=native&autostart=1&args=--fixed-clock%20--quiet" \
    "$work/$run" "${targets[@]}" >/dev/null
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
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
