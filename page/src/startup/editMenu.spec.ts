import { expect, it } from "vitest";
import { wantedEditItems } from "./editMenu";

it.each([
  [false, false, []],
  [false, true, ["Copy"]],
  [true, false, ["Undo", "Redo", "Paste", "Select All"]],
  [true, true, ["Undo", "Redo", "Cut", "Copy", "Paste", "Select All"]],
])("editable %s, selected %s enables %j", (editable, selected, items) => {
  const wanted = wantedEditItems(editable, selected);
  expect(Object.keys(wanted).filter((item) => wanted[item as keyof typeof wanted])).toEqual(items);
});
