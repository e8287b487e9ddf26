import { defineConfig } from 'vitest/config';

// The global search's figures through selvane-bridge-host. They print figures
// and assert nothing; run with bench/search/run.sh.
export default defineConfig({
  test: {
    include: ['bench/search/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 1800000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
