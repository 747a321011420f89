#!/usr/bin/env bash
# Starts the filtering service from a build tree, in the foreground.
# As root it uses the system's places and filters the machine's traffic through netfilter.
# Without root it keeps its data and its control socket under the build tree and sees no
# traffic of the machine (the in-memory flow source), so that the app and fwctl can talk to it.
set -euo pipefail
build=${1:-build}
filter="$build/filter/extension/VelmoraFilter"
if [ ! -x "$filter" ]; then
  echo "Nothing to run: $filter was not built." >&2
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
  export VELMORA_DATA_DIR=${VELMORA_DATA_DIR:-$PWD/$build/run/data}
  export VELMORA_RUNTIME_DIR=${VELMORA_RUNTIME_DIR:-$PWD/$build/run/runtime}
  mkdir -p "$(dirname "$VELMORA_DATA_DIR")" "$VELMORA_RUNTIME_DIR"
  echo "Data in $VELMORA_DATA_DIR, control socket in $VELMORA_RUNTIME_DIR."
  echo "Try: VELMORA_RUNTIME_DIR=$VELMORA_RUNTIME_DIR $build/tools/fwctl snapshot"
fi
exec "$filter" --foreground
