// The product's configuration, from the same config/product.json the host is built from.
import product from "$config";

declare const __TOLVANE_DOMAIN__: string;

const domain: string = typeof __TOLVANE_DOMAIN__ === "string" ? __TOLVANE_DOMAIN__ : product.domain;

function resolve(text: string): string {
  return text.replaceAll("{domain}", domain);
}

export const config = {
  name: product.name,
  version: product.version,
  description: product.description,
  identifier: product.identifier,
  domain,
  website: resolve(product.servers.website),
  help: resolve(product.servers.help),
  reflectors: { ip4: resolve(product.servers.reflectors.ip4), ip6: resolve(product.servers.reflectors.ip6) },
  update: {
    download: resolve(product.servers.update.download),
    sidecar: resolve(product.servers.update.sidecar),
  },
  stun: product.servers.stun.map((server: { host: string; port: number }) => ({ ...server, host: resolve(server.host) })),
} as const;
