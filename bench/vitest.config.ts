import { defineConfig } from 'vitest/config';

// Benchmarks and the bounded load test of the cloud backend: they print figures
// and are run on demand (scripts/bench-cloud.sh), never as part of the test layers.
export default defineConfig({
  test: {
    include: ['bench/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 300000,
    hookTimeout: 120000,
    pool: 'forks',
  },
});
