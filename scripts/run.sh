#!/usr/bin/env bash
# Sets up, builds and runs the desktop application.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
./scripts/install-desktop-entry.sh 2>/dev/null || true

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "Selvane needs a display: none is set (DISPLAY/WAYLAND_DISPLAY). To run it without one: xvfb-run -a ./scripts/run.sh"
  exit 1
fi
exec ./build/native/selvane "$@"
