#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the per-command part of the glossmith-cli man page and the bash
completion of glossmith-cli from the program's own --help, so that both name
exactly the commands, options and format names the program has.

    cli_docs.py PROGRAM --man-include FILE --completion FILE [--copyright LINE]

The man page itself is made by help2man, which takes the first file with
--include; the completion is a bash script for
/usr/share/bash-completion/completions/glossmith-cli.
"""
import argparse
import re
import subprocess
import sys

PROGRAM_NAME = "glossmith-cli"
COLUMN = 30  # where CLI11's help puts the description of an option
TYPE = re.compile(r"^(TEXT|INT|UINT|FLOAT|NUMBER|ENUM|BOOLEAN)\b")

# Arguments that name an exchange file or a PO file; every other file
# argument takes the formats of the registry (the names --from accepts).
EXCHANGE_ARGUMENTS = {"--xml", "--output", "--base", "FRESH", "OLD"}
PO_ARGUMENTS = {"--suggestions"}
ANY_FILE_ARGUMENTS = {"--charset"}


class Entry:
    """One row of a help section: an option or a positional."""

    def __init__(self, term, text):
        self.term = term
        self.text = text
        words = term.split()
        self.names = [n for n in words[0].split(",") if n]
        rest = words[1:]
        self.type = rest[0] if rest and TYPE.match(rest[0]) else ""
        self.choices = []
        match = re.search(r"\{([^}]*)\}", self.type)
        if match:
            self.choices = [c for c in match.group(1).split(",") if c]

    @property
    def is_option(self):
        return self.names[0].startswith("-")

    @property
    def takes_value(self):
        return bool(self.type)


class Help:
    """A command's --help: description, usage and sections of entries."""

    def __init__(self, text):
        self.description = []
        self.usage = ""
        self.sections = []  # (title, [Entry]) in order
        self.footer = []  # (title, [(term, text)]) of sections that are no options
        current = None
        for line in text.splitlines():
            if line.startswith("Usage: "):
                self.usage = line[len("Usage: "):]
                continue
            heading = re.match(r"^(\S[^:]*):$", line)
            if heading:
                current = (heading.group(1), [])
                self.sections.append(current)
                continue
            if current is None:
                if line.strip():
                    self.description.append(line.strip())
                continue
            if not line.strip():
                continue
            if line.startswith("  ") and not line.startswith("   "):
                if current[0] not in ("Positionals", "Options", "Subcommands"):
                    # A footer's table (the checks): a name, two blanks, its text.
                    term, _, text = line.strip().partition("  ")
                    term, text = term.strip(), text.strip()
                elif len(line) <= COLUMN or line[COLUMN - 1] == " ":
                    term, text = line[:COLUMN].strip(), line[COLUMN:].strip()
                else:
                    term, text = line.strip(), ""
                current[1].append([term, text])
            elif current[1]:
                current[1][-1][1] = (current[1][-1][1] + " " + line.strip()).strip()

    def entries(self, title):
        for name, rows in self.sections:
            if name == title:
                return [Entry(term, text) for term, text in rows]
        return []

    def others(self):
        return [(name, rows) for name, rows in self.sections
                if name not in ("Positionals", "Options", "Subcommands")]


def run_help(program, *command):
    result = subprocess.run([program, *command, "--help"], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"cli_docs.py: '{program} {' '.join(command)} --help' ended with {result.returncode}: "
                 f"{result.stderr.strip()}")
    return Help(result.stdout)


