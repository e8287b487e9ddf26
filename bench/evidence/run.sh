#!/usr/bin/env bash
# Prints the evidence screens' figures (the notes write needs build/native/selvane-bridge-host, or SELVANE_BRIDGE_HOST).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -n "${SELVANE_BRIDGE_HOST:-}" || -x build/native/selvane-bridge-host ]] || ./scripts/build.sh
npx vitest run --config bench/evidence/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|^  |failed|Error'
