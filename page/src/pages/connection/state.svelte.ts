// The one workbench of the page, made the first time the connection route is shown and kept for the
// life of the page, and its text handed to the stick file at most once a second.
import { config } from "../../config";
import { invoke, shell } from "../../host/invoke";
import { downloads_folder } from "../../host/paths";
import { platform } from "../../platform";
import { incoming } from "../../stores/incoming.svelte";
import type { Invoke } from "./probes";
import { StickTimer } from "./stick";
import { Workbench } from "./workbench.svelte";

export const workbench = new Workbench({
  invoke: invoke as Invoke,
  platform,
  product: config.name,
  services: {
    stun: config.stun.slice(0, 2).map((server) => server.host + ":" + server.port),
    reflectors: config.reflectors,
  },
  version: () => shell("plugin:app|version"),
  now: () => Date.now(),
  choose_file: async (name) =>
    invoke("dialog_save", { start: await downloads_folder(), name, kind: "JSON files", extensions: ["json"] }),
  session: {
    engine: incoming,
    choose_torrent: async () =>
      invoke("dialog_open", {
        folder: false,
        either: false,
        multiple: false,
        start: await downloads_folder(),
        kind: "Torrent files",
        extensions: ["torrent"],
      }),
  },
});

const stick = new StickTimer(
  () => workbench.text,
  (text) => void invoke("log_stick", { text }).catch(() => {}),
);

// Runs once now, as the module loads, and again whenever what the page text is made of changes; the
// text itself is built only when the timer hands it down.
$effect.root(() => {
  $effect(() => {
    void workbench.rows;
    void workbench.log;
    stick.changed();
  });
});
