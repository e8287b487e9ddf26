import { defineConfig } from 'vitest/config';

// Benchmarks print figures; they assert nothing and are not part of the tests.
// Run with scripts/bench.sh (under Xvfb when there is no display).
export default defineConfig({
  test: {
    include: ['bench/**/*.bench.ts'],
    environment: 'node',
    testTimeout: 600000,
    hookTimeout: 120000,
    fileParallelism: false,
    pool: 'forks',
  },
});
