import { defineConfig } from 'vitest/config';

// Publishing benchmark through selvane-bridge-host and a private
// selvane-cloud. It prints figures and asserts nothing; run with
// bench/programs/run.sh.
export default defineConfig({
  test: {
    include: ['bench/programs/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 1800000,
    hookTimeout: 120000,
    pool: 'forks',
  },
});
