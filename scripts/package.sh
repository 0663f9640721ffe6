#!/usr/bin/env bash
# Makes the Debian package of the release: builds build/package and runs CPack's DEB generator (its
# dependencies from dpkg-shlibdeps), then checks the package: lintian (no error), and install_test.sh on the
# package unpacked into a scratch root (both programs run through their launchers). Prints the package's
# path at the end: build/package/package/dawnsight_<version>_<arch>.deb. PACKAGE_JOBS sets the build's
# parallel jobs (default: every core).
#   scripts/package.sh            builds, packages and checks
#   scripts/package.sh --no-check builds and packages only
set -euo pipefail
cd "$(dirname "$0")/.."
check=1
if [ "${1:-}" = --no-check ]; then check=0; fi

bash scripts/install-deps.sh

# Its own build: the launchers go to /usr/games, where Debian wants a game's programs; the programs get
# Debian's hardening (stack protector, fortified calls, read-only relocations bound at start); neither
# tests nor benchmarks are built.
build=build/package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPXO_TESTS=OFF -DPXO_BENCHMARKS=OFF -DPXO_LAUNCHER_DIR=games \
  -DCMAKE_C_FLAGS="-fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security" \
  -DCMAKE_CXX_FLAGS="-fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" >/dev/null
cmake --build "$build" -j"${PACKAGE_JOBS:-$(nproc)}"
rm -f "$build"/package/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/*.deb)
echo "package: $deb ($(du -h "$deb" | cut -f1))"
if [ "$check" = 0 ]; then exit 0; fi

echo "== lintian"
# Errors fail the check; warnings and notes are shown.
lintian --fail-on error --display-info "$deb"
echo "== The package unpacked and run"
bash tests/install/install_test.sh --deb "$deb" "$build/dist"
echo "package: $deb"
