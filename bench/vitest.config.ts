import { defineConfig } from 'vitest/config';

// Benchmarks: scripts that print figures (run with `npm run bench`). They
// assert nothing about speed.
export default defineConfig({
  test: {
    include: ['bench/**/*.perf.ts'],
    environment: 'node',
    testTimeout: 600000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
