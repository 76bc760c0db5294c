// The registry values that make this program the opener of its four kinds on Windows, for the
// current user only. Every value is written through the host's registry commands, which report
// whether anything changed.
import type { Kind } from "./associations";

export type Given = "yes" | "no" | "ask" | "own" | null;

type Registered = { programId: string; name: string; own: boolean };

export const registered: Record<Kind, Registered> = {
  ".torrent": { programId: "tolvane.torrent", name: "Torrent File", own: false },
  ".tolvane": { programId: "tolvane.tolvane", name: "tolvane File", own: true },
  magnet: { programId: "tolvane.url.magnet", name: "URL:Magnet Link", own: false },
  tolvane: { programId: "tolvane.url.tolvane", name: "URL:tolvane Link", own: true },
};

export type Values = {
  product: string;
  description: string;
  command: string;
  programIcon: string;
  fileIcon: string;
  appKey: string;
  capabilitiesKey: string;
};

export type Write = { key: string; name: string; value: string };

export function values_for(executable: string, location: string, product: string, description: string, hasTorrentIcon: boolean): Values {
  const programIcon = `${executable},0`;
  return {
    product,
    description,
    command: `"${executable}" "%1"`,
    programIcon,
    fileIcon: hasTorrentIcon ? `${location}\\torrent.ico,0` : programIcon,
    appKey: `Software\\Classes\\Applications\\${executable.slice(executable.lastIndexOf("\\") + 1)}`,
    capabilitiesKey: `Software\\${product}\\Capabilities`,
  };
}

export function is_claimed(kind: Kind, given: Given): boolean {
  return given === "yes" || (given === "own" && registered[kind].own);
}

export function is_file(kind: Kind): boolean {
  return kind.startsWith(".");
}

// The values of one kind, in the order they are written.
export function kind_writes(kind: Kind, given: Given, values: Values): Write[] {
  const { programId, name } = registered[kind];
  const classes = "Software\\Classes\\";
  if (is_file(kind)) {
    const key = classes + programId;
    const writes: Write[] = [
      { key, name: "", value: name },
      { key: `${key}\\DefaultIcon`, name: "", value: values.fileIcon },
      { key: `${key}\\shell\\open\\command`, name: "", value: values.command },
      { key: `${classes}${kind}\\OpenWithProgids`, name: programId, value: "" },
      { key: `${values.appKey}\\SupportedTypes`, name: kind, value: "" },
      { key: `${values.capabilitiesKey}\\FileAssociations`, name: kind, value: programId },
    ];
    if (is_claimed(kind, given)) writes.push({ key: classes + kind, name: "", value: programId });
    return writes;
  }
  const keys = [classes + programId, ...(is_claimed(kind, given) ? [classes + kind] : [])];
  return [
    ...keys.flatMap((key) => [
      { key, name: "", value: name },
      { key, name: "URL Protocol", value: "" },
      { key: `${key}\\DefaultIcon`, name: "", value: values.programIcon },
      { key: `${key}\\shell\\open\\command`, name: "", value: values.command },
    ]),
    { key: `${values.capabilitiesKey}\\URLAssociations`, name: kind, value: programId },
  ];
}

// The values written once, after the kinds.
export function program_writes(values: Values): Write[] {
  return [
    { key: values.appKey, name: "FriendlyAppName", value: values.product },
    { key: `${values.appKey}\\shell\\open\\command`, name: "", value: values.command },
    { key: values.capabilitiesKey, name: "ApplicationName", value: values.product },
    { key: values.capabilitiesKey, name: "ApplicationDescription", value: values.description },
    { key: "Software\\RegisteredApplications", name: values.product, value: values.capabilitiesKey },
  ];
}
