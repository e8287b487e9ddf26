import { defineConfig } from 'vitest/config';

// Unit and integration tests of the web app and the cloud. End-to-end tests
// have their own configuration (e2e/vitest.config.ts).
export default defineConfig({
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx', 'cloud/tests/**/*.test.ts'],
    environment: 'node',
    testTimeout: 20000,
    hookTimeout: 60000,
    pool: 'forks',
    passWithNoTests: true,
  },
});
