import { defineConfig } from 'vitest/config';

// Vault benchmarks through selvane-bridge-host. They print figures and assert
// nothing; run with bench/vault/run.sh.
export default defineConfig({
  test: {
    include: ['bench/vault/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 600000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
