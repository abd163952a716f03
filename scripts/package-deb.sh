#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of Glossmith (the command line and the window)
# into dist/glossmith_<version>_<arch>.deb and prints its path.
#
#   scripts/package-deb.sh
#
# Uses the release build (build/, made by ./test.sh or ./run.sh) when it is
# there, else configures it. GLOSSMITH_BUILD_DIR names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build="${GLOSSMITH_BUILD_DIR:-build}"

# dpkg-shlibdeps (dpkg-dev) works out the package's library dependencies;
# help2man and Python make the manual pages and the bash completion.
scripts/install-packages.sh cmake ninja-build g++ dpkg-dev file \
  libpugixml-dev libcli11-dev qt6-base-dev help2man python3 gzip >&2

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset release -B "$build" -DGLOSSMITH_BUILD_GUI=ON >&2
elif ! grep -q '^GLOSSMITH_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "package-deb.sh: $build is configured without the window (GLOSSMITH_BUILD_GUI=OFF); the package would lack it." >&2
  echo "  Configure it with -DGLOSSMITH_BUILD_GUI=ON, or set GLOSSMITH_BUILD_DIR to a build with the window." >&2
  exit 1
fi
cmake --build "$build" -j 2 --target glossmith glossmith-cli glossmith-docs >&2

mkdir -p dist
(cd "$build" && cpack -G DEB -B "$repo/dist" >&2)
rm -rf dist/_CPack_Packages
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="dist/glossmith_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package-deb.sh: cpack did not write $deb" >&2; exit 1; }
echo "$deb"
