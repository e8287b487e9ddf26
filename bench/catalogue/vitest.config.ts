import { defineConfig } from 'vitest/config';

// Figures of the sidebar's procedure tree over a real vault (selvane-bridge-host)
// in a DOM. They print and assert nothing; run with bench/catalogue/run.sh.
export default defineConfig({
  test: {
    include: ['bench/catalogue/**/*.bench-run.tsx'],
    testTimeout: 600000,
    hookTimeout: 120000,
    pool: 'forks',
  },
});
