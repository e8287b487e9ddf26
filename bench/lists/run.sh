#!/usr/bin/env bash
# Prints the long lists' figures in Chromium: a search keystroke in the
# procedure tree (1,000 procedures) and in the surgeon list (200 surgeons), a
# drop renumbering 200 procedures and addProcedure until the tree shows them,
# and the evidence home opening every group (1,000 cards).
# Needs a build made with SELVANE_TEST_HOSTS=1 (dist/test-host.html).
set -euo pipefail
cd "$(dirname "$0")/../.."
npx vitest run --config bench/lists/vitest.config.ts --reporter=dot --silent=false 2>&1 | grep -E '\[bench\]|^  |failed|Error'
