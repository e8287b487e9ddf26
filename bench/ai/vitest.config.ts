import { defineConfig } from 'vitest/config';

// The assistant's request-building benchmark. It prints figures and asserts
// only that the work happened; run with bench/ai/run.sh.
export default defineConfig({
  test: {
    include: ['bench/ai/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 300000,
    pool: 'forks',
  },
});
