import { defineConfig } from 'vitest/config';

// Template export and import figures through selvane-bridge-host. They print
// figures and assert nothing; run with bench/templates/run.sh.
export default defineConfig({
  test: {
    include: ['bench/templates/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 1800000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
