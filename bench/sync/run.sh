#!/usr/bin/env bash
# Prints the outbox figures: drain throughput of 10,000 queued changes and the
# time from enqueue to the row being visible in the cloud
# (needs build/native/selvane-bridge-host and build/cloud/selvane-cloud).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -x build/native/selvane-bridge-host ]] || ./scripts/build.sh
npx vitest run --config bench/sync/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|^  |failed|Error'
