// Takes a screenshot of every page in light and dark, at the fresh window size on a 1440 by 900
// screen and maximized, into the folder given (default tests/e2e/artifacts/screens). For looking at,
// not for tests.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { launch, shown } from "../tests/e2e/harness.mjs";

const out = process.argv[2] ?? "tests/e2e/artifacts/screens";
const routes = (process.argv[3] ?? "home,connection,settings,about").split(",");
mkdirSync(out, { recursive: true });

const app = await launch({ screen: "1440x900" });
try {
  const { driver, shell, env } = app;
  await shown(driver);
  // The pointer starts in the middle of the screen, over the page; a tooltip it raises there would
  // stay in every picture, as routes change under a pointer that never moves.
  await shell("xdotool mousemove 0 0");
  await sleep(1500);
  for (const size of ["fresh", "maximized"]) {
    if (size === "maximized") {
      await driver.invoke("plugin:window|maximize");
      await sleep(800);
    }
    for (const theme of ["light", "dark"]) {
      await driver.invoke("plugin:window|set_theme", { theme });
      for (const route of routes) {
        await driver.executeScript(`location.hash = '#/${route === "home" ? "" : route}';`);
        await sleep(700);
        const file = join(out, `${route}-${theme}-${size}.png`);
        await shell(`import -display ${env.DISPLAY} -window root ${file}`);
        console.log(file);
      }
    }
  }
} finally {
  await app.stop();
}
