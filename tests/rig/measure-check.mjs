// How long a check takes in the rig, and how large its report is: the median of 10 checks, each timed
// in the page from pressing Check to the button coming back. Not a test; run it in the rig:
//   sudo bash tests/rig/rig.sh node tests/rig/measure-check.mjs [screenshot folder]
// With a folder it also saves the page at 900×450, light and dark, before and after a check.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { launch, until } from "../e2e/harness.mjs";
import { openConnectionPage, timedCheck } from "./connection-page.mjs";

const runs = 10;
const shots = process.argv[2];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function screenshot(driver, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  for (const theme of ["light", "dark"]) {
    await driver.invoke("plugin:window|set_theme", { theme });
    await sleep(400);
    const png = await driver.takeScreenshot();
    writeFileSync(join(shots, `${name}-${theme}.png`), Buffer.from(png, "base64"));
  }
}

const app = await launch();
try {
  const { driver } = app;
  await openConnectionPage(driver);
  // After the page has placed the window itself.
  await sleep(1000);
  await driver.invoke("plugin:window|set_size", { width: 900, height: 450 });
  await until(async () => (await driver.invoke("plugin:window|inner_size")).value?.width === 900, "the window at 900×450", 5000).catch(() => {});
  console.log("window:", JSON.stringify((await driver.invoke("plugin:window|inner_size")).value), "viewport:", await driver.executeScript(`return innerWidth + "x" + innerHeight;`));
  await screenshot(driver, "before-check");
  const times = [];
  const sizes = [];
  for (let i = 0; i < runs; i++) {
    const before = await driver.executeScript(`return document.querySelector("#log").value.length;`);
    times.push(await timedCheck(driver, 2));
    const log = await driver.executeScript(`return document.querySelector("#log").value;`);
    sizes.push(Buffer.byteLength(log.slice(before === 0 ? 0 : before + 2)));
  }
  await screenshot(driver, "after-check");
  await driver.executeScript(`document.querySelector("#start").click();`);
  await sleep(3500);
  await screenshot(driver, "session");
  await driver.executeScript(`document.querySelector("#stop").click();`);
  console.log(`check wall time, median of ${runs}: ${median(times).toFixed(0)} ms (each: ${times.map((t) => t.toFixed(0)).join(", ")}); the limit is 4500 ms`);
  console.log(`report size, median of ${runs}: ${median(sizes)} bytes`);
} finally {
  await app.stop();
}
