#!/usr/bin/env bash
# Prints the object-storage benchmarks' figures (needs build/cloud/selvane-cloud,
# build/native/selvane-bridge-host and PostgreSQL through scripts/cloud-env.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -x build/cloud/selvane-cloud && -x build/native/selvane-bridge-host ]] || ./scripts/build.sh
source scripts/cloud-env.sh
npx vitest run --config bench/storage/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|^  |failed|Error'
