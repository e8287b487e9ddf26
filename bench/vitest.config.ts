import { defineConfig } from 'vitest/config';

// Benchmarks print figures; they assert nothing and are not part of the tests.
// Run them on demand: scripts/bench.sh (under Xvfb when there is no display)
// and scripts/bench-cloud.sh (the cloud backend and its bounded load test).
export default defineConfig({
  test: {
    include: ['bench/**/*.bench.ts', 'bench/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 600000,
    hookTimeout: 120000,
    fileParallelism: false,
    pool: 'forks',
  },
});
