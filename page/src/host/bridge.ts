// The door the host puts into the page before it loads (host/shell/bridge.js).
export type Bridge = {
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(name: string, handler: (event: { event: string; payload: unknown }) => void): () => void;
  emit(name: string, payload: unknown): void;
};

declare global {
  interface Window {
    __tolvane__?: Bridge;
  }
}

export function bridge(): Bridge {
  const found = globalThis.window?.__tolvane__;
  if (!found) throw new Error("the host's bridge is missing: the page runs outside tolvane");
  return found;
}
