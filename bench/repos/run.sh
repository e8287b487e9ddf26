#!/usr/bin/env bash
# Prints the repository benchmarks' figures (needs build/native/selvane-bridge-host).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -x build/native/selvane-bridge-host ]] || ./scripts/build.sh
npx vitest run --config bench/repos/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|^  |failed|Error'
