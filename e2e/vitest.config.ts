import { defineConfig } from 'vitest/config';

// End-to-end tests: the real desktop window under Xvfb (scripts/test.sh runs
// them inside xvfb-run), driven through WebKitWebDriver, and the built page in
// headless Chromium (e2e/browser). One file at a time: each test starts its
// own app, and the screen is shared.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.test.ts', 'e2e/**/*.browser.test.ts'],
    environment: 'node',
    testTimeout: 90000,
    hookTimeout: 90000,
    fileParallelism: false,
    pool: 'forks',
  },
});
