import { describe, expect, it } from "vitest";
import { config } from "./config";
import product from "$config";

describe("config", () => {
  it("takes the product's name and version from the one configuration", () => {
    expect(config.name).toBe(product.name);
    expect(config.version).toBe(product.version);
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
