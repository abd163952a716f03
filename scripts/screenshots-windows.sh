#!/usr/bin/env bash
# Takes screenshots of the Windows build of the window under wine and Xvfb:
# the main window halfway through an export of a generated data tree, after
# it, and the About window. Needs Qt for Windows (scripts/build-windows-qt.sh,
# about an hour, once per machine). Pictures go to OUTDIR (default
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
qt_prefix=${GLOSSMITH_WINDOWS_QT_PREFIX:-$deps/qt6-prefix}
out=$(realpath -m "${1:-build-windows-dist/screenshots}")
if [ ! -e "$qt_prefix/.qt6-base.stamp" ]; then
  echo "screenshots-windows.sh: Qt for Windows is not built ($qt_prefix); run scripts/build-windows-qt.sh first." >&2
  exit 1
fi

scripts/package-windows.sh
scripts/install-packages.sh xvfb xauth
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows-dist/cli/CMakeCache.txt)
stage=build-windows-dist/stage/glossmith-$version-windows-x64
cmake --build build-windows-dist/gui -j 2 --target glossmith-screenshots
[ -x build/tools/glossmith-gen ] || cmake --build build -j 2 --target glossmith-gen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$stage" "$work/app"
install -m 755 build-windows-dist/gui/ui/glossmith-screenshots.exe "$work/app/"
# Wine is slower than the native build: a large tree keeps the export running
# when the first picture is taken.
build/tools/glossmith-gen "$work/data" --entries 300000 --files 600 --seed 11 >/dev/null
mkdir -p "$out"
export WINEPREFIX=${WINEPREFIX:-$deps/wine} WINEDEBUG=${WINEDEBUG:--all}
cd "$work"
xvfb-run -a -s "-screen 0 1024x768x24" \
  wine app/glossmith-screenshots.exe "$(winepath -w "$work/data")" "$(winepath -w "$out")"
ls -l "$out"
