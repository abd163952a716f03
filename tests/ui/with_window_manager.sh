#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command under openbox on the X display in DISPLAY (as xvfb-run sets
# it), so that windows get a frame and a title bar as on a desktop: where a
# window lands, frame included, can only be checked with a window manager.
#
#   xvfb-run -a tests/ui/with_window_manager.sh COMMAND [ARGS...]
set -eu
ready="$(mktemp -u)"
openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; rm -f "$ready"' EXIT
tries=0
while [ ! -e "$ready" ]; do
  tries=$((tries + 1))
  # A loaded machine may take seconds to start it.
  if [ "$tries" -gt 600 ] || ! kill -0 "$wm" 2>/dev/null; then
    echo "with_window_manager.sh: openbox did not start within a minute" >&2
    exit 1
  fi
  sleep 0.1
done
"$@"
