#!/usr/bin/env bash
# Sets up, builds and runs every test layer: native (ctest), web and cloud
# (Vitest), end to end (the real desktop window under Xvfb, and browser mode).
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh || exit 1
SELVANE_CMAKE_ARGS="${SELVANE_CMAKE_ARGS:--DSELVANE_WERROR=ON}" ./scripts/build.sh || exit 1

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
fi
exit $status
