#!/usr/bin/env bash
# Prints the time and the rows sent of one publish into a program of 500
# procedures (needs build/native/selvane-bridge-host and build/cloud/selvane-cloud).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/cloud-env.sh >/dev/null
npx vitest run --config bench/programs/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|failed|Error'
