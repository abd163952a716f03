#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the Debian changelog of the package from CHANGELOG.md (Keep a
Changelog form): one entry per release, newest first, each item of its
Added/Changed/Fixed/... lists as one bullet.

    debian_changelog.py CHANGELOG.md VERSION MAINTAINER OUT

The newest release must be VERSION: a package whose changelog does not
start with its own version is refused by Debian's tools.
"""
import email.utils
import re
import sys
import textwrap
from datetime import datetime, timezone


def releases(text):
    """(version, date, [(kind, item)]) for each released version."""
    out = []
    kind = ""
    for line in text.splitlines():
        heading = re.match(r"^## \[([^\]]+)\](?: - (\d{4}-\d{2}-\d{2}))?", line)
        if heading:
            if heading.group(1).lower() == "unreleased":
                out.append(None)
                continue
            if not heading.group(2):
                sys.exit(f"debian_changelog.py: release {heading.group(1)} has no date (## [X.Y.Z] - YYYY-MM-DD)")
            out.append((heading.group(1), heading.group(2), []))
            continue
        section = re.match(r"^### (\w+)", line)
        if section:
            kind = section.group(1)
            continue
        if not out or out[-1] is None:
            continue
        item = re.match(r"^[-*] (.*)", line)
        if item:
            out[-1][2].append([kind, item.group(1).strip()])
        elif line.startswith("  ") and out[-1][2]:
            out[-1][2][-1][1] += " " + line.strip()
    return [r for r in out if r is not None]


def plain(text):
    return text.replace("`", "")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    source, version, maintainer, target = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        found = releases(f.read())
    if not found:
        sys.exit(f"debian_changelog.py: {source} names no release")
    if found[0][0] != version:
        sys.exit(f"debian_changelog.py: the newest release in {source} is {found[0][0]}, "
                 f"but the package is {version}; add a section for {version}")
    lines = []
    for number, date, items in found:
        lines.append(f"glossmith ({number}) unstable; urgency=medium")
        lines.append("")
        if not items:
            items = [["", "Release " + number + "."]]
        for kind, item in items:
            text = plain(item if not kind or kind == "Added" else f"{kind}: {item}")
            wrapped = textwrap.wrap(text, width=76, break_on_hyphens=False)
            lines.append("  * " + wrapped[0])
            lines.extend("    " + w for w in wrapped[1:])
        lines.append("")
        when = datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=timezone.utc)
        lines.append(f" -- {maintainer}  {email.utils.format_datetime(when)}")
        lines.append("")
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
