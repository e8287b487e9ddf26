import { defineConfig } from 'vitest/config';

// Store benchmarks through selvane-bridge-host. They print figures and
// assert nothing; run with bench/store/run.sh.
export default defineConfig({
  test: {
    include: ['bench/store/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 1800000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
