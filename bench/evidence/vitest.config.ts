import { defineConfig } from 'vitest/config';

// Evidence screen benchmarks (in a DOM, and the notes write through
// selvane-bridge-host). They print figures and assert nothing; run with
// bench/evidence/run.sh.
export default defineConfig({
  test: {
    include: ['bench/evidence/**/*.bench-run.ts', 'bench/evidence/**/*.bench-run.tsx'],
    testTimeout: 600000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
