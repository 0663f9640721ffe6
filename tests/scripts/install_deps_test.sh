#!/usr/bin/env bash
# install-deps.sh takes its source entries from the machine's binary ones: for a deb822 .sources file
# and a one-line .list file on mirrors of their own, the source entries name the same URIs, suites,
# components and keys (an embedded key too), skip what is disabled or is no "deb", and nothing is added
# where source entries exist already.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_deps_test: $*" >&2; echo "--- got:" >&2; cat "$work/out" >&2; exit 1; }

mkdir -p "$work/apt/sources.list.d"
cat >"$work/apt/sources.list.d/mirror.sources" <<'SOURCES'
# the machine's mirror
Types: deb
URIs: http://mirror.example.org/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/example.gpg

Types: deb
URIs: http://internal.example.net/security
Suites: bookworm-security
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGExample
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
Enabled: no
URIs: http://disabled.example.org/debian
Suites: bookworm
Components: main
SOURCES
cat >"$work/apt/sources.list" <<'LIST'
# a comment
deb [signed-by=/usr/share/keyrings/other.gpg arch=amd64] http://other.example.com/debian bookworm main non-free
deb-src-not-a-type http://nothing.example/
LIST
bash "$script" --print-deb-src "$work/apt" >"$work/out"
want() { grep -qF -- "$1" "$work/out" || fail "no line '$1'"; }
want "Types: deb-src"
want "URIs: http://mirror.example.org/debian"
want "Suites: bookworm bookworm-updates"
want "Components: main contrib"
want "Signed-By: /usr/share/keyrings/example.gpg"
want "URIs: http://internal.example.net/security"
want " mQINBGExample"
want "deb-src [signed-by=/usr/share/keyrings/other.gpg arch=amd64] http://other.example.com/debian bookworm main non-free"
[ "$(grep -c '^Types: deb-src$' "$work/out")" = 2 ] || fail "not two deb822 stanzas"
if grep -q "disabled.example.org\|deb.debian.org\|nothing.example" "$work/out"; then fail "a disabled, unknown or fixed address"; fi
if grep -q "^Types: deb$" "$work/out"; then fail "a binary stanza copied as it was"; fi

# Source entries there already: nothing to add.
printf 'deb-src http://mirror.example.org/debian bookworm main\n' >"$work/apt/sources.list.d/src.list"
bash "$script" --print-deb-src "$work/apt" >"$work/out"
grep -q "source entries already" "$work/out" || fail "source entries were not seen"
echo "install_deps_test: passed"
