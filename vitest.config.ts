import { defineConfig } from "vitest/config";
import { svelte } from "@sveltejs/vite-plugin-svelte";

// One Vitest run covers the page and the page form of plinth; specs sit beside the code.
export default defineConfig({
  plugins: [svelte()],
  test: {
    include: ["page/src/**/*.spec.ts", "plinth/page/**/*.spec.ts"],
    environment: "node",
    passWithNoTests: true,
  },
});
