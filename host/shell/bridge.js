// The page's door to the host, put into the app's own top frame before any of the page's scripts run
// (never into foreign pages or frames). Calls travel as POSTs to ipc://localhost/<command>; the host
// answers JSON, raw bytes, or an error status whose body is the one-line error text, which the call
// rejects with unchanged. Host events arrive through emit() and reach the listeners of their name.
(() => {
  "use strict";
  if (window.__tolvane__) return;

  const listeners = new Map();

  async function invoke(command, args) {
    const response = await fetch("ipc://localhost/" + encodeURIComponent(command), {
      method: "POST",
      // text/plain keeps the request simple: no preflight for the custom scheme.
      headers: { "Content-Type": "text/plain;charset=UTF-8" },
      body: JSON.stringify(args === undefined ? {} : args),
    });
    if (!response.ok) throw await response.text();
    const type = response.headers.get("Content-Type") || "";
    if (type.startsWith("application/octet-stream")) return response.arrayBuffer();
    return response.json();
  }

  function listen(name, handler) {
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = { handler };
    set.add(entry);
    return () => set.delete(entry);
  }

  function emit(name, payload) {
    const set = listeners.get(name);
    if (!set) return;
    for (const { handler } of [...set]) {
      try {
        handler({ event: name, payload });
      } catch (error) {
        console.error("listener of " + name + " failed:", error);
      }
    }
  }

  Object.defineProperty(window, "__tolvane__", {
    value: Object.freeze({ invoke, listen, emit }),
    writable: false,
    configurable: false,
  });
})();
