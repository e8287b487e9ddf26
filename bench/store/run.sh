#!/usr/bin/env bash
# Prints the store's start-up, load, switch and backfill figures on the
# 1,000-procedure bench library (needs build/native/selvane-bridge-host).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -x ${SELVANE_BRIDGE_HOST:-build/native/selvane-bridge-host} ]] || ./scripts/build.sh
npx vitest run --config bench/store/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|^  |failed|Error'
