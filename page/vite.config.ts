import { defineConfig, type Plugin } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const product = JSON.parse(readFileSync(fileURLToPath(new URL("../config/product.json", import.meta.url)), "utf8"));

// The About page names the page's own stack with the versions it was built with.
function installedVersion(name: string): string {
  const file = fileURLToPath(new URL(`../node_modules/${name}/package.json`, import.meta.url));
  return JSON.parse(readFileSync(file, "utf8")).version;
}
const buildVersions = {
  vite: installedVersion("vite"),
  svelte: installedVersion("svelte"),
  normalize: installedVersion("modern-normalize"),
};

// The page is carried inside the host and served from the host's own origin (tolvane://localhost/),
// so it is built as plain files with paths from that origin's root. The project's domain may be set at
// build time like the host's: CMake hands its TOLVANE_DOMAIN down in the environment.
// The carried fonts travel with their licences, beside the fonts themselves.
const FONT_LICENCES = {
  "Inter.txt": "@fontsource-variable/inter/LICENSE",
  "IBM-Plex-Mono.txt": "@fontsource/ibm-plex-mono/LICENSE",
  "Jura.txt": "@fontsource-variable/jura/LICENSE",
};
function fontLicences(): Plugin {
  return {
    name: "font-licences",
    generateBundle() {
      for (const [name, from] of Object.entries(FONT_LICENCES)) {
        const source = readFileSync(fileURLToPath(new URL(`../node_modules/${from}`, import.meta.url)), "utf8");
        this.emitFile({ type: "asset", fileName: `licences/${name}`, source });
      }
    },
  };
}

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  plugins: [svelte(), fontLicences()],
  resolve: {
    alias: {
      $config: fileURLToPath(new URL("../config/product.json", import.meta.url)),
      $plinth: fileURLToPath(new URL("../plinth/page", import.meta.url)),
    },
  },
  define: {
    __TOLVANE_DOMAIN__: JSON.stringify(process.env.TOLVANE_DOMAIN || product.domain),
    __TOLVANE_BUILD_VERSIONS__: JSON.stringify(buildVersions),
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
