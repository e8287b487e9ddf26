#!/usr/bin/env bash
# Builds, then prints the benchmark figures (start-up, round trip, size).
# Runs under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
run=(npx vitest run --config bench/vitest.config.ts .bench.ts)
if [[ -z ${DISPLAY:-} ]]; then run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"); fi
"${run[@]}" 2>&1 | grep -E '^\[bench\]|FAIL|Error' || true
[[ -x build/bench/native_roundtrip_bench ]] && build/bench/native_roundtrip_bench
exit 0
