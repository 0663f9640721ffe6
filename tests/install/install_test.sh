#!/usr/bin/env bash
# The installed release, as a user meets it: both programs started through their launchers from a
# directory of the user's, with their disks in a scratch XDG_DATA_HOME.
#
#   install_test.sh --install BUILD_DIR DIST_DIR   installs the build (cmake --install) into a scratch root
#   install_test.sh --deb PACKAGE DIST_DIR         unpacks the package (dpkg-deb -x) into a scratch root
#
# Checks: the show's frame log equals the build tree's, and lands in the user's directory; the viewer's
# first run greets a virgin copy, its second the same drive, and nothing under the installation changes;
# a new installation replaces what the user did not change, keeps what the user changed and carries the
# viewer's drive trailer over to the new program; desktop-file-validate, appstreamcli and man accept the
# menu entries, the AppStream files and the manual pages.
set -euo pipefail

mode=${1:?usage: install_test.sh --install BUILD_DIR DIST_DIR | --deb PACKAGE DIST_DIR}
source=${2:?}
dist=$(readlink -f "${3:?}")
cmake=${CMAKE_COMMAND:-cmake}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
case $mode in
  --install) "$cmake" --install "$source" --prefix "$root/usr" > "$scratch/install.log" ;;
  --deb) dpkg-deb -x "$source" "$root" ;;
  *) echo "install_test: unknown mode $mode" >&2; exit 2 ;;
esac
usr=$root/usr
# The launchers: bin/, or games/ in the Debian package.
launchers=$usr/bin
if [ -x "$usr/games/dawnsight" ]; then launchers=$usr/games; fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; if ! "$@"; then fail "$what"; fi; }
# A run of a program that must end with exit code 0.
run() { local what=$1 code=0; shift; "$@" || code=$?; if [ "$code" -ne 0 ]; then fail "$what: exit code $code"; fi; }

