#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Check of the Debian package, as CI runs it: lintian must report no error
# and no warning on it; then it installs
# dist/glossmith_<version>_<arch>.deb with apt-get (which brings in its
# declared dependencies), runs the installed glossmith-cli --version and an
# export of a generated data tree, checks the desktop entry, the manual
# pages and the bash completion, and starts the
# installed window under Xvfb for a few seconds; then removes the package
# again unless it was installed before.
#
#   scripts/test-deb.sh [DEB]        (default: the one scripts/package-deb.sh makes)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build="${GLOSSMITH_BUILD_DIR:-build}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

deb="${1:-}"
if [ -z "$deb" ]; then
  deb=$(scripts/package-deb.sh)
fi
deb=$(realpath "$deb")
fail() { echo "test-deb.sh: $*" >&2; exit 1; }
step() { echo "== (+${SECONDS}s) $*"; }

step "lintian $deb"
scripts/install-packages.sh lintian man-db >/dev/null
# Errors and warnings fail; informational tags are only shown.
lintian --display-info --fail-on error,warning "$deb" || fail "lintian reports errors or warnings on $deb (above)"

was_installed=no
dpkg-query -W -f='${Status}' glossmith 2>/dev/null | grep -q "install ok installed" && was_installed=yes
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  if [ "$was_installed" = no ] && dpkg-query -W -f='${Status}' glossmith 2>/dev/null | grep -q "install ok installed"; then
    step "apt-get remove glossmith"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -o DPkg::Lock::Timeout=600 -y -qq glossmith >/dev/null
  fi
}
trap cleanup EXIT

step "apt-get install $deb"
install() { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends "$deb" >/dev/null; }
install || { $sudo apt-get update -o DPkg::Lock::Timeout=600 -qq && install; }
for f in /usr/bin/glossmith-cli /usr/bin/glossmith /usr/share/applications/glossmith.desktop \
         /usr/share/icons/hicolor/scalable/apps/glossmith.svg /usr/share/bash-completion/completions/glossmith-cli; do
  [ -f "$f" ] || fail "the package did not install $f"
done
# The documentation is in the package; a machine whose dpkg leaves out
# /usr/share/man or /usr/share/doc (path-exclude, as in slim images) does
# not install it.
contents=$(dpkg-deb -c "$deb")
for f in /usr/share/doc/glossmith/copyright /usr/share/doc/glossmith/changelog.gz \
         /usr/share/man/man1/glossmith-cli.1.gz /usr/share/man/man1/glossmith.1.gz; do
  grep -q " \.$f\$" <<<"$contents" || fail "the package does not hold $f"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/glossmith.desktop
fi

step "man glossmith-cli, man glossmith, the bash completion"
for page in glossmith-cli glossmith; do
  if [ ! -f "/usr/share/man/man1/$page.1.gz" ]; then
    echo "dpkg left out /usr/share/man here: man $page is not tried"
    continue
  fi
  [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man finds '$(man -w "$page")' for $page"
  man "$page" 2>/dev/null | grep -q "^NAME" || fail "man $page shows no page"
done
# As bash-completion loads it: by the program's name, from its folder.
got=$(bash -c 'source /usr/share/bash-completion/completions/glossmith-cli
  COMP_WORDS=(glossmith-cli con); COMP_CWORD=1; _glossmith_cli; echo "${COMPREPLY[*]}"')
[ "$got" = convert ] || fail "the installed completion offers '$got' for 'glossmith-cli con'"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/glossmith/copyright | grep -q "^License: Expat" ||
  fail "the copyright file names no licence"

step "glossmith-cli --version"
version=$(/usr/bin/glossmith-cli --version)
echo "$version"
expected=$(dpkg-deb -f "$deb" Version)
[ "$version" = "glossmith-cli $expected" ] || fail "glossmith-cli --version says '$version', the package is $expected"

step "export of a generated tree with the installed glossmith-cli"
[ -x "$build/tools/glossmith-gen" ] || cmake --build "$build" -j 2 --target glossmith-gen >/dev/null
"$build/tools/glossmith-gen" "$work/data" --entries 2000 --files 12 --seed 5 >/dev/null
(cd "$work" && /usr/bin/glossmith-cli export data >log.txt) || fail "the export failed: $(tail -n 3 "$work/log.txt")"
[ -s "$work/export.xml" ] || fail "the export wrote no export.xml"
items=$(xmllint --xpath 'count(/items/item)' "$work/export.xml")
[ "$items" = 2000 ] || fail "export.xml holds $items items, not 2000"
echo "export.xml: $items items"

step "the installed window under Xvfb"
if command -v xvfb-run >/dev/null; then
  # Running until the time limit (124) means it started and kept running.
  set +e
  (cd "$work" && xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb \
     timeout 3 /usr/bin/glossmith >window.txt 2>&1)
  rc=$?
  set -e
  [ $rc -eq 124 ] || fail "the installed window ended with $rc: $(head -n 5 "$work/window.txt")"
  echo "glossmith ran for 3 s"
else
  echo "no xvfb-run: the window was not started"
fi
step "the package works"
