// The section the log box gets after the check's report: the verdict, each deeper probe with its time
// and what it found, every answer taken apart, and the note on why filtering matters.
import { say_size } from "$plinth/index";
import type { Binding, Hairpin, NatPmp, Upnp } from "../../host/net";
import { filtering_text, read_filtering, read_hairpin } from "./behavior";
import type { Check } from "./check";
import type { Result } from "./probes";
import { natpmp_answer, upnp_answer } from "./router";
import { attribute_lines, grouped } from "./report";
import { endpoint_text } from "./rows";
import { verdict } from "./verdict";

export const filtering_note =
  "Filtering decides whether peers can reach you without a port mapping: what the NAT or firewall lets in unasked is all a peer gets, unless a port is mapped on the router.";

const test_names = ["plain", "from the other address and port", "from the other port"];

function binding_lines(name: string, binding: Binding): string[] {
  const lines = ["  " + name + ": to " + (binding.to || binding.server) + ", sent " + binding.sends + (binding.sends === 1 ? " time" : " times") + ", " + (binding.error === "" ? "mapped " + endpoint_text(binding.address, binding.port) : binding.error)];
  if (binding.answer !== "") {
    lines.push("    answer from " + binding.from + ": " + grouped(binding.answer));
    lines.push(...attribute_lines(binding.answer).map((line) => "  " + line));
  }
  return lines;
}

function upnp_lines(upnp: Upnp): string[] {
  const lines = upnp.devices.map((device) => "  search answered: " + device.st + " at " + device.location);
  if (upnp.location !== "") lines.push("  description " + upnp.location + ", " + say_size(upnp.description.length) + ": " + upnp.service + " at " + upnp.control);
  if (upnp.answer !== "") lines.push("  answer: " + upnp.answer.replace(/\s+/g, " ").trim());
  return lines;
}

function natpmp_lines(natpmp: NatPmp): string[] {
  const lines = ["  to " + natpmp.to + ", sent " + natpmp.sends + (natpmp.sends === 1 ? " time" : " times")];
  if (natpmp.answer !== "") lines.push("  answer from " + natpmp.from + ": " + grouped(natpmp.answer));
  return lines;
}

function hairpin_lines(hairpin: Hairpin): string[] {
  const lines = binding_lines("mapping from port " + hairpin.local, hairpin.binding);
  if (hairpin.to === "") return lines;
  const sent = "  another socket sent to " + hairpin.to + " " + hairpin.sends + (hairpin.sends === 1 ? " time" : " times") + "; ";
  if (hairpin.error !== "") lines.push(sent + hairpin.error);
  else lines.push(sent + (hairpin.arrived ? "it came back from " + hairpin.from + ": " + grouped(hairpin.answer) : "nothing came back"));
  return lines;
}

function text_of(result: Result, check: Check): string {
  switch (result.kind) {
    case "filtering":
      return filtering_text(read_filtering(result));
    case "hairpin":
      return read_hairpin(result, check.machine).text;
    case "upnp": {
      const answer = upnp_answer(result);
      return answer.address ?? answer.why;
    }
    case "natpmp": {
      const answer = natpmp_answer(result);
      return answer.address ?? answer.why;
    }
    default:
      return result.success ? String(result.value) : result.outcome;
  }
}

function details(result: Result): string[] {
  if (!result.success) return [];
  switch (result.kind) {
    case "filtering":
      return (result.value as { servers: Binding[] }).servers.flatMap((binding, i) => binding_lines(test_names[i] ?? "test", binding));
    case "hairpin":
      return hairpin_lines(result.value as Hairpin);
    case "upnp":
      return upnp_lines(result.value as Upnp);
    case "natpmp":
      return natpmp_lines(result.value as NatPmp);
    default:
      return [];
  }
}

export function nat_report(check: Check): string {
  const lines = ["Can peers reach me? " + verdict(check)];
  const width = Math.max(0, ...check.nat.map((result) => result.asked.length));
  for (const result of check.nat) {
    lines.push(result.asked.padEnd(width) + "  " + (result.milliseconds + " ms").padStart(7) + "  " + text_of(result, check));
    lines.push(...details(result));
  }
  lines.push(filtering_note);
  return lines.join("\n");
}
