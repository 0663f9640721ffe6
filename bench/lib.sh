# What the benchmark scripts share. Source it after setting root (the repository) and, for bench_build,
# build (the Release tree); then:
#
#   bench_runs NAME DEFAULT [RUNS]  runs := RUNS or DEFAULT; anything but a positive whole number ends the
#                                   script (code 2) with "NAME: RUNS must be a positive whole number"
#   bench_cpu                       cpu := BENCH_CPU, or the last processor this process may run on
#   bench_build TARGET...           configures the Release tree $build and builds the targets, quietly
#   median VALUE...                 the median (of an even count, the upper of the two middle values)
#   timed DIR COMMAND...            COMMAND run in DIR on core $cpu, timed by the shell: sets wall, user,
#                                   sys and processor (user + system) in seconds, and status (its exit
#                                   code: a failed run does not end the script); its output goes where
#                                   the caller's does

bench_runs() {
  local name=$1
  runs="${3:-$2}"
  [[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "$name: RUNS must be a positive whole number" >&2; exit 2; }
}

bench_cpu() {
  local cpus
  cpus=($(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r a b; do seq "$a" "${b:-$a}"; done))
  cpu="${BENCH_CPU:-${cpus[-1]}}"
}

bench_build() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target "$@" >/dev/null
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

timed() {
  local dir=$1 t TIMEFORMAT='%R %U %S'
  shift
  # fd 3 and 4: the caller's standard output and error, for the command; what is taken is the command's
  # exit code (a line of its own), then the report of `time`.
  { t=$( { time (s=0; cd "$dir" && taskset -c "$cpu" "$@" >&3 2>&4 3>&- 4>&- || s=$?; echo "$s") ; } 2>&1 ) ; } 3>&1 4>&2
  { read -r status; read -r wall user sys; } <<< "$t"
  processor=$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')
}
