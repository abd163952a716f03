#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prepares the Windows cross build (Debian packages only): the MinGW-w64
# compiler, wine to run the .exe files, and pugixml, CLI11 and GoogleTest for
# Windows in build-windows-deps/prefix (pugixml is built from Debian's source
# package, GoogleTest from the sources Debian's googletest package installs).
# Safe to run again: each step is skipped when its result is there.
#
# Afterwards:
#   cmake -G Ninja -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DGLOSSMITH_BUILD_GUI=OFF -DGLOSSMITH_BUILD_TESTS=OFF
#   cmake --build build-windows
#   WINEPREFIX=$PWD/build-windows-deps/wine WINEDEBUG=-all wine build-windows/cli/glossmith-cli.exe --help
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build-windows-deps
prefix=${GLOSSMITH_WINDOWS_PREFIX:-$deps/prefix}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

step() { echo "== (+${SECONDS}s) $*"; }

# 1. deb-src entries for Debian's own archives, so apt-get source works.
#    Copies the enabled Debian "deb" entries as "deb-src" into a file of ours.
has_deb_src() {
  grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}
if ! has_deb_src; then
  step "adding deb-src entries"
  tmp=$(mktemp -d)
  # deb822 files: one stanza per blank-line separated block.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk '
      function flush() {
        if (block != "" && types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && uris ~ /debian/ && enabled != "no")
          print block "\n"
        block = ""; types = ""; uris = ""; enabled = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { types = $0; sub(/^Types:[[:space:]]*/, "", types); $0 = "Types: deb-src" }
      /^URIs:/ { uris = $0 }
      /^Enabled:/ { enabled = tolower($2) }
      { block = (block == "" ? $0 : block "\n" $0) }
      END { flush() }
    ' "$f" >>"$tmp/src.sources"
  done
  # one-line format in sources.list and *.list
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]+(.*debian.*)$/deb-src \1/p' "$f" >>"$tmp/src.list"
  done
  if [ ! -s "$tmp/src.sources" ] && [ ! -s "$tmp/src.list" ]; then
    # Nothing to copy: fall back to the main archive of this release.
    # shellcheck disable=SC1091
    . /etc/os-release
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$VERSION_CODENAME" "$VERSION_CODENAME" >"$tmp/src.sources"
  fi
  for ext in sources list; do
    if [ -s "$tmp/src.$ext" ]; then
      $sudo install -m 644 "$tmp/src.$ext" "/etc/apt/sources.list.d/glossmith-deb-src.$ext"
    fi
  done
  rm -rf "$tmp"
  $sudo apt-get update -qq
fi

# 2. The cross compiler, wine, and the tools to unpack source packages.
step "packages"
scripts/install-packages.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  wine wine64 fonts-wine dpkg-dev cmake ninja-build libcli11-dev googletest

# 3. pugixml from Debian's source package, as a static library.
pugixml_stamp=$prefix/.pugixml.stamp
if [ ! -e "$pugixml_stamp" ]; then
  mkdir -p "$deps/src"
  src=$(find "$deps/src" -maxdepth 1 -type d -name 'pugixml-*' | sort | tail -n 1)
  if [ -z "$src" ]; then
    step "apt-get source pugixml"
    (cd "$deps/src" && apt-get source -qq pugixml)
    src=$(find "$deps/src" -maxdepth 1 -type d -name 'pugixml-*' | sort | tail -n 1)
  fi
  step "building $(basename "$src") for Windows"
  rm -rf "$deps/build/pugixml"
  cmake -S "$src" -B "$deps/build/pugixml" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DGLOSSMITH_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF >/dev/null
  cmake --build "$deps/build/pugixml" -j "$(nproc)"
  cmake --install "$deps/build/pugixml" >/dev/null
  touch "$pugixml_stamp"
fi

# 4. CLI11 is header-only: copy Debian's headers and CMake package into the
#    prefix; its config finds include/ relative to share/cmake/CLI11.
if [ ! -e "$prefix/share/cmake/CLI11/CLI11Config.cmake" ] ||
   [ /usr/share/cmake/CLI11/CLI11ConfigVersion.cmake -nt "$prefix/share/cmake/CLI11/CLI11ConfigVersion.cmake" ]; then
  step "CLI11 headers"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  rm -rf "$prefix/include/CLI" "$prefix/share/cmake/CLI11"
  cp -a /usr/include/CLI "$prefix/include/"
  cp -a /usr/share/cmake/CLI11 "$prefix/share/cmake/"
fi

# 5. GoogleTest, for the window's tests built for Windows (they use the
#    tests' shared helpers), from Debian's sources in /usr/src/googletest.
gtest_stamp=$prefix/.googletest.stamp
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
if [ "$(cat "$gtest_stamp" 2>/dev/null)" != "$gtest_version" ]; then
  step "building GoogleTest $gtest_version for Windows"
  rm -rf "$deps/build/googletest"
  cmake -S /usr/src/googletest -B "$deps/build/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DGLOSSMITH_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$deps/build/googletest" -j "$(nproc)"
  cmake --install "$deps/build/googletest" >/dev/null
  echo "$gtest_version" >"$gtest_stamp"
fi

# 6. A wine prefix of our own; its first start takes a minute.
export WINEPREFIX=${WINEPREFIX:-$deps/wine} WINEDEBUG=${WINEDEBUG:--all}
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  step "creating the wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  DISPLAY='' wineboot --init >/dev/null 2>&1 || true
  wineserver --wait || true
fi

# Wine's own TrueType fonts (package fonts-wine: Tahoma, the default font of
# Windows dialogs, and its companions) into the prefix's Fonts folder, where
# Windows keeps them; Debian's wine does not put them there, and without them
# Qt's windows platform falls back to the first font it finds, a serif.
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [ -d "$fonts" ]; then
  for f in /usr/share/wine/fonts/*.ttf; do
    [ -e "$fonts/$(basename "$f")" ] || cp "$f" "$fonts/"
  done
fi

step "ready: toolchain $toolchain, prefix $prefix, WINEPREFIX=$WINEPREFIX"
