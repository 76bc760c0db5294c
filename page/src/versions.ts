// The versions of the page's own tools, fixed in when the page was built.
declare const __TOLVANE_BUILD_VERSIONS__: { vite: string; svelte: string; normalize: string } | undefined;

export const buildVersions =
  typeof __TOLVANE_BUILD_VERSIONS__ === "object" && __TOLVANE_BUILD_VERSIONS__ !== undefined
    ? __TOLVANE_BUILD_VERSIONS__
    : { vite: "", svelte: "", normalize: "" };
