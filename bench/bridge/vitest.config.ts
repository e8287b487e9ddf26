import { defineConfig } from 'vitest/config';

// Benchmarks of the native families through selvane-bridge-host. They print
// figures and assert nothing; run with bench/bridge/run.sh.
export default defineConfig({
  test: {
    include: ['bench/bridge/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 300000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
