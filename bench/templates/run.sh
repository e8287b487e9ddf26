#!/usr/bin/env bash
# Prints the template export/import figures (needs build/native/selvane-bridge-host).
# SELVANE_BENCH_FILE_KB sets the size of each of the 1,000 files (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -x "${SELVANE_BRIDGE_HOST:-build/native/selvane-bridge-host}" ]] || ./scripts/build.sh
npx vitest run --config bench/templates/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|^  |failed|Error'
