#!/usr/bin/env bash
# Prints the CPT look-up figures (pure TypeScript; needs only npm packages).
set -euo pipefail
cd "$(dirname "$0")/../.."
npx vitest run --config bench/cpt/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|^  |failed|Error'
