import { defineConfig } from 'vitest/config';

// Repository benchmarks through selvane-bridge-host. They print figures and
// assert nothing; run with bench/repos/run.sh.
export default defineConfig({
  test: {
    include: ['bench/repos/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 900000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
