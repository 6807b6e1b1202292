import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

// One HTML entry per page; the service serves frontend/out as the site, so /kiosk is
// kiosk/index.html. Everything is bundled: the screens work in a studio without internet.
const root = fileURLToPath(new URL(".", import.meta.url));
const pages = ["index", "remote/index", "kiosk/index", "cinema/index", "radio/index"];

export default defineConfig({
  base: "/",
  build: {
    outDir: "out",
    emptyOutDir: true,
    target: "es2020",
    assetsInlineLimit: 0,
    rollupOptions: {
      input: Object.fromEntries(pages.map((p) => [p.replace("/index", "") || "admin", resolve(root, `${p}.html`)])),
    },
  },
});
