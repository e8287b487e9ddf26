import { defineConfig } from 'vitest/config';

// Unit and integration tests of the web app and the cloud. End-to-end tests
// have their own configuration (e2e/vitest.config.ts).
export default defineConfig({
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx', 'cloud/tests/**/*.test.ts'],
    environment: 'node',
    // A time limit catches a hang, not slowness: the suite runs on busy machines,
    // where a file that starts PostgreSQL databases and servers can take far
    // longer than on a quiet one.
    testTimeout: 60000,
    hookTimeout: 120000,
    pool: 'forks',
    passWithNoTests: true,
  },
});
