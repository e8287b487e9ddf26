#!/usr/bin/env bash
# Prints the procedure-tree figures: a search keystroke over 1,000 procedures,
# a drop that renumbers 200, and adding a procedure until the tree shows it.
# Needs selvane-bridge-host (build/native, or SELVANE_BRIDGE_HOST).
set -euo pipefail
cd "$(dirname "$0")/../.."
npx vitest run --config bench/catalogue/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|^  |failed|Error'
