import { defineConfig } from 'vitest/config';

// The rich-text helpers on a 100 KB text, in a DOM (DOMPurify needs one).
// They print figures and assert nothing; run with bench/text/run.sh.
export default defineConfig({
  test: {
    include: ['bench/text/**/*.bench-run.ts'],
    environment: 'jsdom',
    testTimeout: 300000,
    pool: 'forks',
  },
});