# The installation's contents, to show that running the programs writes nothing there.
tree_sums() { (cd "$root" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(tree_sums)

export XDG_DATA_HOME=$scratch/data HOME=$scratch/home
mkdir -p "$HOME" "$scratch/work"
cd "$scratch/work"

# --- The menu entries, the AppStream files, the manual pages -------------------------------------------
for f in "$usr"/share/applications/*.desktop; do
  check "desktop-file-validate $(basename "$f")" desktop-file-validate "$f"
done
check "two desktop entries" test "$(ls "$usr"/share/applications/*.desktop | wc -l)" = 2
for f in "$usr"/share/metainfo/*.metainfo.xml; do
  check "appstreamcli validate $(basename "$f")" appstreamcli validate --no-net "$f"
done
for program in dawnsight pxo94nfo; do
  page=$usr/share/man/man6/$program.6.gz
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  check "man $program: no warnings ($warnings)" test -z "$warnings"
  # The options the program lists are the ones its page describes.
  for option in $("$usr/libexec/$program/$program" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    zcat "$page" | grep -q -- "^\\\\fB${option//-/\\\\-}" || fail "man $program: no entry for $option"
  done
  for size in 16 32 48 256; do
    check "icon $program ${size}px" test "$(identify -format %wx%h "$usr/share/icons/hicolor/${size}x${size}/apps/$program.png")" = "${size}x${size}"
  done
done

# --- The show: the same frames as the build tree's, the log in the user's own directory ------------------
(cd "$dist" && ./dawnsight --headless --quiet --frame-log "$scratch/reference-frames.txt")
run "the installed show" "$launchers/dawnsight" --headless --quiet --frame-log frames.txt
check "the show's frame log equals the build tree's" cmp -s frames.txt "$scratch/reference-frames.txt"
check "the show's frame log is not empty" test -s frames.txt
disk=$XDG_DATA_HOME/dawnsight
for f in sighting.pxo part1.pxo ufo.pcx sighting.mod; do
  check "the show's disk holds $f" cmp -s "$disk/$f" "$usr/share/dawnsight/$f"
done

# --- The viewer: virgin, then the same drive ---------------------------------------------------------------
keys=$scratch/keys.txt
printf '%s\n' "400 Space down" "401 Space up" "1500 Space down" "1501 Space up" \
  "2000 Esc down" "2001 Esc up" > "$keys"
viewer_disk=$XDG_DATA_HOME/pxo94nfo
installed=$usr/libexec/pxo94nfo/pxo94nfo
size=$(stat -c %s "$installed")
run "viewer run 1" "$launchers/pxo94nfo" --headless --keys "$keys" --trace trace1.txt > run1.txt
check "first run: a virgin copy" grep -q "You got a virgin copy" run1.txt
check "first run: the intro" grep -q IntroLogo trace1.txt
check "first run: the copy carries its trailer" test "$(stat -c %s "$viewer_disk/pxo94nfo")" = $((size + 4))
run "viewer run 2" "$launchers/pxo94nfo" --headless --keys "$keys" --trace trace2.txt > run2.txt
check "second run: the same drive" grep -q "is still on the same drive" run2.txt
check "second run: no intro" bash -c "! grep -q IntroLogo trace2.txt"
check "the trace went to the user's directory" test -s trace2.txt
check "nothing under the installation was written" test "$(tree_sums)" = "$before"

# --- A new installation -----------------------------------------------------------------------------
# A new version is a new version file; the disk is brought up to date at the next start.
new_installation() {
  chmod u+w "$usr/libexec/$1"
  echo "test-$RANDOM $RANDOM" > "$usr/libexec/$1/version"
}
tracked=$(sha256sum < "$viewer_disk/pxo94nfo")
trailer=$(tail -c 4 "$viewer_disk/pxo94nfo" | od -An -tx1)
new_installation pxo94nfo
run "viewer run 3" "$launchers/pxo94nfo" --headless --keys "$keys" > run3.txt
check "same program, new version: the tracked copy is untouched" test "$(sha256sum < "$viewer_disk/pxo94nfo")" = "$tracked"
check "same program, new version: the same drive" grep -q "is still on the same drive" run3.txt

# The copy as an older program left it: other bytes, the same trailer, noted as what was put there.
old=$scratch/old-program
cp "$installed" "$old"
printf '\x5a' | dd of="$old" bs=1 seek=$((size - 1)) conv=notrunc status=none
{ cat "$old"; tail -c 4 "$viewer_disk/pxo94nfo"; } > "$viewer_disk/pxo94nfo.new"
mv "$viewer_disk/pxo94nfo.new" "$viewer_disk/pxo94nfo"
sed -i "s/^file pxo94nfo .*/file pxo94nfo $(sha256sum < "$old" | cut -d' ' -f1) $size/" "$viewer_disk/.installed"
new_installation pxo94nfo
run "viewer run 4" "$launchers/pxo94nfo" --headless --keys "$keys" > run4.txt
check "new program: it replaces the old one" cmp -s -n "$size" "$viewer_disk/pxo94nfo" "$installed"
check "new program: the trailer is carried over" test "$(tail -c 4 "$viewer_disk/pxo94nfo" | od -An -tx1)" = "$trailer"
check "new program: still the same drive" grep -q "is still on the same drive" run4.txt

# A file on the viewer's disk that is no copy of a program put there: moved aside, a fresh copy instead.
echo "not the viewer" > "$viewer_disk/pxo94nfo"
new_installation pxo94nfo
run "viewer run 5" "$launchers/pxo94nfo" --headless --keys "$keys" > run5.txt 2> err5.txt
check "a foreign file is moved aside" grep -q "not the viewer" "$viewer_disk/pxo94nfo.old"
check "a foreign file: the launcher says so" grep -q "aside to" err5.txt
check "a foreign file: a virgin copy replaces it" grep -q "You got a virgin copy" run5.txt

# The show's disk: a file the user changed is kept, one the user did not change follows the installation.
chmod u+w "$usr/share/dawnsight" "$usr/share/dawnsight/ufo.pcx"
echo "the user's own music" > "$disk/sighting.mod"
echo "a newer picture" >> "$usr/share/dawnsight/ufo.pcx"
new_installation dawnsight
run "show after the data changed" "$launchers/dawnsight" --headless --quiet --until 1 2> err6.txt
check "a changed data file is kept" grep -q "the user's own music" "$disk/sighting.mod"
check "the launcher says where the installed one is" grep -q "kept your own $disk/sighting.mod" err6.txt
check "an unchanged data file follows the installation" cmp -s "$disk/ufo.pcx" "$usr/share/dawnsight/ufo.pcx"

# A file removed from the disk comes back at the next start: a removed viewer comes back a virgin copy.
rm "$viewer_disk/pxo94nfo" "$disk/part1.pxo"
run "viewer after its copy was removed" "$launchers/pxo94nfo" --headless --keys "$keys" > run8.txt
check "a removed viewer comes back as a virgin copy" grep -q "You got a virgin copy" run8.txt
run "show after a file was removed" "$launchers/dawnsight" --headless --quiet --until 1
check "a removed data file comes back" cmp -s "$disk/part1.pxo" "$usr/share/dawnsight/part1.pxo"

# The old way: the user's own directory, given with --disk (it wins over the launcher's).
mkdir -p own
cp "$installed" own/
run "viewer on its own disk" "$launchers/pxo94nfo" --headless --keys "$keys" --disk own > run7.txt
check "--disk of the user's own: tracked there" test "$(stat -c %s own/pxo94nfo)" = $((size + 4))
check "--disk of the user's own: a virgin copy" grep -q "You got a virgin copy" run7.txt

# Two first starts at once: one fills the disk, the other waits for it; both run.
XDG_DATA_HOME=$scratch/data2 "$launchers/dawnsight" --headless --quiet --until 1 & first=$!
XDG_DATA_HOME=$scratch/data2 "$launchers/dawnsight" --headless --quiet --until 1 || fail "second of two starts at once"
wait "$first" || fail "first of two starts at once"
for f in sighting.pxo part1.pxo ufo.pcx sighting.mod; do
  check "two starts at once: $f on the disk" cmp -s "$scratch/data2/dawnsight/$f" "$usr/share/dawnsight/$f"
done
check "two starts at once: no file left half written" test -z "$(ls -A "$scratch/data2/dawnsight" | grep '\.part$')"

if [ "$failures" -ne 0 ]; then
  echo "install_test: $failures check(s) failed" >&2
  exit 1
fi
echo "install_test: every check passed"
