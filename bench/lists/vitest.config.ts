import { defineConfig } from 'vitest/config';

// The long lists in headless Chromium (the test build's host page): the
// procedure tree, the sidebar's surgeon list and the evidence library home.
// They print figures and assert nothing; run with bench/lists/run.sh.
export default defineConfig({
  test: {
    include: ['bench/lists/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 600000,
    hookTimeout: 120000,
    pool: 'forks',
  },
});
