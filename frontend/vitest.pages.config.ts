import { defineConfig } from "vitest/config";

// Browser tests: Debian's Chromium against the real service. One file at a time, since each
// starts its own service and browser and two cores are shared with the C++ suites.
export default defineConfig({
  // An address, not the name "localhost": a minimal machine may have no /etc/hosts to resolve it.
  server: { host: "127.0.0.1" },
  test: {
    include: ["tests/pages/**/*.test.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 90_000,
    hookTimeout: 120_000,
  },
});
