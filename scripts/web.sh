#!/usr/bin/env bash
# Builds the web page: both programs for WebAssembly with Debian's emscripten, and the page with its data
# files, into build/web/page/ (serve it with: cd build/web/page && python3 -m http.server).
#
# 1. The native Release build (build/release), whose generated sources (the VGA font, the viewer's data
#    block) and data files the page uses as they are, and its tool that writes the looks' shaders for
#    the page (look_shader_js).
# 2. libxmp, AdPlug and libbinio for WebAssembly, compiled with emcc from Debian's source packages of the
#    versions installed for the native build (apt-get source), into build/web/deps/ (done once; remove
#    the directory to do it again).
# 3. The web configure of the project (CMake with emscripten's toolchain) in build/web/cmake/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc)}
web=$root/build/web

# Emscripten's node tools find Debian's node modules there; its cache (the system libraries it builds on
# first use) lives in the build, writable whoever runs it.
export NODE_PATH=/usr/share/nodejs
export EM_CACHE=$web/emcache
mkdir -p "$web" "$EM_CACHE"
if [ ! -e "$EM_CACHE/.seeded" ] && [ -d /usr/share/emscripten/cache ]; then
  cp -r /usr/share/emscripten/cache/. "$EM_CACHE/" 2>/dev/null || true
  touch "$EM_CACHE/.seeded"
fi

command -v emcc >/dev/null || { echo "web: emcc not found (scripts/install-deps.sh installs emscripten)" >&2; exit 1; }

echo "== web: native build (generated sources and data files)"
if [ ! -f build/release/CMakeCache.txt ]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# The programs and every data file of their disk (the show's pictures and music): the page's disk is
# made of these, and a page without them stops at its first picture.
cmake --build build/release -j"$jobs" --target dawnsight pxo94nfo art music look_shader_js >/dev/null
for f in sighting.pxo part1.pxo sighting.mod ufo.pcx; do
  [ -s "build/release/dist/$f" ] || { echo "web: build/release/dist/$f was not made" >&2; exit 1; }
done

# --- Debian's libraries from source ---------------------------------------------------------------------
deps=$web/deps
prefix=$deps/prefix
installed_version() { dpkg-query -W -f='${source:Version}' "$1"; }
build_deps() {
  local src=$deps/src
  rm -rf "$deps"
  mkdir -p "$src" "$prefix/include" "$prefix/lib"
  local xmp_v adplug_v binio_v
  xmp_v=$(installed_version libxmp-dev)
  adplug_v=$(installed_version libadplug-dev)
  binio_v=$(installed_version libbinio-dev)
  echo "== web: Debian sources libxmp $xmp_v, adplug $adplug_v, libbinio $binio_v"
  (cd "$src" && apt-get source -q "libxmp=$xmp_v" "adplug=$adplug_v" "libbinio=$binio_v" >apt-source.log 2>&1) || {
    cat "$src/apt-source.log" >&2
    echo "web: apt-get source failed (scripts/install-deps.sh adds Debian's source archive)" >&2
    exit 1
  }
  local flags="-O2 -w"

  # libbinio: its header from the template with what the configure finds on any C++ system.
  local binio=$(echo "$src"/libbinio-*/)
  sed -e 's/@ENABLE_STRING@/1/; s/@ENABLE_IOSTREAM@/1/; s/@ISO_STDLIB@/1/; s/@WITH_MATH@/1/' \
      -e 's/@TYPE_INT@/long long/; s/@TYPE_FLOAT@/long double/' "$binio/src/binio.h.in" >"$binio/src/binio.h"
  for f in binio binfile binwrap binstr; do
    em++ $flags -c "$binio/src/$f.cpp" -I"$binio/src" -o "$binio/src/$f.o"
  done
  emar rcs "$prefix/lib/libbinio.a" "$binio"/src/*.o
  cp "$binio"/src/{binio,binfile,binwrap,binstr}.h "$prefix/include/"

  # AdPlug and libxmp: their own configure and make, under emscripten's wrappers. AdPlug's configure is
  # made again from its (patched) sources first, as Debian's build does (dh --with autoreconf).
  local adplug=$(echo "$src"/adplug-*/)
  (cd "$adplug" && autoreconf -fi >autoreconf.log 2>&1 && CXXFLAGS="$flags -I$prefix/include" CFLAGS="$flags" LDFLAGS="-L$prefix/lib" \
     libbinio_CFLAGS="-I$prefix/include" libbinio_LIBS="-L$prefix/lib -lbinio" \
     emconfigure ./configure -q --host=i686-pc-linux-gnu --disable-shared --enable-static \
       --prefix="$prefix" >configure.log 2>&1 && emmake make -j"$jobs" src/libadplug.la >make.log 2>&1 &&
     emmake make install-libLTLIBRARIES install-pkgincludeHEADERS >>make.log 2>&1) || {
    tail -n 30 "$adplug"/configure.log "$adplug"/make.log >&2
    exit 1
  }
  local xmp=$(echo "$src"/libxmp-*/)
  (cd "$xmp" && CFLAGS="$flags" emconfigure ./configure -q --host=i686-pc-linux-gnu --disable-shared \
       --enable-static --prefix="$prefix" >configure.log 2>&1 && emmake make -j"$jobs" static >make.log 2>&1) || {
    tail -n 30 "$xmp"/configure.log "$xmp"/make.log >&2
    exit 1
  }
  cp "$xmp"/lib/libxmp.a "$prefix/lib/"
  cp "$xmp"/include/xmp.h "$prefix/include/"
  echo "$xmp_v $adplug_v $binio_v" >"$deps/versions"
}
want="$(installed_version libxmp-dev) $(installed_version libadplug-dev) $(installed_version libbinio-dev)"
if [ ! -f "$deps/versions" ] || [ "$(cat "$deps/versions")" != "$want" ]; then build_deps; fi

# --- The project for WebAssembly ------------------------------------------------------------------------
echo "== web: the programs for WebAssembly"
emcmake cmake -S . -B "$web/cmake" -DCMAKE_BUILD_TYPE=Release -DPXO_WEB_DEPS="$prefix" \
  -DPXO_NATIVE_BUILD="$root/build/release" >/dev/null
cmake --build "$web/cmake" -j"$jobs"
if ! grep -q '"sighting.pxo"' "$web/page/disk/files.json"; then
  echo "web: the page's disk is empty ($web/page/disk/files.json); refusing to finish" >&2
  exit 1
fi
echo "web: the page is in $web/page ($(du -sb "$web/page" | cut -f1) bytes)"
