// Takes a screenshot of every screen, empty and with made-up lists: node tests/screens.mjs <folder>
// (QM_BUNDLE_DIR names the staged bundle). For looking at the screens, not a test.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { fillLists } from "./fixture.mjs";
import { openPage, startApp, startBrowser } from "./harness.mjs";

export const SCREENS = ["", "new", "lists", "leads", "phones", "settings"];
const out = process.argv[2] ?? "screens";
mkdirSync(out, { recursive: true });
const width = Number(process.env.WIDTH ?? 1280);

const browser = await startBrowser();
const app = await startApp();
try {
  const shoot = async (state, extra = []) => {
    for (const screen of [...SCREENS, ...extra]) {
      const { page, errors, context } = await openPage(browser, `${app.base}/#/${screen}`, { width });
      await page.waitForLoadState("networkidle");
      await page.waitForTimeout(400);
      const name = `${state}-${screen.replaceAll("/", "_") || "dashboard"}.png`;
      await page.screenshot({ path: join(out, name), fullPage: true });
      if (errors.length) console.log(name, errors);
      await context.close();
    }
  };
  await shoot("empty");
  const ids = await fillLists(app);
  await shoot("full", [`lists/${ids.plumbers}`, `phones/${ids.validation}`]);
  // The README's three, as a window shows them.
  for (const [name, screen] of [["dashboard", ""], ["new-search", "new"], ["list", `lists/${ids.plumbers}`]]) {
    const { page, context } = await openPage(browser, `${app.base}/#/${screen}`, { width: 1280, height: 860 });
    await page.waitForLoadState("networkidle");
    if (screen === "new") {
      await page.getByRole("button", { name: "plumber" }).first().click();
      for (const state of ["Oklahoma", "Louisiana", "New Mexico"]) await page.getByRole("checkbox", { name: state }).check();
      await page.waitForFunction(() => Number(document.querySelector(".preview .big-number")?.textContent?.replace(/,/g, "")) > 0);
      await page.evaluate(() => {
        document.querySelectorAll("main .card")[1].scrollIntoView();
        window.scrollBy(0, -76);
      });
    }
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(out, `readme-${name}.png`) });
    await context.close();
  }
} finally {
  await app.stop();
  await browser.close();
}
