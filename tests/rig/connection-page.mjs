// The connection page as the rig's test and measurements drive it. Kept out of the test file, since
// importing a .test.mjs would run its tests.
import { until } from "../e2e/harness.mjs";

export async function openConnectionPage(driver) {
  await driver.executeScript(`location.hash = "#/connection";`);
  await until(() => driver.executeScript(`return Boolean(document.querySelector("#check"));`), "the connection page");
}

// Presses Check and answers how long the page took to enable it again, measured in the page and
// looked at every `pollMs`.
export function timedCheck(driver, pollMs) {
  return driver.executeAsyncScript(
    `const poll = arguments[0];
      const done = arguments[arguments.length - 1];
      const button = document.querySelector("#check");
      const start = performance.now();
      button.click();
      const watch = () => (button.disabled ? setTimeout(watch, poll) : done(performance.now() - start));
      setTimeout(watch, poll);`,
    pollMs,
  );
}
