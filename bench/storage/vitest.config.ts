import { defineConfig } from 'vitest/config';

// Object-storage benchmarks against a private selvane-cloud and the bridge
// host. They print figures and assert nothing; run with bench/storage/run.sh.
export default defineConfig({
  test: {
    include: ['bench/storage/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 900000,
    hookTimeout: 120000,
    pool: 'forks',
  },
});
