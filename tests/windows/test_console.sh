#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# glossmith-cli.exe in a console under Wine (Wine gives a program started on
# a terminal a console, drawn onto that terminal; script(1) is the
# terminal): names with characters outside ASCII come out whole, the log
# comes in whole lines rather than a byte at a time, and the same command
# redirected to a file writes the bytes the Linux build writes.
#   test_console.sh GLOSSMITH_CLI_EXE GLOSSMITH_CLI GLOSSMITH_GEN
set -euo pipefail
exe=$(realpath "$1") linux=$(realpath "$2") gen=$(realpath "$3")
export WINEDEBUG=${WINEDEBUG:--all}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$gen" root --entries 60 --files 3 --seed 4 >/dev/null
# Rename the data files so that their names hold two- and three-byte
# characters. (Characters beyond U+FFFF are left out: Wine's console draws
# each half of their UTF-16 pair on its own onto a terminal, as U+FFFD.)
i=0
while IFS= read -r f; do
  names=("menü.std" "会話.std" "Straße – Ärger.std")
  mv "$f" "$(dirname "$f")/${names[$i]}"
  i=$((i + 1))
done < <(find root -name '*.std' | sort)

# The console's output: what Wine's console drew onto the terminal, with its
# escape sequences (each console write hides the cursor first, ESC [ ? 25 l).
# Wine's console host may not draw a program's last writes before the
# terminal closes when the machine is busy (the same with every build): up
# to five runs, the first that shows the whole log is judged.
for attempt in 1 2 3 4 5; do
  rm -f console.xml
  script -qec "wine '$exe' export root --xml console.xml" /dev/null >raw.txt </dev/null || true
  writes=$(grep -o $'\e\\[?25l' raw.txt | wc -l)
  text=$(sed -e $'s/\e\\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' raw.txt)
  grep -qF "Text items were exported to file 'console.xml'" <<<"$text" && break
done
for name in "menü.std" "会話.std" "Straße – Ärger.std"; do
  grep -qF "$name" <<<"$text" || fail "the console does not show '$name': $(cat -v raw.txt | head -c 600)"
done
! grep -q $'\xef\xbf\xbd' raw.txt || fail "the console shows broken characters (U+FFFD): $(grep -a $'\xef\xbf\xbd' raw.txt | head -n 3)"
grep -qF "Text items were exported to file 'console.xml'" <<<"$text" || fail "the console lacks the last line: $text"
lines=$(grep -c . <<<"$text")
# A line and its progress redraws: a few writes a line at most, where one a
# byte made several hundred.
[ "$writes" -le $((3 * lines + 4)) ] ||
  fail "the console took $writes writes for $lines lines (a write a byte or a character?)"
[ -s console.xml ] || fail "the export in the console wrote no console.xml"

# Redirected: the same bytes as the Linux build, in whole.
mkdir windows linux
ln -s ../root windows/root
ln -s ../root linux/root
(cd windows && wine "$exe" export root >../windows.log 2>../windows.err)
(cd linux && "$linux" export root >../linux.log 2>../linux.err)
cmp -s windows.log linux.log || fail "redirected, the log differs from the Linux build's: $(diff windows.log linux.log | head)"
[ ! -s windows.err ] || fail "redirected, standard error got: $(cat windows.err)"
cmp -s windows/export.xml linux/export.xml || fail "the exchange files differ"

[ "$failures" -eq 0 ] || exit 1
echo "glossmith-cli.exe in a console: whole characters, $writes writes for $lines lines"
