#!/usr/bin/env bash
# Builds (with the test host page the window benchmarks mount), runs every
# benchmark, and prints their figures, then one table of the paths that have
# an aim: | path | aim | median | p95 | within aim |. A row is within its aim
# when its p95 is. Benchmarks print; they never fail.
# Runs under Xvfb when there is no display.
set -uo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} != --under-display ]]; then
  ./scripts/setup.sh || exit 1
  SELVANE_TEST_HOSTS=1 ./scripts/build.sh || exit 1
  [[ -z ${DISPLAY:-} ]] && exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --under-display
fi
[[ -x scripts/cloud-env.sh ]] && source scripts/cloud-env.sh >/dev/null

out=$(mktemp); trap 'rm -f "$out"' EXIT
strip() { sed -u 's/\x1b\[[0-9;]*m//g'; }
layer() {
  echo "---- $1"; shift
  "$@" 2>&1 | strip | tee -a "$out" | grep -E '^\s*\[bench\]|^  |FAIL|Error' || true
}

layer "window, jsdom and store benchmarks" npx vitest run --config bench/vitest.config.ts .bench.ts --reporter=dot --silent=false
for run in bench/*/run.sh; do
  # The Word viewer's benchmark is in the layer above.
  [[ $run == bench/word/run.sh ]] && continue
  layer "$(dirname "$run")" "$run"
done
[[ -x build/bench/native_roundtrip_bench ]] && layer "native dispatch" build/bench/native_roundtrip_bench
[[ -x build/bench/png_encode_bench ]] && layer "native PNG encoder" build/bench/png_encode_bench

echo
echo "| path | aim | median | p95 | within aim |"
echo "|---|---|---|---|---|"
grep -oE '\[bench\] \|.*\|$' "$out" | sed 's/^\[bench\] //'
# The paths every run must report; one that printed no row says so.
for path in "global search" "surgeon search" "tree search" "procedure list search" "videos tab search" "drop" \
  "view switch" "home to procedure" "Word page with 200 marks" "PDF find" "Word find" "flatten" "round trip"; do
  grep -qE "\[bench\] \| [^|]*${path}" "$out" || echo "| ${path} | – | not measured | – | no |"
done
exit 0
