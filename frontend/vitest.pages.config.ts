import { defineConfig } from "vitest/config";

// Browser tests: Debian's Chromium against the real service. One file at a time, since each
// starts its own service and browser and two cores are shared with the C++ suites.
export default defineConfig({
  test: {
    include: ["tests/pages/**/*.test.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 90_000,
    hookTimeout: 120_000,
  },
});
