// The host form and the page form must print the same texts. This runs the host's plinth_agree
// program (built by CMake beside the host library) over inputs generated here and compares its
// answers with the page form's, line by line.
import { describe, expect, it } from "vitest";
import { Data } from "./data";
import { has_tick, max_tick, say_tick } from "./time";

// The page's types leave Node out, so Node's modules are loaded by a name the type checker
// does not follow.
type SpawnSync = (
  command: string,
  args: string[],
  options: { input: string; encoding: "utf8"; maxBuffer: number },
) => { status: number | null; stdout: string; stderr: string; error?: Error };
const node = (name: string) => import(/* @vite-ignore */ name);
const { spawnSync } = (await node("node:child_process")) as { spawnSync: SpawnSync };
const { existsSync } = (await node("node:fs")) as { existsSync: (path: string) => boolean };
const { fileURLToPath } = (await node("node:url")) as { fileURLToPath: (url: URL) => string };

const program = fileURLToPath(new URL("../../build/plinth/host/plinth_agree", import.meta.url));
const built = existsSync(program);
if (!built) {
  console.warn(`plinth agreement check skipped: ${program} is not built (run scripts/build.sh first)`);
}

const tokens = [
  "YYYY", "MMMM", "Mmmm", "mmmm", "MMM", "Mmm", "mmm", "MM", "M", "DDDD", "Dddd", "dddd", "DDD", "Ddd",
  "ddd", "DD", "D", "hh12", "hh24", "h12", "h24", "mm", "ss", "ttt", "tt", "t", "AA", "aa", "A", "a",
];
// Pieces that are not tokens, or only partly: letters near tokens, punctuation, digits and
// characters of two, three and four bytes in UTF-8.
const others = [
  "Y", "YY", "h", "hh", "m", "s", "h2", "h1", "T", "Z", "x", "-", ":", ".", " ", "/", "0", "9", "%",
  "é", "ß", "Ω", "时", "—", "🕒", "\t", "\\", "\"",
];

function generator(seed: number) {
  let state = seed >>> 0;
  const next = () => (state = (Math.imul(state, 1664525) + 1013904223) >>> 0) / 2 ** 32;
  return {
    below: (n: number) => Math.floor(next() * n),
    tick: () => Math.floor((next() + next() / 2 ** 32) * (max_tick + 1)),
  };
}

function hex_of_text(text: string): string {
  return Array.from(new TextEncoder().encode(text), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

function text_of_hex(hex: string): string {
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return new TextDecoder().decode(bytes);
}

interface Case {
  input: string; // the line for the host program
  expected: string; // the page form's answer, written as the host program writes its own
  shown: string; // what a failure reports
}

function page_answer(run: () => string): string {
  try {
    return run();
  } catch (error) {
    return "error " + (error as Error).message;
  }
}

function tick_case(tick: number, template: string): Case {
  const said = page_answer(() => say_tick(tick, template));
  return {
    input: `tick ${tick} ${hex_of_text(template)}`,
    expected: said.startsWith("error ") ? said : hex_of_text(said),
    shown: `say_tick(${tick}, ${JSON.stringify(template)})`,
  };
}

function cases(): Case[] {
  const random = generator(20261022);
  const list: Case[] = [];
  const edges = [0, 1, 86399999, 86400000, 951782400000, 4107542400000, max_tick - 1, max_tick];
  const ticks = [...edges];
  for (let i = 0; i < 2000; i++) ticks.push(random.tick());

  for (const number of [...edges, max_tick + 1, 2 ** 48, Number.MAX_SAFE_INTEGER]) {
    list.push({ input: `has ${number}`, expected: String(has_tick(number)), shown: `has_tick(${number})` });
  }
  for (const past of [max_tick + 1, Number.MAX_SAFE_INTEGER]) {
    list.push(tick_case(past, "YYYY"));
    list.push({ input: `iso ${past}`, expected: page_answer(() => say_tick(past, "YYYY")), shown: `tick_to_iso(${past})` });
  }
  for (const tick of ticks) {
    list.push({
      input: `iso ${tick}`,
      expected: say_tick(tick, "YYYY-MM-DDThh24:mm:ss.tttZ"),
      shown: `tick_to_iso(${tick})`,
    });
    list.push(tick_case(tick, tokens.join(" ")));
    list.push(tick_case(tick, tokens[random.below(tokens.length)]));
    // Templates that mix tokens with other characters, run together so tokens meet at odd places.
    let template = "";
    for (let piece = random.below(12); piece > 0; piece--) {
      template += random.below(2) ? tokens[random.below(tokens.length)] : others[random.below(others.length)];
    }
    list.push(tick_case(tick, template));
  }
  for (let length = 0; length <= 64; length++) {
    const data = new Data({ random: length });
    list.push({ input: `base16 ${[...data.array].join(",")}`, expected: data.base16, shown: `base16 of ${length} bytes` });
  }
  return list;
}

describe.skipIf(!built)("host and page forms of plinth", () => {
  it("print the same texts for the same inputs", () => {
    const list = cases();
    const run = spawnSync(program, [], {
      input: list.map((c) => c.input).join("\n") + "\n",
      encoding: "utf8",
      maxBuffer: 64 * 1024 * 1024,
    });
    expect(run.error).toBeUndefined();
    expect(run.status, run.stderr).toBe(0);
    const answers = run.stdout.split("\n").slice(0, -1);
    expect(answers.length).toBe(list.length);

    const differences: string[] = [];
    list.forEach((c, index) => {
      if (answers[index] !== c.expected) {
        const readable = (answer: string) =>
          c.input.startsWith("tick ") && !answer.startsWith("error ") ? JSON.stringify(text_of_hex(answer)) : answer;
        differences.push(`${c.shown}: host ${readable(answers[index])}, page ${readable(c.expected)}`);
      }
    });
    expect(differences.slice(0, 20)).toEqual([]);
  });
});
