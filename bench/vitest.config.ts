import { defineConfig } from 'vitest/config';

// Benchmarks print figures; they assert nothing and are not part of the tests.
// Run with scripts/bench.sh (under Xvfb when there is no display); the cloud
// backend's benchmarks and load test with scripts/bench-cloud.sh.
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
