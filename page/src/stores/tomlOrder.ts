// The order in which a TOML text first names its top-level names and the keys of each: the reader
// answers plain objects, and those list integer-like keys ("10", "2") before all others, in number
// order, whatever the file's order was. This reads the same text as a syntax tree, which keeps it.
import { parseTOML, type AST } from "toml-eslint-parser";

export type NameOrder = { names: string[]; keys: Map<string, string[]> };

type Path = readonly (string | number)[];

export function nameOrder(text: string): NameOrder {
  const order: NameOrder = { names: [], keys: new Map() };
  let program: AST.TOMLProgram;
  try {
    program = parseTOML(text, { tomlVersion: "1.1" });
  } catch {
    return order;
  }
  for (const node of program.body[0].body) {
    if (node.type === "TOMLTable") {
      note(order, node.resolvedKey);
      for (const pair of node.body) noteKeyValue(order, pair, node.resolvedKey);
    } else {
      noteKeyValue(order, node, []);
    }
  }
  return order;
}

// `present` in the order the text gave, then anything the text did not name (should the two readers
// ever differ) as the object lists it.
export function inTextOrder(present: string[], given: readonly string[]): string[] {
  const named = given.filter((name) => present.includes(name));
  return [...named, ...present.filter((name) => !named.includes(name))];
}

function note(order: NameOrder, path: Path): void {
  if (path.length === 0) return;
  const name = String(path[0]);
  if (!order.names.includes(name)) order.names.push(name);
  // A number there is an element of an array of tables, whose keys are not a table's.
  if (path.length < 2 || typeof path[1] !== "string") return;
  const keys = order.keys.get(name);
  if (!keys) order.keys.set(name, [path[1]]);
  else if (!keys.includes(path[1])) keys.push(path[1]);
}

// Only the first two levels matter, so an inline table is entered only while it can add to them.
function noteKeyValue(order: NameOrder, pair: AST.TOMLKeyValue, prefix: Path): void {
  const path = [...prefix, ...pair.key.keys.map((key) => (key.type === "TOMLBare" ? key.name : key.value))];
  note(order, path);
  if (pair.value.type === "TOMLInlineTable" && path.length < 2) {
    for (const inner of pair.value.body) noteKeyValue(order, inner, path);
  }
}
