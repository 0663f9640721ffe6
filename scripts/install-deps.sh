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
# apt needs the archive's source index beside the binary one.
deb_src=/etc/apt/sources.list.d/debian-src.sources
need_update=0
if [ ! -e "$deb_src" ]; then
  echo "install-deps: adding Debian's source archive ($deb_src)"
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm bookworm-updates' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
    "${sudo_cmd[@]}" tee "$deb_src" >/dev/null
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