def roff(text):
    """Text made safe for a roff line: backslashes, hyphens, leading dots."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def man_include(top, commands, copyright):
    out = ["[COMMANDS]"]
    out.append("Each command takes \\fB\\-\\-help\\fR and \\fB\\-\\-version\\fR. "
               "An empty argument is bad usage in every command.")
    for name, help_ in commands:
        out.append(f'.SS "{roff(PROGRAM_NAME)} {roff(name)}"')
        out.append(f".B {roff(PROGRAM_NAME)} {roff(name)}")
        usage = help_.usage.split(None, 2)[2] if len(help_.usage.split(None, 2)) > 2 else ""
        out.append(roff(usage))
        out.append(".PP")
        out.append(roff(" ".join(help_.description)))
        for title in ("Positionals", "Options"):
            for entry in help_.entries(title):
                if entry.names[0] in ("-h", "--help", "--version"):
                    continue
                out.append(".TP")
                out.append(f"\\fB{roff(entry.term)}\\fR")
                out.append(roff(entry.text))
        for title, rows in help_.others():
            out.append(".PP")
            out.append(f"{roff(title)}:")
            for term, text in rows:
                out.append(".TP")
                out.append(f"\\fB{roff(term)}\\fR")
                out.append(roff(text))
    out.append("[EXIT STATUS]")
    out.append("0 done; 1 the command ended with an error and nothing was changed; 2 bad usage; "
               "3 done, but a data file could not be read completely or replaced, or a folder below ROOT "
               "could not be listed. \\fBcheck\\fR: 0 nothing found, 1 something found, 2 bad usage or a "
               "file that cannot be read.")
    out.append("[SEE ALSO]")
    out.append(".BR glossmith (1)")
    if copyright:
        out.append("[AUTHOR]")
        out.append("Glossmith contributors.")
        out.append("[COPYRIGHT]")
        out.append(roff(copyright) + ". Glossmith is free software under the MIT licence.")
    return "\n".join(out) + "\n"


def shell_words(words):
    return " ".join(sorted(set(words)))


def file_kind(name):
    if name in EXCHANGE_ARGUMENTS:
        return "exchange"
    if name in PO_ARGUMENTS:
        return "po"
    if name in ANY_FILE_ARGUMENTS:
        return "any"
    return "formats"


def value_kind(entry, names=()):
    if names and "comma-separated" in entry.text:
        return "list:" + " ".join(names)
    if entry.choices:
        return "choices:" + " ".join(entry.choices)
    if ":DIR" in entry.type:
        return "dir"
    name = entry.names[0]
    if name in EXCHANGE_ARGUMENTS or name in PO_ARGUMENTS or name in ANY_FILE_ARGUMENTS or ":FILE" in entry.type:
        return file_kind(name)
    return "none"  # a number, a language, a list of names: nothing to offer


def completion(top, commands):
    formats = set()
    for _, help_ in commands:
        for entry in help_.entries("Options"):
            formats.update(entry.choices)
    # The format names that are file extensions, and the spreadsheets'
    # "Unicode Text", which is known by its content.
    extensions = sorted(f for f in formats if re.fullmatch(r"[a-z0-9]{1,5}", f) and f != "exchange") + ["txt"]
    lines = [
        "# bash completion for glossmith-cli. Made from the program's --help when",
        "# it was built; installed as /usr/share/bash-completion/completions/glossmith-cli.",
        "# SPDX-License-Identifier: MIT",
        "",
        "_glossmith_cli_files()",
        "{",
        "    # Folders, and the files whose extension is one of $1 (blank-separated;",
        "    # empty: every file).",
        "    local cur=$2 f ext",
        "    local IFS=$'\\n'",
        "    compopt -o filenames 2>/dev/null",
        "    for f in $(compgen -d -- \"$cur\"); do COMPREPLY+=(\"$f\"); done",
        "    for f in $(compgen -f -- \"$cur\"); do",
        "        [ -d \"$f\" ] && continue",
        "        if [ -z \"$1\" ]; then COMPREPLY+=(\"$f\"); continue; fi",
        "        ext=${f##*.}",
        "        [ \"$ext\" = \"$f\" ] && continue",
        "        ext=${ext,,}",
        "        case \" $1 \" in *\" $ext \"*) COMPREPLY+=(\"$f\") ;; esac",
        "    done",
        "}",
        "",
        "_glossmith_cli_value()",
        "{",
        "    # Completes a value of kind $1 for the word $2.",
        "    local IFS=$' \\t\\n'",
        "    case $1 in",
        "        dir) compopt -o filenames 2>/dev/null; local IFS=$'\\n'; COMPREPLY=($(compgen -d -- \"$2\")) ;;",
        "        exchange) _glossmith_cli_files \"xml\" \"$2\" ;;",
        "        po) _glossmith_cli_files \"po\" \"$2\" ;;",
        f"        formats) _glossmith_cli_files \"{' '.join(extensions)}\" \"$2\" ;;",
        "        any) _glossmith_cli_files \"\" \"$2\" ;;",
        "        choices:*) COMPREPLY=($(compgen -W \"${1#choices:}\" -- \"$2\")) ;;",
        "        list:*)",
        "            # One more name after those before the last comma.",
        "            local before=\"\" word",
        "            [[ $2 == *,* ]] && before=${2%,*},",
        "            for word in $(compgen -W \"${1#list:}\" -- \"${2##*,}\"); do COMPREPLY+=(\"$before$word\"); done",
        "            compopt -o nospace 2>/dev/null ;;",
        "    esac",
        "}",
        "",
        "_glossmith_cli()",
        "{",
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\"\" command=\"\" i word positional=0",
        "    COMPREPLY=()",
        "    [ \"$COMP_CWORD\" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}",
    ]
    top_options = [n for e in top.entries("Options") for n in e.names]
    command_names = [name for name, _ in commands]
    # Which command's options take a value, and of what kind.
    lines.append("    local options values positionals")
    lines.append("    # The command: the first word that names one; options that take a value")
    lines.append("    # skip theirs; the other words are positionals.")
    lines.append("    for ((i = 1; i < COMP_CWORD; i++)); do")
    lines.append("        word=${COMP_WORDS[i]}")
    lines.append("        if [ -z \"$command\" ]; then")
    lines.append(f"            case \" {' '.join(command_names)} \" in *\" $word \"*) command=$word ;; esac")
    lines.append("            continue")
    lines.append("        fi")
    lines.append("        case $word in")
    lines.append("            -*) _glossmith_cli_takes \"$command\" \"$word\" >/dev/null && ((i++)) ;;")
    lines.append("            *) ((positional++)) ;;")
    lines.append("        esac")
    lines.append("    done")
    lines.append("    if [ -z \"$command\" ]; then")
    lines.append(f"        COMPREPLY=($(compgen -W \"{shell_words(command_names + top_options)}\" -- \"$cur\"))")
    lines.append("        return 0")
    lines.append("    fi")
    lines.append("    local kind")
    lines.append("    if [[ $prev == -* ]] && kind=$(_glossmith_cli_takes \"$command\" \"$prev\"); then")
    lines.append("        _glossmith_cli_value \"$kind\" \"$cur\"")
    lines.append("        return 0")
    lines.append("    fi")
    lines.append("    case $command in")
    for name, help_ in commands:
        options = [n for e in help_.entries("Options") for n in e.names]
        positionals = [value_kind_of_positional(e) for e in help_.entries("Positionals")]
        lines.append(f"        {name})")
        lines.append("            if [[ $cur == -* ]]; then")
        lines.append(f"                COMPREPLY=($(compgen -W \"{shell_words(options)}\" -- \"$cur\"))")
        lines.append("                return 0")
        lines.append("            fi")
        lines.append("            case $positional in")
        for index, kind in enumerate(positionals):
            lines.append(f"                {index}) _glossmith_cli_value {kind} \"$cur\" ;;")
        lines.append("            esac")
        lines.append("            ;;")
    lines.append("    esac")
    lines.append("    return 0")
    lines.append("}")
    lines.append("")
    lines.append("_glossmith_cli_takes()")
    lines.append("{")
    lines.append("    # Prints the kind of value option $2 of command $1 takes; false for a flag.")
    lines.append("    case \"$1 $2\" in")
    for name, help_ in commands:
        # The names a comma-separated list takes (the checks), where one
        # option's help lists them.
        listed = []
        for entry in help_.entries("Options"):
            match = re.search(r"comma-separated: (.*)$", entry.text)
            if match:
                listed = [n.strip() for n in match.group(1).split(",") if n.strip()]
        for entry in help_.entries("Options"):
            if entry.takes_value:
                for option in entry.names:
                    kind = value_kind(entry, listed)
                    lines.append(f"        \"{name} {option}\") echo \"{kind}\" ;;")
    lines.append("        *) return 1 ;;")
    lines.append("    esac")
    lines.append("}")
    lines.append("")
    lines.append("complete -F _glossmith_cli glossmith-cli")
    return "\n".join(lines) + "\n"


def value_kind_of_positional(entry):
    if ":DIR" in entry.type:
        return "dir"
    return file_kind(entry.names[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--man-include", required=True)
    parser.add_argument("--completion", required=True)
    parser.add_argument("--copyright", default="", help="the copyright line of LICENSE")
    args = parser.parse_args()
    top = run_help(args.program)
    names = [e.names[0] for e in top.entries("Subcommands")]
    if not names:
        sys.exit(f"cli_docs.py: '{args.program} --help' lists no commands")
    commands = [(name, run_help(args.program, name)) for name in names]
    with open(args.man_include, "w", encoding="utf-8") as f:
        f.write(man_include(top, commands, args.copyright))
    with open(args.completion, "w", encoding="utf-8") as f:
        f.write(completion(top, commands))


if __name__ == "__main__":
    main()
