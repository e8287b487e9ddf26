#!/usr/bin/env bash
# Sets up, builds and runs the desktop application (arguments go to selvane,
# e.g. --dev to load the web dev server on port 5173).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "Selvane needs a display and none is set (DISPLAY/WAYLAND_DISPLAY); to run it without one: xvfb-run -a ./scripts/run.sh"
  exit 1
fi
./scripts/setup.sh
./scripts/build.sh
./scripts/install-desktop-entry.sh || echo "[run] the desktop entry was not installed; selvane:// links will not open the app"
exec ./build/native/selvane "$@"
