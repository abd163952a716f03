#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Finds Qt for Windows for the window's Windows build and prints its prefix
# on standard output; prints nothing when there is none (and says why on
# standard error). In this order:
#   1. GLOSSMITH_WINDOWS_QT_PREFIX, or build-windows-deps/qt6-prefix, when its
#      stamp .qt6-base.stamp is there (scripts/build-windows-qt.sh wrote it,
#      or an earlier run unpacked the prebuilt archive there);
#   2. the prebuilt archive ../shared/qt6-mingw/qt6-prefix.tar.xz beside the
#      project's folder (GLOSSMITH_WINDOWS_QT_ARCHIVE names another one): its
#      sha256 is checked against the one its README.md gives, then it is
#      unpacked into that prefix once (the stamp .qt6-archive.sha256 records
#      which archive; a changed archive is unpacked again).
# An archive that is there but does not match its README is an error (exit 1):
# it is never unpacked and never silently passed over.
#
#   qt_prefix=$(scripts/windows-qt.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build-windows-deps
qt_prefix=${GLOSSMITH_WINDOWS_QT_PREFIX:-$deps/qt6-prefix}
archive=$(realpath -m "${GLOSSMITH_WINDOWS_QT_ARCHIVE:-$root/../shared/qt6-mingw/qt6-prefix.tar.xz}")
archive_stamp=$qt_prefix/.qt6-archive.sha256
say() { echo "windows-qt.sh: $*" >&2; }
fail() { say "$*"; exit 1; }

# The checksum the archive's README gives: the one 64-digit hex string in it.
expected_sha() {
  local readme
  readme=$(dirname "$1")/README.md
  [ -f "$readme" ] || fail "$readme is missing: the checksum of $1 cannot be checked, so it is not used"
  local sums
  sums=$(grep -oE '(^|[^0-9a-fA-F])[0-9a-fA-F]{64}([^0-9a-fA-F]|$)' "$readme" | grep -oE '[0-9a-fA-F]{64}' | sort -u)
  [ "$(printf '%s\n' "$sums" | grep -c .)" = 1 ] ||
    fail "$readme does not give exactly one sha256 checksum: $1 is not used"
  printf '%s\n' "$sums" | tr 'A-F' 'a-f'
}

if [ -f "$archive" ]; then
  want=$(expected_sha "$archive")
  # Built here, or this very archive unpacked before.
  usable() { [ -e "$qt_prefix/.qt6-base.stamp" ] && { [ ! -e "$archive_stamp" ] || [ "$(cat "$archive_stamp")" = "$want" ]; }; }
  if usable; then
    printf '%s\n' "$qt_prefix"
    exit 0
  fi
  mkdir -p "$deps" "$(dirname "$qt_prefix")"
  # The same lock as scripts/build-windows-qt.sh: never unpack over a build.
  exec 9>"$deps/.qt-build.lock"
  flock -w 600 9 || fail "Qt for Windows is being built or unpacked by another run (lock $deps/.qt-build.lock)"
  if ! usable; then
    got=$(sha256sum "$archive" | cut -d' ' -f1)
    [ "$got" = "$want" ] ||
      fail "$archive has sha256 $got, but its README.md gives $want: the archive is damaged or not the one described, so it is not unpacked"
    say "unpacking $archive (sha256 checked) into $qt_prefix"
    tmp=$(mktemp -d "$(dirname "$qt_prefix")/.qt6-unpack.XXXXXX")
    trap 'rm -rf "$tmp"' EXIT
    tar -xJf "$archive" -C "$tmp"
    [ -e "$tmp/qt6-prefix/.qt6-base.stamp" ] ||
      fail "$archive holds no qt6-prefix/.qt6-base.stamp: not a prefix of scripts/build-windows-qt.sh"
    printf '%s\n' "$want" >"$tmp/qt6-prefix/.qt6-archive.sha256"
    # A prefix without its stamp is a broken build or unpack; one with the
    # stamp of another archive is replaced. A finished build never gets here.
    rm -rf "$qt_prefix"
    mv "$tmp/qt6-prefix" "$qt_prefix"
  fi
  printf '%s\n' "$qt_prefix"
  exit 0
fi

if [ -e "$qt_prefix/.qt6-base.stamp" ]; then
  printf '%s\n' "$qt_prefix"
  exit 0
fi
say "Qt for Windows is not at hand: no finished prefix in $qt_prefix and no prebuilt archive $archive."
say "  scripts/build-windows-qt.sh builds it from Debian's qt6-base source (one to two hours, once per machine)."
