// Two copies started at once on a clean data folder, ten times: one runs, the other hands its file
// over and leaves. scripts/prove.sh runs the same a hundred times.
import assert from "node:assert/strict";
import { it } from "node:test";
import { doubleLaunch } from "../stress/double-launch.mjs";

it("of two copies started at once one runs, and the other's file arrives in it, ten times over", { timeout: 600_000 }, async (t) => {
  const outcome = await doubleLaunch({ runs: 10, atOnce: 2 });
  t.diagnostic(
    `${outcome.runs} runs in ${outcome.seconds.toFixed(0)} s; the first copy ran ${outcome.firstWon} times, the second ${outcome.secondWon}; ${outcome.refused.length} done again after the display refused a copy`,
  );
  assert.equal(outcome.runs, 10);
  assert.deepEqual(
    outcome.failed.map((r) => `run ${r.number}: ${r.problems.join("; ")}`),
    [],
  );
});
