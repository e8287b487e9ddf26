import { defineConfig } from 'vitest/config';

// Outbox benchmarks against selvane-cloud over PostgreSQL, with the vault on
// selvane-bridge-host. They print figures and assert nothing; run with bench/sync/run.sh.
export default defineConfig({
  test: {
    include: ['bench/sync/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 900000,
    hookTimeout: 120000,
    pool: 'forks',
  },
});
