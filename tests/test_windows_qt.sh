#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/windows-qt.sh with small stand-in archives: a prebuilt Qt for
# Windows is unpacked only when its sha256 is the one its README gives, once,
# again when the archive changes, never over a prefix built here; without
# either, the script says why and prints nothing.
#
#   tests/test_windows_qt.sh SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check NAME 'CONDITION' (a shell expression)
  local name=$1
  if eval "$2"; then echo "ok: $name"; else echo "FAILED: $name" >&2; failures=$((failures + 1)); fi
}
prefix=$work/deps/qt6-prefix
archive=$work/shared/qt6-prefix.tar.xz
find_qt() {  # standard output to $work/out, standard error to $work/err, exit code to $work/rc
  set +e
  GLOSSMITH_WINDOWS_QT_PREFIX=$prefix GLOSSMITH_WINDOWS_QT_ARCHIVE=$archive "$script" >"$work/out" 2>"$work/err"
  echo $? >"$work/rc"
  set -e
}
make_archive() {  # make_archive MARKER: a prefix holding the file MARKER
  rm -rf "$work/src" && mkdir -p "$work/src/qt6-prefix/bin" "$work/shared"
  touch "$work/src/qt6-prefix/.qt6-base.stamp" "$work/src/qt6-prefix/bin/$1"
  tar -cJf "$archive" -C "$work/src" qt6-prefix
}
readme() { printf '# Qt\n\nsha256 of the archive:\n`%s`\n' "$1" >"$work/shared/README.md"; }
sha() { sha256sum "$archive" | cut -d' ' -f1; }
rc() { cat "$work/rc"; }
printed() { [ "$(cat "$work/out")" = "$1" ]; }
said() { grep -q -- "$1" "$work/err"; }

find_qt
check "nothing at hand: exit 0, nothing printed" '[ "$(rc)" = 0 ]'
check "nothing at hand: nothing printed" 'printed ""'
check "nothing at hand: says why" 'said "Qt for Windows is not at hand"'

make_archive first
find_qt
check "archive without README: refused" '[ "$(rc)" = 1 ]'
check "archive without README: says so" 'said "README.md is missing"'
check "archive without README: not unpacked" '[ ! -e "$prefix" ]'

readme 0000000000000000000000000000000000000000000000000000000000000000
find_qt
check "wrong checksum: refused" '[ "$(rc)" = 1 ]'
check "wrong checksum: names both sums" 'said "has sha256 $(sha), but its README.md gives 0000"'
check "wrong checksum: not unpacked" '[ ! -e "$prefix" ]'

printf 'two sums: `%s` and `%s`\n' "$(sha)" 1111111111111111111111111111111111111111111111111111111111111111 >"$work/shared/README.md"
find_qt
check "two checksums in README: refused" '[ "$(rc)" = 1 ]'

readme "$(sha)"
find_qt
check "right checksum: unpacked" '[ "$(rc)" = 0 ] && [ -e "$prefix/bin/first" ]'
check "right checksum: prefix printed" 'printed "$prefix"'
check "right checksum: stamp names the archive" '[ "$(cat "$prefix/.qt6-archive.sha256")" = "$(sha)" ]'
check "no unpacking leftovers" '[ -z "$(find "$work/deps" -maxdepth 1 -name '\''.qt6-unpack.*'\'')" ]'

touch "$prefix/bin/kept"
find_qt
check "second run: not unpacked again" '[ "$(rc)" = 0 ] && [ -e "$prefix/bin/kept" ]'
check "second run: says nothing" '[ ! -s "$work/err" ]'

make_archive second
readme "$(sha)"
find_qt
check "changed archive: unpacked again" '[ "$(rc)" = 0 ] && [ -e "$prefix/bin/second" ] && [ ! -e "$prefix/bin/first" ]'

# A prefix built here (its stamp without the archive's) is never replaced.
rm -f "$prefix/.qt6-archive.sha256"
touch "$prefix/bin/built-here"
make_archive third
readme "$(sha)"
find_qt
check "built prefix kept over an archive" '[ "$(rc)" = 0 ] && [ -e "$prefix/bin/built-here" ] && [ ! -e "$prefix/bin/third" ]'

# An archive damaged after its README was written is refused, and the
# prefix unpacked from the earlier archive stays as it was.
rm -rf "$prefix"
make_archive fourth
readme "$(sha)"
find_qt
make_archive fifth
readme "$(sha)"
printf 'x' | dd of="$archive" bs=1 seek=100 conv=notrunc 2>/dev/null
find_qt
check "damaged archive: refused, earlier prefix kept" '[ "$(rc)" = 1 ] && [ -e "$prefix/bin/fourth" ] && [ ! -e "$prefix/bin/fifth" ]'

# A broken unpack (the prefix without its stamp) is replaced.
rm -rf "$prefix"
make_archive sixth
readme "$(sha)"
mkdir -p "$prefix/bin" && touch "$prefix/bin/half"
find_qt
check "half-unpacked prefix replaced" '[ "$(rc)" = 0 ] && [ -e "$prefix/bin/sixth" ] && [ ! -e "$prefix/bin/half" ]'

# No archive: a finished prefix is used as it is.
rm -rf "$work/shared"
find_qt
check "no archive: finished prefix used" '[ "$(rc)" = 0 ] && printed "$prefix"'

[ "$failures" = 0 ] || { echo "$failures checks failed" >&2; exit 1; }
