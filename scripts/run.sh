#!/usr/bin/env bash
# Starts the filtering service and then the app from a build tree.
#   scripts/run.sh [BUILD] [--service-only | --app-only]
# As root the service uses the system's places and filters the machine's traffic through
# netfilter. Without root it keeps its data and its control socket under the build tree and sees
# no traffic of the machine (the in-memory flow source), so that the app and fwctl can talk to it.
# The app needs a desktop session (DISPLAY or WAYLAND_DISPLAY); without one only the service runs.
# The app's "Quit" leaves the service running; Ctrl-C stops both.
set -euo pipefail
build=build
mode=both
for arg in "$@"; do
  case "$arg" in
    --service-only) mode=service ;;
    --app-only) mode=app ;;
    -*) echo "usage: $0 [BUILD] [--service-only | --app-only]" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done
filter="$build/filter/extension/VelmoraFilter"
app="$build/app/shell/VelmoraVPNFirewall"

if [ "$(id -u)" -ne 0 ]; then
  export VELMORA_DATA_DIR=${VELMORA_DATA_DIR:-$PWD/$build/run/data}
  export VELMORA_RUNTIME_DIR=${VELMORA_RUNTIME_DIR:-$PWD/$build/run/runtime}
  mkdir -p "$(dirname "$VELMORA_DATA_DIR")" "$VELMORA_RUNTIME_DIR"
fi

need() {
  if [ ! -x "$1" ]; then
    echo "Nothing to run: $1 was not built." >&2
    exit 1
  fi
}

if [ "$mode" = app ]; then
  need "$app"
  exec "$app"
fi

need "$filter"
if [ "$(id -u)" -ne 0 ]; then
  echo "Data in $VELMORA_DATA_DIR, control socket in $VELMORA_RUNTIME_DIR."
  echo "Try: VELMORA_RUNTIME_DIR=$VELMORA_RUNTIME_DIR $build/tools/fwctl snapshot"
fi
if [ "$mode" = service ]; then
  exec "$filter" --foreground
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop session (DISPLAY is not set): starting the filtering service only."
  exec "$filter" --foreground
fi
need "$app"

"$filter" --foreground &
service=$!
trap 'kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
"$app" || true
if kill -0 "$service" 2>/dev/null; then
  echo "The app has quit; the filtering service keeps running. Ctrl-C stops it."
  wait "$service"
fi
