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
# The local cloud backend, unless the user points the app at another one.
if [[ -z ${SELVANE_CLOUD_URL:-} ]]; then
  if settings=$(./scripts/local-cloud.sh start); then
    SELVANE_CLOUD_URL=$(sed -n 's/^export SELVANE_CLOUD_URL=//p' <<<"$settings")
    SELVANE_CLOUD_ANON_KEY=$(sed -n 's/^export SELVANE_CLOUD_ANON_KEY=//p' <<<"$settings")
    # The site pages of that backend, unless the user names another site.
    SELVANE_SITE_URL=${SELVANE_SITE_URL:-$(sed -n 's/^export SELVANE_SITE_URL=//p' <<<"$settings")}
    export SELVANE_CLOUD_URL SELVANE_CLOUD_ANON_KEY SELVANE_SITE_URL
  else
    echo "[run] The local cloud backend could not start; Selvane runs offline (see the message above)."
  fi
fi
exec ./build/native/selvane "$@"
