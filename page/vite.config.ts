import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const product = JSON.parse(readFileSync(fileURLToPath(new URL("../config/product.json", import.meta.url)), "utf8"));

// The page is carried inside the host and served from the host's own origin (tolvane://localhost/),
// so it is built as plain files with paths from that origin's root. The project's domain may be set at
// build time like the host's: CMake hands its TOLVANE_DOMAIN down in the environment.
export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  plugins: [svelte()],
  resolve: {
    alias: {
      $config: fileURLToPath(new URL("../config/product.json", import.meta.url)),
      $plinth: fileURLToPath(new URL("../plinth/page", import.meta.url)),
    },
  },
  define: {
    __TOLVANE_DOMAIN__: JSON.stringify(process.env.TOLVANE_DOMAIN || product.domain),
  },
  build: {
    outDir: process.env.TOLVANE_PAGE_OUT || fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    target: "safari16",
    // The host embeds every file; a single entry keeps the first load short.
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
});
