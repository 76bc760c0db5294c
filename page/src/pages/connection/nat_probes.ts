// The probes that look deeper than the page's fourteen: how the NAT filters and whether it hairpins,
// over each family, against the project's own STUN server (the one that offers a second address), and
// what the router itself says of its outside address by UPnP and by NAT-PMP. They only ask; none of
// them makes a mapping.
import { empty_facts, read_gateways } from "./tools";
import { limit_seconds, read_tool, tools_by_platform, type Invoke, type Platform, type Probe, type Services } from "./probes";

function succeed<T>(value: T) {
  return { success: true as const, value };
}

/** The IPv4 gateway the platform's route tool names, or null. */
export async function ipv4_gateway(invoke: Invoke, platform: Platform): Promise<string | null> {
  const tool = tools_by_platform[platform].find((t) => t.tool === "gateway4");
  if (!tool) return null;
  const outcome = read_tool(await invoke("process_output", { program: tool.program, args: tool.args }));
  if (!outcome.success) return null;
  const facts = empty_facts();
  read_gateways(String(outcome.value), facts);
  return [...facts.gateways.values()].flat().find((gateway) => !gateway.includes(":")) ?? null;
}

export const no_gateway = "no IPv4 gateway to ask";

/** In the report's order: filtering and hairpinning for IPv4, the same for IPv6, then UPnP and NAT-PMP.
 * The STUN probes send from a port of the system's choosing: unlike the mapping, nothing here depends on
 * which port it is. */
export function make_nat_probes(invoke: Invoke, platform: Platform, services: Services): Probe[] {
  const probes: Probe[] = [];
  const [server] = services.stun;
  for (const family of [4, 6] as const) {
    probes.push({
      kind: "filtering",
      asked: "IPv" + family + " filtering, STUN " + server,
      family,
      ask: () => invoke("net_stun_filtering", { server, family, port: 0, seconds: limit_seconds }),
      read: succeed,
    });
    probes.push({
      kind: "hairpin",
      asked: "IPv" + family + " hairpinning, STUN " + server,
      family,
      ask: () => invoke("net_stun_hairpin", { server, family, port: 0, seconds: limit_seconds }),
      read: succeed,
    });
  }
  probes.push({
    kind: "upnp",
    asked: "UPnP search and GetExternalIPAddress",
    ask: () => invoke("net_upnp", { seconds: limit_seconds }),
    read: succeed,
  });
  probes.push({
    kind: "natpmp",
    asked: "NAT-PMP external address from the gateway",
    ask: async () => {
      const gateway = await ipv4_gateway(invoke, platform);
      if (gateway === null) throw no_gateway;
      return invoke("net_natpmp", { gateway, seconds: limit_seconds });
    },
    read: succeed,
  });
  return probes;
}
