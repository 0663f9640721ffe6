#!/usr/bin/env bash
# Sets up, builds and runs every test: the Release build, then the sanitizer build (ASan + UBSan),
# then a short run of each fuzz harness, then the Debian package (scripts/package.sh: lintian, and the
# package unpacked and run), then the web page (scripts/web.sh) in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

echo "== Release build and tests"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

echo "== Sanitizer build (ASan + UBSan) and tests"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DPXO_SANITIZE=ON -DPXO_BENCHMARKS=OFF >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

if [ -n "$(find fuzz -name '*.cpp' -print -quit)" ]; then
  echo "== Fuzz harnesses (libFuzzer, 20 s each)"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DPXO_FUZZ=ON -DPXO_TESTS=OFF \
    -DPXO_BENCHMARKS=OFF >/dev/null
  cmake --build build/fuzz -j"$jobs"
  # Each harness starts from its seed files in the repository (fuzz/<name>/seeds) and the corpus it grew
  # in earlier runs (build/fuzz/corpus/<harness>), into which it writes what it finds new.
  for harness in build/fuzz/fuzz/fuzz_*; do
    [ -x "$harness" ] || continue
    name=$(basename "$harness")
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    echo "-- $name"
    # Its coverage and executions (a crash ends the harness with an error, and the script with it).
    "$harness" -max_total_time=20 -print_final_stats=1 "$corpus" "fuzz/${name#fuzz_}/seeds" 2>&1 |
      { grep -E '^#[0-9]+[[:space:]]+DONE|ERROR|SUMMARY|deadly|average_exec_per_sec' || true; }
  done
fi

echo "== Debian package: lintian, and the programs installed from it"
bash scripts/package.sh

echo "== Web page (emscripten) against the native programs in headless Chromium"
bash scripts/web.sh
bash scripts/web-test.sh
