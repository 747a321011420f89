#!/usr/bin/env bash
# Starts the system's main job from a build tree.
set -euo pipefail
build=${1:-build}
if [ -x "$build/filter/extension/VelmoraFilter" ]; then
  exec "$build/filter/extension/VelmoraFilter" --foreground
fi
echo "Nothing to run yet: the VelmoraFilter extension is not part of this build."
