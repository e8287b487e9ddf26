import { defineConfig } from 'vitest/config';

// Video screen benchmarks: link recognition, the library home, the tab's
// search and a large browser pick, on selvane-bridge-host. They print
// figures and assert nothing; run with bench/videos/run.sh.
export default defineConfig({
  test: {
    include: ['bench/videos/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 600000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
