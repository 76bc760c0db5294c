// The web view's own context menu (Reload, Inspect, Back…) means nothing in a desktop program; it
// stays only where it edits text.
const EDITABLE = "input, textarea, [contenteditable]";

export function suppressContextMenu(target: EventTarget = document): void {
  target.addEventListener("contextmenu", (event) => {
    const node = event.target;
    if (node instanceof Element && node.closest(EDITABLE)) return;
    event.preventDefault();
  });
}
