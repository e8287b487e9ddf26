#!/usr/bin/env bash
# Prints the cloud backend's figures (load test, upsert/select rates, realtime latency) on loopback.
#   SELVANE_BENCH_SECONDS=30 SELVANE_BENCH_CLIENTS=50 scripts/bench-cloud.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cloud-env.sh
exec npx vitest run --config bench/vitest.config.ts --reporter=verbose cloud.bench-run
