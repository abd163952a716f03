#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages and the bash completion against the program itself:
# both pages pass man's own check (the one lintian runs), the page of
# glossmith-cli has a section for every command its --help lists, holding
# every option and positional of that command's --help, and the completion
# offers exactly the commands, each command's options, the format names, the
# check names and the files of the right extensions.
#   test_cli_docs.sh GLOSSMITH_CLI CLI_PAGE WINDOW_PAGE COMPLETION
set -euo pipefail
cli=$1 cli_page=$2 window_page=$3 completion=$(realpath "$4")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# ---- the pages -------------------------------------------------------------
for page in "$cli_page" "$window_page"; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: man reports: $warnings"
done
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -E UTF-8 -l "$cli_page" 2>/dev/null)

# The entries of a help section: their first words (-h,--help gives both).
entries() {  # entries SECTION < help
  awk -v s="$1:" '$0 == s { on = 1; next } /^[^ ]/ { on = 0 } on && /^  [^ ]/ { print $1 }' | tr ',' '\n'
}
commands=$("$cli" --help | entries Subcommands)
[ "$(echo "$commands" | wc -l)" -ge 6 ] || fail "glossmith-cli --help lists only: $commands"
for c in $commands; do
  section=$(awk -v h="   glossmith-cli $c" '$0 == h { on = 1; next } /^   [^ ]/ || /^[A-Z]/ { on = 0 } on' <<<"$rendered")
  if [ -z "$section" ]; then
    fail "the page of glossmith-cli has no section for the command '$c'"
    continue
  fi
  help=$("$cli" "$c" --help)
  for name in $(entries Options <<<"$help") $(entries Positionals <<<"$help"); do
    case $name in -h|--help|--version) continue ;; esac
    grep -qE -- "(^|[[:space:]])$name([[:space:]]|$)" <<<"$section" ||
      fail "the section of '$c' does not name $name"
  done
done
grep -q -- "--version" <<<"$rendered" || fail "the page does not name --version"

# ---- the completion --------------------------------------------------------
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sub"
touch "$work/fr.po" "$work/de.XLF" "$work/export.xml" "$work/notes.doc" "$work/data.std" "$work/fonts.txt"

# The words offered for a command line whose last word is being completed.
offered() {
  (cd "$work" && bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _glossmith_cli
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ $//"' _ "$completion" "$@")
}
sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' ' | sed 's/ $//'; }

registered=$(bash --norc --noprofile -c 'source "$1"; complete -p glossmith-cli' _ "$completion")
[ "$registered" = "complete -F _glossmith_cli glossmith-cli" ] || fail "complete -p says: $registered"

top=$( (echo "$commands"; "$cli" --help | entries Options) | sorted)
[ "$(offered glossmith-cli "")" = "$top" ] || fail "glossmith-cli <TAB> offers '$(offered glossmith-cli "")', not '$top'"
for c in $commands; do
  want=$("$cli" "$c" --help | entries Options | sorted)
  got=$(offered glossmith-cli "$c" -)
  [ "$got" = "$want" ] || fail "glossmith-cli $c -<TAB> offers '$got', not '$want'"
done
formats=$("$cli" convert --help | sed -n 's/.*--from TEXT:{\([^}]*\)}.*/\1/p' | tr ',' ' ' | sorted)
[ -n "$formats" ] || fail "convert --help names no formats"

# words... | what is offered
cases=(
  "glossmith-cli convert in.po --to |$formats"
  "glossmith-cli check x.po --from |$formats"
  "glossmith-cli convert |de.XLF export.xml fonts.txt fr.po sub"
  "glossmith-cli convert fr.po |de.XLF export.xml fonts.txt fr.po sub"
  "glossmith-cli export |sub"
  "glossmith-cli import --xml export.xml |sub"
  "glossmith-cli export sub --xml |export.xml sub"
  "glossmith-cli merge export.xml |export.xml sub"
  "glossmith-cli merge a.xml b.xml --suggestions |fr.po sub"
  "glossmith-cli check x.po --charset |data.std de.XLF export.xml fonts.txt fr.po notes.doc sub"
  "glossmith-cli check x.po --max-growth |"
  "glossmith-cli check x.po --only t|tabs tags"
  "glossmith-cli check x.po --skip printf,br|printf,brace"
  "glossmith-cli stats f|fonts.txt fr.po"
  "glossmith-cli st|stats"
)
for row in "${cases[@]}"; do
  read -r -a words <<<"${row%%|*}"
  [[ ${row%%|*} == *" " ]] && words+=("")
  want=${row#*|}
  got=$(offered "${words[@]}")
  [ "$got" = "$want" ] || fail "'${row%%|*}<TAB>' offers '$got', not '$want'"
done

[ "$failures" -eq 0 ] || exit 1
echo "manual pages and completion agree with glossmith-cli --help"
