#!/usr/bin/env bash
# Prints the global search's figures (needs build/native/selvane-bridge-host).
# SEARCH_BENCH_PROCEDURES sets the library's size (default 1,000, which takes
# several minutes to write).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -x "${SELVANE_BRIDGE_HOST:-build/native/selvane-bridge-host}" ]] || ./scripts/build.sh
npx vitest run --config bench/search/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|^  |failed|Error'
