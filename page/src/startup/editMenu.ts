// Keeps the Edit menu's items enabled only where they can act: Undo, Redo, Paste and Select All in an
// editable element, Cut there with a selection, Copy wherever text is selected. Only changes reach the
// host.
import { invoke } from "../host/invoke";
import { logLine } from "../host/log";

const EDITABLE = "input:not([type=radio]):not([type=checkbox]), textarea, [contenteditable]";
const ITEMS = ["Undo", "Redo", "Cut", "Copy", "Paste", "Select All"] as const;
type Item = (typeof ITEMS)[number];

export function wantedEditItems(editable: boolean, selected: boolean): Record<Item, boolean> {
  return {
    Undo: editable,
    Redo: editable,
    Cut: editable && selected,
    Copy: selected,
    Paste: editable,
    "Select All": editable,
  };
}

export function followEditMenu(): void {
  const enabled: Record<Item, boolean> = { Undo: false, Redo: false, Cut: false, Copy: false, Paste: false, "Select All": false };
  const update = () => {
    const focused = document.activeElement;
    const editable = focused instanceof Element && focused.matches(EDITABLE);
    const selected = (document.getSelection()?.toString().length ?? 0) > 0;
    const wanted = wantedEditItems(editable, selected);
    for (const item of ITEMS) {
      if (wanted[item] === enabled[item]) continue;
      enabled[item] = wanted[item];
      invoke("menu_enable", { menu: "Edit", item, enabled: wanted[item] }).catch((error) =>
        logLine(`menu: ${item}, ${error}`),
      );
    }
  };
  document.addEventListener("focusin", update);
  document.addEventListener("focusout", update);
  document.addEventListener("selectionchange", update);
}
