import { defineConfig } from "vitest/config";

// Unit tests of the page logic: plain functions and the socket client, no browser.
export default defineConfig({
  // An address, not the name "localhost": a minimal machine may have no /etc/hosts to resolve it.
  server: { host: "127.0.0.1" },
  test: {
    include: ["tests/unit/**/*.test.ts"],
    environment: "node",
  },
});
