#!/usr/bin/env bash
# Sets up, builds and runs every test layer: native (ctest), web and cloud
# (Vitest), end to end (the real desktop window under Xvfb, and browser mode).
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh || exit 1
# The test build carries the host page that mounts single components.
SELVANE_TEST_HOSTS=1 SELVANE_CMAKE_ARGS="${SELVANE_CMAKE_ARGS:--DSELVANE_WERROR=ON}" ./scripts/build.sh || exit 1

status=0
run_layer() {
  local name=$1; shift
  echo
  echo "==== $name ===="
  "$@" || { echo "[test] $name failed"; status=1; }
}

[[ -x scripts/cloud-env.sh ]] && source scripts/cloud-env.sh

run_layer "lint" npx eslint . --max-warnings=0
run_layer "typecheck" npx tsc -p tsconfig.json
run_layer "native (ctest)" xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j "$(nproc)"
run_layer "web and cloud (vitest)" npx vitest run
if [[ -f e2e/vitest.config.ts ]]; then
  run_layer "end to end" xvfb-run -a -s "-screen 0 1920x1080x24" npx vitest run --config e2e/vitest.config.ts
  # The offline cases take the network away from the window, so they run in a
  # network namespace of their own (root only); everywhere else they are skipped.
  if [[ $(id -u) -eq 0 ]]; then
    run_layer "end to end (offline, own network)" ./scripts/e2e-offline.sh xvfb-run -a -s "-screen 0 1920x1080x24" \
      npx vitest run --config e2e/vitest.config.ts e2e/desktop/program.e2e.test.ts -t "offline"
  fi
fi
exit $status
