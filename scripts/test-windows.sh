#!/usr/bin/env bash
# Builds glossmith-cli.exe for 64-bit Windows (MinGW-w64, pugixml from
# Debian's source package) into build-mingw/ and runs the command line's
# black-box tests against it under Wine: the native test programs drive the
# .exe through GLOSSMITH_CLI and GLOSSMITH_CLI_PREFIX=wine. Run after the
# native suite (./test.sh), whose build/ it uses.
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

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
start=$SECONDS
cmake --preset mingw "${launcher[@]}" >/dev/null
cmake --build --preset mingw -j "${GLOSSMITH_JOBS:-2}"
echo "== glossmith-cli.exe built in $((SECONDS - start)) s: $root/build-mingw/cli/glossmith-cli.exe"
[ "${1:-}" = "--build" ] && exit 0

tests=(test_cli test_dryrun test_check test_tools test_hostile test_faults test_crash test_windows)
if [ ! -d build ]; then
  cmake --preset release "${launcher[@]}" -DGLOSSMITH_BUILD_GUI=OFF >/dev/null
fi
cmake --build --preset release -j "${GLOSSMITH_JOBS:-2}" --target "${tests[@]}"

# Headless: console programs need no display. A server that stays up spares
# every run of the .exe the start of a new one.
unset DISPLAY
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
export GLOSSMITH_CLI=$root/build-mingw/cli/glossmith-cli.exe GLOSSMITH_CLI_PREFIX=wine
export GLOSSMITH_WINTEST=$root/build-mingw/tests/windows/glossmith-wintest.exe
# Each crash round starts Wine twice; fewer rounds keep the run to minutes.
export GLOSSMITH_CRASH_ROUNDS=${GLOSSMITH_CRASH_ROUNDS:-10}
start=$SECONDS
failed=0
for t in "${tests[@]}"; do
  echo "== $t against glossmith-cli.exe under Wine"
  build/tests/"$t" --gtest_brief=1 || failed=1
done
echo "== Windows tests took $((SECONDS - start)) s"
exit $failed
