import { defineConfig } from 'vitest/config';

// CPT look-up benchmarks: pure TypeScript, no native parts. They print figures
// and assert nothing; run with bench/cpt/run.sh.
export default defineConfig({
  test: {
    include: ['bench/cpt/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 600000,
    pool: 'forks',
  },
});
