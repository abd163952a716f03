#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Qt 6 (qtbase: Core, Gui, Widgets, Test, OpenGL, the qwindows
# platform plugin and the qwindowsvistastyle style) for Windows as DLLs, from
# Debian's own qt6-base source package, into build-windows-deps/qt6-prefix.
# Takes one to two hours on 2 cores (the compile of about 1100 files); the stamp file
# then makes it return at once. Output goes to build-windows-deps/qt-build.log.
#
# Run scripts/setup-windows.sh first. Typical use, in the background:
#   nohup nice -n 19 scripts/build-windows-qt.sh >/dev/null 2>&1 &
#
# The Qt DLLs use the shared GCC runtime, as Qt's own MinGW builds do:
# libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll are copied
# into qt6-prefix/bin and ship with the program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build-windows-deps
qt_prefix=${GLOSSMITH_WINDOWS_QT_PREFIX:-$deps/qt6-prefix}
build=$deps/build/qt6-base
log=$deps/qt-build.log
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${JOBS:-2}
stamp=$qt_prefix/.qt6-base.stamp

if [ -e "$stamp" ]; then
  echo "Qt for Windows is ready in $qt_prefix"
  exit 0
fi

# moc, rcc, uic and Qt's CMake host files come from the host's Qt, which
# must be the same version as the source package.
scripts/install-packages.sh qt6-base-dev qt6-base-dev-tools dpkg-dev cmake ninja-build \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
command -v x86_64-w64-mingw32-g++-posix >/dev/null

mkdir -p "$deps/src"
# One build at a time in the same folder.
exec 9>"$deps/.qt-build.lock"
if ! flock -n 9; then
  echo "Qt for Windows is being built already, see $log" >&2
  exit 1
fi
exec > >(tee -a "$log") 2>&1
started=$(date +%s)
stage() { echo "== $(date '+%F %T') (+$(( $(date +%s) - started ))s) $*"; }

src=$(find "$deps/src" -maxdepth 1 -type d -name 'qt6-base-*' | sort | tail -n 1)
if [ -z "$src" ]; then
  grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
      /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources ||
    { echo "No deb-src entries: run scripts/setup-windows.sh first" >&2; exit 1; }
  stage "apt-get source qt6-base"
  (cd "$deps/src" && apt-get source -qq qt6-base)
  src=$(find "$deps/src" -maxdepth 1 -type d -name 'qt6-base-*' | sort | tail -n 1)
fi
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
src_version=$(cd "$src" && dpkg-parsechangelog -S Version)
if [ "${host_version%%+*}" != "${src_version%%+*}" ]; then
  echo "Host Qt $host_version and source $src_version differ: the host tools must match" >&2
  exit 1
fi

stage "configure $(basename "$src") -> $qt_prefix"
# Only what the window needs: no SQL, network, D-Bus, XML, print support or
# concurrency. Third-party code comes bundled (zlib, png, pcre2, freetype,
# harfbuzz, double-conversion), so no extra DLLs to ship. OpenGL stays on
# (loaded at run time): without it the qwindows plugin does not compile.
# Debian's source has no wintab.h, hence no tablet events. Debian keeps the
# host's CMake files in the multiarch folder, which Qt does not guess.
cmake -S "$src" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DGLOSSMITH_WINDOWS_STATIC_RUNTIME=OFF \
  -DGLOSSMITH_WINDOWS_QT_PREFIX="$qt_prefix" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
  -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON \
  -DFEATURE_opengl=ON -DFEATURE_opengl_dynamic=ON -DFEATURE_opengl_desktop=OFF \
  -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_jpeg=OFF -DFEATURE_pkg_config=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF

stage "build (-j$jobs)"
cmake --build "$build" -j "$jobs"

stage "install"
cmake --install "$build" >/dev/null
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
for dll in "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" \
           /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll; do
  cp "$dll" "$qt_prefix/bin/"
done
touch "$stamp"
stage "done: Qt for Windows is in $qt_prefix"
