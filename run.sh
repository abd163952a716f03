#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up, builds, and starts the Glossmith window. With arguments
# it runs the command line instead, in the current folder:
#   ./run.sh                     the window
#   ./run.sh export ROOT         glossmith-cli export ROOT (also import, merge, --help)
set -euo pipefail
repo="$(cd "$(dirname "$0")" && pwd)"
preset="${GLOSSMITH_PRESET:-release}"
if [ "$preset" = release ]; then build="$repo/build"; else build="$repo/build-$preset"; fi

# Build output goes to standard error so that the command line's log stays clean.
"$repo/scripts/setup.sh" >&2

if [ $# -gt 0 ]; then
  exec "$build/cli/glossmith-cli" "$@"
fi

if [ ! -x "$build/app/glossmith" ]; then
  echo "run.sh: the window is not built (GLOSSMITH_BUILD_GUI=OFF); running the command-line sample instead." >&2
  exec "$repo/scripts/sample.sh"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
run.sh: there is no display here (DISPLAY and WAYLAND_DISPLAY are unset), so the window cannot open.
  - Pictures of the window at work:  scripts/screenshots.sh  (runs it under Xvfb)
  - The same commands on the command line:  ./run.sh export ROOT | import ROOT | merge FRESH OLD
Running the command-line sample instead.
MSG
  exec "$repo/scripts/sample.sh"
fi
# export.xml is written to, and read from, the folder the window starts in.
exec "$build/app/glossmith"
