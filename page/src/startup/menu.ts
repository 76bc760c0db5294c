// The menu bar's and tray's items that the host hands to the page as the "menu" event.
import { push } from "svelte-spa-router";
import { DIALOG_ENTRIES, dialogBar } from "../components/dialogBar.svelte";
import { config } from "../config";
import { listen } from "../host/events";
import { invoke } from "../host/invoke";
import { transfers } from "../stores/transfers.svelte";

const ROUTES: Record<string, string> = { home: "/", connection: "/connection", settings: "/settings", about: "/about" };

export function answerMenu(): void {
  listen("menu", (name) => {
    if (name === "help") {
      invoke("process_open", { target: config.help }).catch(() => {});
    } else if (name === "open") {
      void push("/");
      // The status line tells what the box answered; the torrents chosen go to the confirmation bar.
      void dialogBar.run(DIALOG_ENTRIES[0], "File, Open\u2026").then((paths) => transfers.offerTexts(paths));
    } else if (name in ROUTES) {
      void push(ROUTES[name]);
    }
  });
}
