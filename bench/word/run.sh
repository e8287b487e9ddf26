#!/usr/bin/env bash
# Prints the Word viewer's figures in the real window: pagination of a
# 110-page DOCX, find keystrokes over it, and a page of 200 marks. Needs the
# test build (the host page that mounts the viewer alone); makes it first.
set -euo pipefail
cd "$(dirname "$0")/../.."
SELVANE_TEST_HOSTS=1 ./scripts/build.sh >/dev/null
run=(npx vitest run --config bench/vitest.config.ts bench/word/word.bench.ts)
if [[ -z ${DISPLAY:-} ]]; then run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"); fi
"${run[@]}" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' | grep -E '\[bench\]|FAIL|Error'
