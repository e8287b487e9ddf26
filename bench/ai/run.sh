#!/usr/bin/env bash
# Prints the figures of the assistant's request building: the system prompt
# of a procedure with 200 steps, and the conversation as it is sent. Needs
# nothing built.
set -euo pipefail
cd "$(dirname "$0")/../.."
npx vitest run --config bench/ai/vitest.config.ts --reporter=dot --silent=false 2>&1 | sed 's/\x1b\[[0-9;]*m//g' | grep -E '\[bench\]|failed|Error'
