#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows package dist/glossmith-<version>-windows-x64.zip:
# glossmith-cli.exe (runs alone), the window glossmith.exe with the Qt DLLs,
# the GCC runtime DLLs and the Windows platform plugin, README-Windows.txt
# and the licence texts of every library shipped. Then unpacks the zip and
# tries it under wine: glossmith-cli.exe --version, an export of a generated
# tree, and the window for a few seconds under Xvfb.
#
#   scripts/package-windows.sh                  the window too, if Qt for Windows is at hand
#   scripts/package-windows.sh --with-window    build Qt for Windows first if needed (one to two hours, once)
#   scripts/package-windows.sh --no-window      the command line only
#
# Qt for Windows is what scripts/windows-qt.sh finds: scripts/build-windows-qt.sh's
# prefix build-windows-deps/qt6-prefix, or the prebuilt archive
# ../shared/qt6-mingw/qt6-prefix.tar.xz unpacked there. Builds go to the
# presets' folders build-mingw/ and build-mingw-window/ (those of
# scripts/test-windows.sh, so nothing is compiled twice); the zip to dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
window=auto
case "${1:-}" in
  "") ;;
  --with-window) window=on ;;
  --no-window) window=off ;;
  *) echo "usage: scripts/package-windows.sh [--with-window | --no-window]" >&2; exit 2 ;;
esac
step() { echo "== (+${SECONDS}s) $*"; }
fail() { echo "package-windows.sh: $*" >&2; exit 1; }

scripts/setup-windows.sh
scripts/install-packages.sh zip unzip xvfb xauth libxml2-utils libcli11-dev libpugixml-dev gcc-mingw-w64-x86-64-posix-runtime

deps=$repo/build-windows-deps
qt_prefix=""
if [ "$window" != off ]; then
  qt_prefix=$(scripts/windows-qt.sh)
  if [ -z "$qt_prefix" ] && [ "$window" = on ]; then
    step "building Qt for Windows (scripts/build-windows-qt.sh)"
    scripts/build-windows-qt.sh
    qt_prefix=$(scripts/windows-qt.sh)
    [ -n "$qt_prefix" ] || fail "Qt for Windows was not built"
  fi
  if [ -z "$qt_prefix" ]; then
    window=off
    echo "package-windows.sh: so the zip holds the command line only; run this with --with-window to build Qt first." >&2
  else
    window=on
  fi
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

step "glossmith-cli.exe"
cmake --preset mingw "${launcher[@]}" >/dev/null
cmake --build --preset mingw -j 2 --target glossmith-cli glossmith-gen
cli_build=$repo/build-mingw

if [ "$window" = on ]; then
  step "glossmith.exe against Qt in $qt_prefix"
  # The window shares the GCC runtime DLLs with Qt (the preset links them
  # as DLLs). Qt's CMake files for the host tools lie in Debian's multiarch
  # folder, which Qt does not guess.
  cmake --preset mingw-window "${launcher[@]}" -DGLOSSMITH_WINDOWS_QT_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" >/dev/null
  cmake --build --preset mingw-window -j 2 --target glossmith
  gui_build=$repo/build-mingw-window
fi

out=$repo/build-windows-dist
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cli_build/CMakeCache.txt")
name=glossmith-$version-windows-x64
stage=$out/stage/$name
step "staging $name"
rm -rf "$out/stage" && mkdir -p "$stage/licenses"
strip=x86_64-w64-mingw32-strip
install -m 755 "$cli_build/cli/glossmith-cli.exe" "$stage/"
licence() { [ -f "$1" ] || fail "licence text $1 is missing"; install -m 644 "$1" "$stage/licenses/$2"; }
# Glossmith's own licence beside those of the libraries it holds.
licence LICENSE Glossmith.txt
licence /usr/share/doc/libpugixml-dev/copyright pugixml.txt
licence /usr/share/doc/libcli11-dev/copyright CLI11.txt
# glossmith-cli.exe holds the GCC runtime and winpthreads, linked in statically.
licence /usr/share/doc/gcc-mingw-w64-base/copyright GCC-runtime.txt
licence /usr/share/doc/mingw-w64-x86-64-dev/copyright mingw-w64-winpthreads.txt
if [ "$window" = on ]; then
  install -m 755 "$gui_build/app/glossmith.exe" "$stage/"
  for dll in Qt6Core Qt6Gui Qt6Widgets libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do
    install -m 755 "$qt_prefix/bin/$dll.dll" "$stage/"
  done
  mkdir -p "$stage/platforms" "$stage/styles"
  install -m 755 "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
  if [ -f "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" ]; then
    install -m 755 "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
  fi
  # Qt's licence texts: a prebuilt prefix carries them in licenses/, with
  # the version of the source package it was built from; a prefix built here
  # takes them from that source package.
  qt_src=$(find "$deps/src" -maxdepth 1 -type d -name 'qt6-base-*' 2>/dev/null | sort | tail -n 1)
  if [ -d "$qt_prefix/licenses" ]; then
    licence "$qt_prefix/licenses/LGPL-3.0-only.txt" Qt-LGPL-3.0.txt
    licence "$qt_prefix/licenses/GPL-3.0-only.txt" Qt-GPL-3.0.txt
    licence "$qt_prefix/licenses/debian-copyright" Qt-and-bundled-libraries.txt
    [ -s "$qt_prefix/licenses/SOURCE-VERSION" ] || fail "$qt_prefix/licenses/SOURCE-VERSION is missing"
    qt_source_version=$(head -n 1 "$qt_prefix/licenses/SOURCE-VERSION")
  elif [ -n "$qt_src" ]; then
    licence "$qt_src/LICENSES/LGPL-3.0-only.txt" Qt-LGPL-3.0.txt
    licence "$qt_src/LICENSES/GPL-3.0-only.txt" Qt-GPL-3.0.txt
    # Debian's copyright file of qtbase also covers the libraries Qt bundles
    # (zlib, libpng, PCRE2, FreeType, HarfBuzz, double-conversion, md4c ...).
    licence "$qt_src/debian/copyright" Qt-and-bundled-libraries.txt
    qt_source_version=$(cd "$qt_src" && dpkg-parsechangelog -S Version)
  else
    fail "Qt's licence texts are neither in $qt_prefix/licenses nor in a source package in $deps/src"
  fi
