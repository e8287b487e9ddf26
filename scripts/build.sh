#!/usr/bin/env bash
# Builds the web app into dist/ and then the native programs into build/
# (the desktop shell embeds dist/). Fast when nothing changed.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "[build] web app"
npx vite build --logLevel warn

echo "[build] native"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${SELVANE_CMAKE_ARGS:-} >/dev/null
fi
cmake --build build --parallel "$(nproc)"
