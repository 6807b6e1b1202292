import { defineConfig } from "vitest/config";

// Unit tests of the page logic: plain functions and the socket client, no browser.
export default defineConfig({
  test: {
    include: ["tests/unit/**/*.test.ts"],
    environment: "node",
  },
});
