#!/usr/bin/env bash
# Prints the figures of the rich-text helpers (sanitizeHtml, htmlToPlainText)
# on a 100 KB text. Needs nothing built.
set -euo pipefail
cd "$(dirname "$0")/../.."
npx vitest run --config bench/text/vitest.config.ts --reporter=dot --silent=false 2>&1 | sed 's/\x1b\[[0-9;]*m//g' | grep -E '\[bench\]|failed|Error'
