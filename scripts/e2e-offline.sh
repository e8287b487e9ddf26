#!/usr/bin/env bash
# Runs a command in a network namespace of its own: loopback plus a default
# route into a local veth pair, so a test can take "the network" away from the window (delete
# the route) without touching the machine's. Needs root (unshare -n).
#   scripts/e2e-offline.sh xvfb-run -a -s "-screen 0 1920x1080x24" npx vitest run --config e2e/vitest.config.ts e2e/desktop/program.e2e.test.ts
set -euo pipefail
exec unshare -n bash -c '
  ip link set lo up
  ip link add slv0 type veth peer name slv1
  ip link set slv0 up
  ip link set slv1 up
  ip addr add 10.203.0.1/24 dev slv0
  ip route add default dev slv0
  export SELVANE_E2E_OWN_NETWORK=1
  exec "$@"' bash "$@"
