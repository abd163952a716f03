#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds glossmith-cli.exe for 64-bit Windows (MinGW-w64, pugixml from
# Debian's source package) into build-mingw/ and runs the command line's
# black-box tests against it under Wine: the native test programs drive the
# .exe through GLOSSMITH_CLI and GLOSSMITH_CLI_PREFIX=wine, and
# tests/windows/test_console.sh runs it in Wine's console. Run after the
# native suite (./test.sh), whose build/ it uses.
#
# When Qt for Windows is at hand (scripts/windows-qt.sh: built by
# scripts/build-windows-qt.sh, or the prebuilt archive in
# ../shared/qt6-mingw/), it also builds the window glossmith.exe and the
# window's QTest programs into build-mingw-window/ and runs them under Wine
# on Xvfb with Qt's windows platform; a failure there fails the script. When
# Qt is not at hand it says so and why, and tests the command line only.
#
#   scripts/test-windows.sh            set up, build, test
#   scripts/test-windows.sh --build    set up and build only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# One Wine prefix under the build folder; its first start takes a while.
export WINEPREFIX=${WINEPREFIX:-$root/build-mingw/wine} WINEDEBUG=${WINEDEBUG:--all}
mkdir -p "$WINEPREFIX"
scripts/setup-windows.sh
qt_prefix=$(scripts/windows-qt.sh)
if [ -z "$qt_prefix" ]; then
  echo "test-windows.sh: so the window (glossmith.exe) is neither built nor tested; the command line is." >&2
fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
start=$SECONDS
cmake --preset mingw "${launcher[@]}" >/dev/null
cmake --build --preset mingw -j "${GLOSSMITH_JOBS:-2}"
echo "== glossmith-cli.exe built in $((SECONDS - start)) s: $root/build-mingw/cli/glossmith-cli.exe"
if [ -n "$qt_prefix" ]; then
  start=$SECONDS
  # Qt's CMake files for the host tools (moc, uic, rcc) lie in Debian's
  # multiarch folder, which Qt does not guess.
  cmake --preset mingw-window "${launcher[@]}" -DGLOSSMITH_WINDOWS_QT_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DGLOSSMITH_WINEPREFIX="$WINEPREFIX" >/dev/null
  cmake --build --preset mingw-window -j "${GLOSSMITH_JOBS:-2}"
  echo "== glossmith.exe and the window tests built in $((SECONDS - start)) s against Qt in $qt_prefix"
fi
[ "${1:-}" = "--build" ] && exit 0

tests=(test_cli test_dryrun test_check test_tools test_hostile test_faults test_crash test_safety test_windows)
if [ ! -d build ]; then
  cmake --preset release "${launcher[@]}" -DGLOSSMITH_BUILD_GUI=OFF >/dev/null
fi
cmake --build --preset release -j "${GLOSSMITH_JOBS:-2}" --target "${tests[@]}" glossmith-cli glossmith-gen

# Headless: console programs need no display. A server that stays up spares
# every run of the .exe the start of a new one.
unset DISPLAY
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
export GLOSSMITH_CLI=$root/build-mingw/cli/glossmith-cli.exe GLOSSMITH_CLI_PREFIX=wine
export GLOSSMITH_WINTEST=$root/build-mingw/tests/windows/glossmith-wintest.exe
# test_windows reads the version resource of the window too, when built.
if [ -n "$qt_prefix" ] && [ -f "$root/build-mingw-window/app/glossmith.exe" ]; then
  export GLOSSMITH_WINDOW_EXE=$root/build-mingw-window/app/glossmith.exe
fi
# Each crash round starts Wine twice; fewer rounds keep the run to minutes.
export GLOSSMITH_CRASH_ROUNDS=${GLOSSMITH_CRASH_ROUNDS:-10}
start=$SECONDS
failed=0
for t in "${tests[@]}"; do
  echo "== $t against glossmith-cli.exe under Wine"
  build/tests/"$t" --gtest_brief=1 || failed=1
done
# In a console: Wine gives a program started on a terminal one (script(1)).
scripts/install-packages.sh bsdutils >/dev/null
echo "== glossmith-cli.exe in a console under Wine"
tests/windows/test_console.sh build-mingw/cli/glossmith-cli.exe build/cli/glossmith-cli build/tools/glossmith-gen ||
  failed=1
echo "== Windows tests of the command line took $((SECONDS - start)) s"

if [ -n "$qt_prefix" ]; then
  # The window tests on an X server of their own, with Qt's windows
  # platform as a user's glossmith.exe gets it. The Wine server started
  # without a display ends first, so that Wine's desktop starts on this one.
  # No lasting server here: Wine's desktop and services, started by the
  # first window, would keep the test's output pipe open, and CTest would
  # wait for it until the time limit.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  scripts/install-packages.sh xvfb xauth
  start=$SECONDS
  echo "== the window tests (glossmith.exe's QTest programs) under Wine"
  xvfb-run -a -s "-screen 0 1024x768x24" \
    sh -c 'ctest --preset mingw-window -j 1; rc=$?; wineserver -k; exit $rc' || failed=1
  echo "== Windows tests of the window took $((SECONDS - start)) s"
fi
exit $failed
