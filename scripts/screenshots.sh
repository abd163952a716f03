#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes screenshots of the desktop window: the main window halfway through an
# export of a generated data tree, the main window after it, the About
# window, the whole screen with the About window open, the File and Tools
# menus open, and the check's and the statistics' windows and the
# translation workbench (workbench.png) on a small translated exchange file
# (ui/tools/screenshots.cpp; `glossmith-screenshots --workbench FILE OUT.png`
# takes the workbench alone on any exchange file). Runs under Xvfb
# with openbox when both are there (under Xvfb alone, or on Qt's offscreen
# platform, otherwise). Pictures go to OUTDIR (default build-gui/screenshots).
#
#   scripts/screenshots.sh [OUTDIR]
#
# Set GLOSSMITH_BUILD_DIR to use another build directory (default build-gui).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${GLOSSMITH_BUILD_DIR:-build-gui}"
out="$(realpath -m "${1:-$build/screenshots}")"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j 2 --target glossmith-screenshots glossmith-gen

# A short folder of its own: the pictures show the paths below it.
work=$(mktemp -d "${TMPDIR:-/tmp}/glossmith.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# Large enough that the export is still running when the first picture is
# taken, with files large enough that the item bar is seen inside one: a
# file of 125,000 entries takes tens of milliseconds to export on a fast
# machine, one of 12,500 too short a moment to be caught.
"$build/tools/glossmith-gen" "$work/data" --entries 3000000 --files 24 --seed 11 >/dev/null

shots="$(realpath "$build/ui/glossmith-screenshots")"
wm="$(realpath tests/ui/with_window_manager.sh)"
cd "$work"
if command -v xvfb-run >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1; then
  # With a window manager, so that desktop.png shows the frames.
  xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb sh "$wm" "$shots" data "$out"
elif command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$shots" data "$out"
else
  QT_QPA_PLATFORM=offscreen "$shots" data "$out"
fi
cd - >/dev/null
