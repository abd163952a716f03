#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command on a fresh Xvfb server of the given screen size, which picks
# a free display number itself (-displayfd): unlike xvfb-run -a, two started
# at once, from this test run or another, never take the same one.
#
#   tests/ui/on_x_server.sh 1024x768x24 COMMAND [ARGS...]
set -eu
screen="$1"
shift
fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
# The server writes its display number once it is ready to take clients.
display="$(head -n 1 "$fifo")"
if [ -z "$display" ]; then
  echo "on_x_server.sh: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
