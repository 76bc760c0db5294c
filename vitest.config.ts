import { defineConfig } from "vitest/config";
import { svelte } from "@sveltejs/vite-plugin-svelte";

// A file beside this one (kept free of Node's own modules, which the page's type check does not know).
function here(path: string): string {
  return decodeURIComponent(new URL(path, import.meta.url).pathname);
}

// One Vitest run covers the page and the page form of plinth; specs sit beside the code.
export default defineConfig({
  plugins: [svelte()],
  // The same aliases as tsconfig.json and the page's build.
  resolve: {
    alias: {
      $config: here("./config/product.json"),
      $plinth: here("./plinth/page"),
    },
  },
  test: {
    include: ["page/src/**/*.spec.ts", "plinth/page/**/*.spec.ts"],
    environment: "node",
    passWithNoTests: true,
  },
});
