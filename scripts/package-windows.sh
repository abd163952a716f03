#!/usr/bin/env bash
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

{
  cat <<TXT
Glossmith $version for Windows (64-bit)
=======================================

Glossmith exports every text of the PS3 game "South Park: The Stick of Truth"
from its .std data files into one XML file, export.xml, for translators, and
rebuilds the data files from the translated file.

Unpack the whole folder anywhere you can write; nothing needs installing.

TXT
  if [ "$window" = on ]; then
    cat <<'TXT'
The window
----------
Start glossmith.exe. "export to xml" asks for the root folder of the extracted
game data and writes export.xml into the folder glossmith.exe was started
from (for a double-click: the folder of glossmith.exe, so keep it where you
can write). "import from xml" reads export.xml from there and rebuilds every
data file below the chosen folder. Keep the DLLs and the platforms and styles
folders beside glossmith.exe.

TXT
  fi
  cat <<'TXT'
The command line
----------------
Open a command prompt in a folder you can write, then:

  glossmith-cli export C:\sp\extracted       writes export.xml here
  glossmith-cli import C:\sp\extracted       reads export.xml, rebuilds the data files
  glossmith-cli merge export.xml old.xml --output translated.xml
  glossmith-cli convert export.xml fr.po --language fr
  glossmith-cli --help

Keep a copy of the game data: the import rewrites the data files in place
(each one whole or not at all).

Licences
--------
The licences of the libraries inside are in the licenses folder: pugixml
(MIT), CLI11 (BSD-3-Clause), the GCC runtime (GPL-3 with the GCC Runtime
Library Exception) and winpthreads (MIT and BSD-style licences).
TXT
  if [ "$window" = on ]; then
    cat <<TXT
Qt 6 (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the plugins) is used under
the GNU Lesser General Public License version 3 (licenses/Qt-LGPL-3.0.txt,
with licenses/Qt-GPL-3.0.txt); the libraries Qt bundles are listed with their
licences in licenses/Qt-and-bundled-libraries.txt. You may replace these DLLs
with your own build of Qt $(echo "$qt_source_version" | sed 's/+.*//'). They were built unchanged from
Debian's qt6-base source package $qt_source_version ("apt-get source
qt6-base" on Debian 12, or https://sources.debian.org/src/qt6-base/) by the
script scripts/build-windows-qt.sh of Glossmith's sources.
TXT
  fi
} | sed 's/$/\r/' >"$stage/README-Windows.txt"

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
