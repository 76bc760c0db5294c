// Screenshots of the connection page after a check, light and dark, for looking at: run on a zoo's
// machine, as in
//   sudo bash tests/rig/zoo.sh double node tests/rig/zoo-screens.mjs /tmp/shots
// Each theme is taken in the window's first size and maximized, with the rows at their top and
// scrolled to the rows after the page's own.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { launch, shown, until } from "../e2e/harness.mjs";
import { openConnectionPage } from "./connection-page.mjs";

const out = process.argv[2] ?? "tests/e2e/artifacts/zoo-screens";
const network = process.env.TOLVANE_ZOO_NETWORK ?? "loopback";
mkdirSync(out, { recursive: true });

const app = await launch({ screen: "1440x900" });
try {
  const { driver, shell, env } = app;
  await shown(driver);
  await shell("xdotool mousemove 0 0");
  await openConnectionPage(driver);
  await driver.executeScript(`document.querySelector("#check").click();`);
  await until(
    () => driver.executeScript(`return !document.querySelector("#check").disabled && document.querySelector('dd[data-key="Interfaces"]').textContent !== "";`),
    "the check to end",
    10_000,
  );
  for (const size of ["fresh", "maximized"]) {
    if (size === "maximized") {
      await driver.invoke("plugin:window|maximize");
      await sleep(800);
    }
    for (const theme of ["light", "dark"]) {
      await driver.invoke("plugin:window|set_theme", { theme });
      for (const place of ["top", "deeper"]) {
        await driver.executeScript(
          place === "top"
            ? `document.querySelector(".rows").scrollTop = 0;`
            : `const rows = document.querySelector(".rows");
               rows.scrollTop = document.querySelector("dt:nth-of-type(14)").offsetTop - rows.firstElementChild.offsetTop;`,
        );
        await sleep(700);
        const file = join(out, `connection-${network}-${theme}-${size}-${place}.png`);
        await shell(`import -display ${env.DISPLAY} -window root ${file}`);
        console.log(file);
      }
    }
  }
} finally {
  await app.stop();
}
