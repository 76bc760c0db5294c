import { afterEach, describe, expect, it, vi } from "vitest";
import { config } from "./config";

// The host's configuration as CMake wrote it for each build in this tree: the host and the page form
// the same names from config/product.json by code of their own, CMake's and config.ts.
const headers = import.meta.glob<string>("/build*/config/include/tolvane/config.hpp", { query: "?raw", import: "default", eager: true });
const builds = Object.entries(headers);
if (builds.length === 0) console.warn("config agreement check skipped: no build/config/include/tolvane/config.hpp (run scripts/build.sh first)");

function text(header: string, name: string): string {
  const found = header.match(new RegExp(`std::string_view ${name} = "([^"]*)";`));
  if (!found) throw new Error(`the header has no ${name}`);
  return found[1];
}

function hostPorts(header: string, name: string): { host: string; port: number }[] {
  const list = header.match(new RegExp(`${name} = \\{([^;]*)\\};`));
  if (!list) throw new Error(`the header has no ${name}`);
  return [...list[1].matchAll(/HostPort\{"([^"]*)", (\d+)\}/g)].map(([, host, port]) => ({ host, port: Number(port) }));
}

describe("config", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  // CI builds before it runs this; a bare checkout has no header to compare with.
  it.skipIf(builds.length === 0)("agrees with the host's, as CMake generated it in each build", async () => {
    for (const [path, header] of builds) {
      // The build hands CMake's domain, which may be set apart from product.json's, to the page too.
      vi.stubGlobal("__TOLVANE_DOMAIN__", text(header, "domain"));
      vi.resetModules();
      const page = (await import("./config")).config;
      expect(page, path).toEqual({
        name: text(header, "product_name"),
        version: text(header, "version"),
        description: text(header, "description"),
        identifier: text(header, "identifier"),
        domain: text(header, "domain"),
        website: text(header, "website"),
        help: text(header, "help"),
        reflectors: { ip4: text(header, "reflector_ip4"), ip6: text(header, "reflector_ip6") },
        update: { download: text(header, "update_download"), sidecar: text(header, "update_sidecar") },
        stun: hostPorts(header, "stun_servers"),
      });
    }
  });

  it("forms every server's name from the project's domain", () => {
    expect(config.website).toBe(`https://${config.domain}/`);
    expect(config.help).toBe(`https://docs.${config.domain}/help`);
    expect(config.stun[0]).toEqual({ host: `stun.${config.domain}`, port: 3478 });
    expect(JSON.stringify(config)).not.toContain("{domain}");
  });

  it("offers the Debian package at the site's root, with its sidecar beside it", () => {
    expect(config.update.download).toBe(`https://${config.domain}/tolvane_amd64.deb`);
    expect(config.update.sidecar).toBe(`${config.update.download}.json`);
  });
});