fi
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec "$strip" --strip-unneeded {} +

# Every DLL an .exe or DLL of ours imports must be shipped or be part of Windows.
step "checking the DLL imports"
shipped=$(find "$stage" -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z')
missing=""
while read -r dll; do
  lc=$(echo "$dll" | tr 'A-Z' 'a-z')
  grep -qx "$lc" <<<"$shipped" && continue
  case "$lc" in
    kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|comdlg32.dll|\
    ws2_32.dll|winmm.dll|imm32.dll|version.dll|uxtheme.dll|dwmapi.dll|shlwapi.dll|netapi32.dll|\
    userenv.dll|uuid.dll|setupapi.dll|wtsapi32.dll|mpr.dll|d3d9.dll|d3d11.dll|dxgi.dll|\
    msvcrt.dll|api-ms-win-*|authz.dll|winspool.drv|comctl32.dll|opengl32.dll|dwrite.dll|\
    d2d1.dll|shcore.dll|secur32.dll|crypt32.dll|bcrypt.dll|ntdll.dll) ;;
    *) missing="$missing $dll" ;;
  esac
done < <(find "$stage" \( -iname '*.exe' -o -iname '*.dll' \) -exec x86_64-w64-mingw32-objdump -p {} + |
           sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
[ -z "$missing" ] || fail "DLLs imported but neither shipped nor part of Windows:$missing"

# README-Windows.txt from packaging/windows/, with CR LF line ends; its
# [window] parts only when the zip holds the window.
if [ "$window" = on ]; then
  keep_window='/^\[\/\{0,1\}window\]$/d'
  qt_version=$(echo "$qt_source_version" | sed 's/+.*//')
else
  keep_window='/^\[window\]$/,/^\[\/window\]$/d'
  qt_version="" qt_source_version=""
fi
sed -e "$keep_window" -e "s/@VERSION@/$version/g" -e "s/@QT_VERSION@/$qt_version/g" \
    -e "s/@QT_SOURCE_VERSION@/$qt_source_version/g" -e 's/$/\r/' \
    packaging/windows/README-Windows.txt >"$stage/README-Windows.txt"
! grep -q '@[A-Z_]*@\|^\[/\{0,1\}window\]' "$stage/README-Windows.txt" ||
  fail "README-Windows.txt kept a placeholder: $(grep -m 1 '@[A-Z_]*@\|window\]' "$stage/README-Windows.txt")"

step "zipping"
mkdir -p dist
zip_file=$repo/dist/$name.zip
rm -f "$zip_file"
(cd "$out/stage" && zip -q -X -r -9 "$zip_file" "$name")

step "trying the zip under wine"
try=$(mktemp -d)
trap 'rm -rf "$try"' EXIT
unzip -q "$zip_file" -d "$try"
export WINEPREFIX=${WINEPREFIX:-$deps/wine} WINEDEBUG=${WINEDEBUG:--all}
got=$(wine "$try/$name/glossmith-cli.exe" --version | tr -d '\r')
[ "$got" = "glossmith-cli $version" ] || fail "glossmith-cli.exe --version says '$got'"
wine "$cli_build/tools/glossmith-gen.exe" "$(winepath -w "$try/data")" --entries 500 --files 5 --seed 3 >/dev/null
(cd "$try" && wine "$try/$name/glossmith-cli.exe" export data >export.log) ||
  fail "the export with glossmith-cli.exe failed: $(tail -n 3 "$try/export.log")"
[ -s "$try/export.xml" ] || fail "glossmith-cli.exe wrote no export.xml"
items=$(xmllint --xpath 'count(/items/item)' "$try/export.xml")
[ "$items" = 500 ] || fail "glossmith-cli.exe exported $items items, not 500"
echo "glossmith-cli.exe exported $items items"
if [ "$window" = on ]; then
  set +e
  (cd "$try" && xvfb-run -a -s "-screen 0 1024x768x24" timeout 20 wine "$try/$name/glossmith.exe" >window.log 2>&1)
  rc=$?
  set -e
  # timeout ends the wine loader; end the program it left in our wine prefix.
  wineserver -k 2>/dev/null || true
  [ $rc -eq 124 ] || fail "glossmith.exe ended with $rc under wine: $(tail -n 5 "$try/window.log")"
  # A missing platform plugin keeps a message box open instead of ending.
  ! grep -q 'qt\.qpa\|This application failed to start' "$try/window.log" ||
    fail "glossmith.exe could not start its window: $(grep -m 3 'qt\.qpa\|failed to start' "$try/window.log")"
  echo "glossmith.exe ran under wine for 20 s"
fi
ls -l "$zip_file"
