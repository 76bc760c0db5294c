// The places of an installed copy for one user, for unit tests: the host's answer to paths_status.
import type { Paths } from "./paths";

export function examplePaths(fields: Partial<Paths> = {}): Paths {
  return {
    mode: "installed",
    location: "/opt/tolvane",
    executable: "/opt/tolvane/tolvane",
    installer: "/opt/tolvane",
    home: "/home/ana",
    data: "/home/ana/.local/share/example.tolvane.tolvane",
    settings: "/home/ana/.local/share/example.tolvane.tolvane/tolvane.toml",
    state: "/home/ana/.local/share/example.tolvane.tolvane/state",
    ...fields,
  };
}
