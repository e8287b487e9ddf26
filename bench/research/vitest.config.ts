import { defineConfig } from 'vitest/config';

// Research benchmarks: the BibTeX text, the content writer and file staging
// through selvane-bridge-host. They print figures and assert nothing; run
// with bench/research/run.sh.
export default defineConfig({
  test: {
    include: ['bench/research/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 600000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
