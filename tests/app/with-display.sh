#!/usr/bin/env bash
# Runs a command with a real X display: the session's own when there is one and
# VELMORA_TEST_OWN_DISPLAY is set, else a private Xvfb server started here and stopped after.
# Exits 77 (skipped) when no X server can be had.
set -euo pipefail
if [ -n "${VELMORA_TEST_OWN_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed; skipping." >&2
  exit 77
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
exec 3<>"$fifo"
rm -f "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
if ! read -r -t 20 number <&3; then
  echo "Xvfb did not start; skipping." >&2
  exit 77
fi
exec 3>&-
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
"$@"
