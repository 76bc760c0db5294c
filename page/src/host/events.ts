// Events from the host: the application event "menu" and the window's close request, moves, resizes
// and focus changes. listen() answers the function that stops listening.
import { bridge } from "./bridge";
import type { Position, Size } from "./shell";

export type HostEvents = {
  menu: string;
  "window:close-requested": null;
  "window:moved": Position;
  "window:resized": Size;
  "window:focus": boolean;
};

export function listen<K extends keyof HostEvents>(name: K, handler: (payload: HostEvents[K]) => void): () => void {
  return bridge().listen(name, (event) => handler(event.payload as HostEvents[K]));
}
