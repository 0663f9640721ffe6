#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the programs need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config git
  # libraries
  libcli11-dev zlib1g-dev libpng-dev libxxhash-dev libsdl2-dev libxmp-dev libadplug-dev libbinio-dev
  libasound2-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # tools the tests run against our files
  imagemagick ffmpeg sox openmpt123 xvfb x11-apps xdotool
  # the 8x16 console font the VGA character generator is built from
  console-setup-linux
  # the web build (scripts/web.sh) and its test in headless Chromium
  emscripten chromium dpkg-dev autoconf automake libtool
  # the Debian package (scripts/package.sh) and the checks of what it installs
  lintian desktop-file-utils appstream man-db
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

# The web build compiles libxmp, AdPlug and libbinio from Debian's source packages (apt-get source):
# apt needs the archive's source index beside the binary one. It is taken from the machine's own binary
# sources: each "deb" stanza of a deb822 .sources file becomes a "deb-src" one with the same URIs,
# suites, components and Signed-By (every field but Types kept), each one-line "deb" entry of a .list
# file a "deb-src" entry with the same options, URI, suite and components. So a machine on another
# mirror, or an internal one, fetches the sources from where it fetches its packages.
# install-deps.sh --print-deb-src [APT_DIR] prints what it would write, for APT_DIR (default /etc/apt).

# Whether the sources under $1 have an enabled source entry already.
have_deb_src() {
  local dir=$1
  grep -qsE '^[[:space:]]*deb-src[[:space:]]' "$dir/sources.list" "$dir"/sources.list.d/*.list && return 0
  awk 'BEGIN { RS = ""; FS = "\n"; found = 1 }
       { t = ""; on = 1
         for (i = 1; i <= NF; i++) {
           if (tolower($i) ~ /^types:/) t = $i
           if (tolower($i) ~ /^enabled:[ \t]*no/) on = 0
         }
         if (on && t ~ /[ \t:]deb-src([ \t]|$)/) found = 0 }
       END { exit found }' "$dir"/sources.list.d/*.sources 2>/dev/null
}

# The deb822 source stanzas for the binary ones of the .sources files under $1.
derive_sources() {
  local dir=$1 f
  for f in "$dir"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { t = ""; on = 1
           for (i = 1; i <= NF; i++) {
             if (tolower($i) ~ /^types:/) t = $i
             if (tolower($i) ~ /^enabled:[ \t]*no/) on = 0
           }
           if (!on || t !~ /[ \t:]deb([ \t]|$)/) next
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^#/) continue
             print (tolower($i) ~ /^types:/ ? "Types: deb-src" : $i)
           }
           print "" }' "$f"
  done
}

# The one-line source entries for the binary ones of sources.list and the .list files under $1.
derive_list() {
  local dir=$1 f
  for f in "$dir/sources.list" "$dir"/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { $1 = "deb-src"; print }' "$f"
  done
}

apt_dir=/etc/apt
if [ "${1:-}" = "--print-deb-src" ]; then
  apt_dir=${2:-/etc/apt}
  if have_deb_src "$apt_dir"; then echo "# $apt_dir has source entries already"; exit 0; fi
  echo "# pxo-deb-src.sources"
  derive_sources "$apt_dir"
  echo "# pxo-deb-src.list"
  derive_list "$apt_dir"
  exit 0
fi

need_update=0
if ! have_deb_src "$apt_dir"; then
  stanzas=$(derive_sources "$apt_dir")
  entries=$(derive_list "$apt_dir")
  if [ -z "$stanzas" ] && [ -z "$entries" ]; then
    echo "install-deps: no binary sources under $apt_dir to take the source archive from" >&2
    exit 1
  fi
  if [ -n "$stanzas" ]; then
    echo "install-deps: adding source stanzas for the machine's own archives: $apt_dir/sources.list.d/pxo-deb-src.sources"
    printf '%s\n' "$stanzas" | "${sudo_cmd[@]}" tee "$apt_dir/sources.list.d/pxo-deb-src.sources" >/dev/null
  fi
  if [ -n "$entries" ]; then
    echo "install-deps: adding source entries for the machine's own archives: $apt_dir/sources.list.d/pxo-deb-src.list"
    printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee "$apt_dir/sources.list.d/pxo-deb-src.list" >/dev/null
  fi
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  if [ "$need_update" -eq 1 ]; then "${sudo_cmd[@]}" apt-get update -qq; fi
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
