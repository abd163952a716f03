#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake --install into a scratch prefix: the programs land in bin/ and run,
# the window's desktop entry is valid and starts it in the home folder, and
# its icon is a well-formed SVG in the hicolor theme.
#   test_install.sh BUILD_DIR WITH_WINDOW(ON|OFF)
set -euo pipefail
build=$1
window=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/glossmith-cli" --version | grep -qx 'glossmith-cli [0-9.]*' || fail "installed glossmith-cli --version"
[ -f "$prefix/share/doc/glossmith/README.md" ] || fail "README.md not in share/doc/glossmith"
[ -f "$prefix/share/doc/glossmith/docs/guide.md" ] || fail "the user guide not in share/doc/glossmith/docs"
# The licence and the changelog as Debian has them, the manual page and the
# bash completion where man and bash-completion look (when the build made
# them: it needs help2man).
if [ -f "$build/packaging/glossmith-cli.1.gz" ]; then
  for f in doc/glossmith/copyright doc/glossmith/changelog.gz man/man1/glossmith-cli.1.gz \
           bash-completion/completions/glossmith-cli; do
    [ -f "$prefix/share/$f" ] || fail "share/$f not installed"
  done
  gzip -t "$prefix/share/man/man1/glossmith-cli.1.gz" || fail "the manual page is not gzip"
  zcat "$prefix/share/doc/glossmith/changelog.gz" | head -n 1 | grep -q "^glossmith (" ||
    fail "changelog.gz does not start with an entry of glossmith"
fi

entry=$prefix/share/applications/glossmith.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/glossmith.svg
if [ "$window" = ON ]; then
  [ -x "$prefix/bin/glossmith" ] || fail "bin/glossmith not installed"
  [ ! -f "$build/packaging/glossmith.1.gz" ] || [ -f "$prefix/share/man/man1/glossmith.1.gz" ] ||
    fail "share/man/man1/glossmith.1.gz not installed"
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
  grep -qx 'Icon=glossmith' "$entry" || fail "the entry does not name the icon glossmith"
  grep -qx 'Exec=sh -c "cd && exec glossmith"' "$entry" || fail "the entry does not start the window in the home folder"
  # The Exec line as a launcher runs it: from elsewhere, it lands in HOME.
  home=$(mktemp -d -p "$prefix")
  mkdir -p "$prefix/fakebin"
  printf '#!/bin/sh\npwd\n' >"$prefix/fakebin/glossmith"
  chmod +x "$prefix/fakebin/glossmith"
  started_in=$(cd / && HOME=$home PATH="$prefix/fakebin:$PATH" sh -c "cd && exec glossmith")
  [ "$started_in" = "$home" ] || fail "the entry's command starts in '$started_in', not the home folder"
  xmllint --noout "$icon" || fail "the icon is not well-formed XML"
  grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$icon" || fail "the icon is not an SVG"
else
  [ ! -e "$entry" ] || fail "a desktop entry without the window"
fi
echo "install layout OK ($prefix)"
