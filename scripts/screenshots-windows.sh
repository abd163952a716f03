#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes screenshots of the Windows build of the window under wine and Xvfb:
# the main window halfway through an export of a generated data tree, after
# it, the About window, the File and Tools menus, and the check's and the
# statistics' windows. Needs Qt for Windows (scripts/windows-qt.sh: the
# prebuilt archive in ../shared/qt6-mingw/, or scripts/build-windows-qt.sh,
# one to two hours once per machine). Pictures go to OUTDIR (default
# build-windows-dist/screenshots).
#
#   scripts/screenshots-windows.sh [OUTDIR]
#
# Makes the Windows zip first (scripts/package-windows.sh), so the pictures
# show the window with exactly the DLLs and plugins the zip ships.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
deps=$repo/build-windows-deps
out=$(realpath -m "${1:-build-windows-dist/screenshots}")
qt_prefix=$(scripts/windows-qt.sh)
if [ -z "$qt_prefix" ]; then
  echo "screenshots-windows.sh: so there is no window to take pictures of." >&2
  exit 1
fi

scripts/package-windows.sh
scripts/install-packages.sh xvfb xauth
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-mingw/CMakeCache.txt)
stage=build-windows-dist/stage/glossmith-$version-windows-x64
cmake --build --preset mingw-window -j 2 --target glossmith-screenshots
[ -x build/tools/glossmith-gen ] || cmake --build build -j 2 --target glossmith-gen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$stage" "$work/app"
install -m 755 build-mingw-window/ui/glossmith-screenshots.exe "$work/app/"
# Large enough that the export is still running when the first picture is
# taken, with files large enough that the item bar is seen inside one.
build/tools/glossmith-gen "$work/data" --entries 1500000 --files 120 --seed 11 >/dev/null
mkdir -p "$out"
export WINEPREFIX=${WINEPREFIX:-$deps/wine} WINEDEBUG=${WINEDEBUG:--all}
cd "$work"
# Started cold, Wine's desktop may not be ready for the first windows: the
# tool then says so and ends with 3, and is run again (Wine's server is warm
# by then).
for try in 1 2 3; do
  rc=0
  xvfb-run -a -s "-screen 0 1024x768x24" \
    timeout 600 wine app/glossmith-screenshots.exe "$(winepath -w "$work/data")" "$(winepath -w "$out")" || rc=$?
  [ $rc -eq 3 ] || break
  echo "screenshots-windows.sh: no native window under Wine (try $try); again" >&2
done
[ $rc -eq 0 ] || { echo "screenshots-windows.sh: glossmith-screenshots.exe ended with $rc" >&2; exit 1; }
ls -l "$out"
