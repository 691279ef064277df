// Takes a screenshot of every screen, empty and full, at two widths, and of the dialogs:
//   node tests/screens.mjs <folder> [<folder for the README's three>]
// (QM_BUNDLE_DIR names the staged bundle). "Full" is real searches run by the engine against the Maps
// stand-in, and a list of numbers checked with the number-data stand-in. For looking at
// the screens, not a test.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { fillLists } from "./fixture.mjs";
import { openPage, startApp, startBrowser, startStandins, until } from "./harness.mjs";

const [out, readme] = process.argv.slice(2);
if (!out) {
  console.error("usage: node tests/screens.mjs <folder> [<readme folder>]");
  process.exit(2);
}
mkdirSync(out, { recursive: true });
const WIDTHS = [1280, 768];

const standins = await startStandins({ renderDelayMs: 5, feedDelayMs: 20 });
const browser = await startBrowser();
const app = await startApp(standins.env);

async function open(address, width, height = 900) {
  const opened = await openPage(browser, `${app.base}/#/${address}`, { width, height });
  await opened.page.waitForLoadState("networkidle");
  await opened.page.locator("main h1, main .empty-title, main .note.error").first().waitFor();
  return opened;
}

async function shoot(name, address, { full = true, act } = {}) {
  for (const width of WIDTHS) {
    const { page, errors, context } = await open(address, width);
    if (act) await act(page);
    // Fonts and the last poll settle.
    await page.evaluate(() => document.fonts.ready);
    if (full) await page.evaluate(() => window.scrollTo(0, 0));
    await page.waitForTimeout(300);
    const file = join(out, `${name}-${width}.png`);
    await page.screenshot({ path: file, fullPage: full });
    if (errors.length) console.log(file, errors);
    await context.close();
  }
}

const SCREENS = [
  ["dashboard", ""],
  ["new-search", "new"],
  ["lists", "lists"],
  ["leads", "leads"],
  ["phones", "phones"],
  ["settings", "settings"],
];

try {
  for (const [name, address] of SCREENS) await shoot(`${name}-empty`, address);

  // Real searches of the engine on the stand-in: one finished and filed, one stopped early, one
  // running and one waiting; and a list of numbers checked.
  const job = async (body) => {
    const { status, body: answer } = await app.post("/api/jobs", body);
    if (status !== 200) throw new Error(`creating a search failed: ${JSON.stringify(answer)}`);
    return answer.id;
  };
  const status = async (id) => (await app.get(`/api/jobs/${id}`)).body;
  await app.get("/api/rating/pending");
  const done = await job({ niche: "plumber", country: "US", regions: ["DC"], amount: 40 });
  const pasted = await app.post("/api/validations", {
    text: "(212) 201-0001\n(212) 202-0002\n(415) 203-0003\n(646) 204-0004\n(718) 205-0005\n",
    name: "Spring open house",
    country: "US",
  });
  await until(async () => (await status(done)).status === "done", "the first search to end", 240000);
  await app.post("/api/folders", { name: "Washington", niche_key: "plumber", job_ids: [done] });
  const stopped = await job({ niche: "roofing contractor", country: "US", regions: ["DC", "MD"] });
  await until(async () => (await status(stopped)).new_leads >= 15, "the second search to find leads", 240000);
  await app.post(`/api/jobs/${stopped}/cancel`);
  await until(async () => (await status(stopped)).status === "cancelled", "the second search to stop", 60000);
  const running = await job({ niche: "electrician", country: "US", regions: ["FL"], amount: 5000 });
  await job({ niche: "landscaper", country: "US", regions: ["GA"] });
  await until(async () => (await status(running)).new_leads > 0, "the third search to run", 120000);
  await until(async () => (await app.get(`/api/validations/${pasted.body.id}`)).body.state === "done", "the numbers to be checked", 120000);
  const searchList = (await app.get("/api/validations")).body.items.find((v) => v.job_id === done);

  for (const [name, address] of SCREENS) await shoot(`${name}-full`, address);
  await shoot("list-full", `lists/${done}`, {
    act: async (page) => {
      await page.getByRole("button", { name: "Show" }).first().click();
      await page.getByRole("button", { name: "Show" }).first().click();
    },
  });
  await shoot("list-stopped", `lists/${stopped}`);
  await shoot("list-running", `lists/${running}`);
  await shoot("phone-list-full", `phones/${pasted.body.id}`);
  if (searchList) await shoot("phone-search-list", `phones/${searchList.id}`);
  // The estimate beside the form, and at the foot of a narrow window.
  await shoot("new-search-composing", "new", {
    full: false,
    act: async (page) => {
      await page.getByRole("button", { name: "plumber" }).first().click();
      for (const state of ["Georgia", "Alabama"]) await page.getByRole("checkbox", { name: state }).check();
      await page.waitForFunction(() => Number(document.querySelector(".preview .big-number")?.textContent?.replace(/,/g, "")) > 0);
      await page.getByText("Leads to collect").scrollIntoViewIfNeeded();
    },
  });
  await shoot("leads-filtered", `leads?web=yes&sort=rating&dir=desc`);

  // The dialogs, as a window shows them.
  await shoot("dialog-delete", `lists/${done}`, {
    full: false,
    act: (page) => page.getByRole("button", { name: "Delete" }).click(),
  });
  await shoot("dialog-quit", "settings", {
    full: false,
    act: async (page) => {
      await page.getByRole("button", { name: "Quit Quillmoor" }).click();
      await page.getByRole("dialog").waitFor();
    },
  });
  await shoot("dialog-rating", "lists", {
    full: false,
    act: (page) => page.getByRole("heading", { name: "How good was this list?" }).waitFor(),
  });

  if (readme) await shootReadme(readme);
} finally {
  await app.stop();
  await browser.close();
  standins.stop();
}

// The README's three show the tests' made-up lists, which hold every kind of line and category.
async function shootReadme(folder) {
  mkdirSync(folder, { recursive: true });
  const made = await startApp();
  try {
    const ids = await fillLists(made);
    for (const [name, address] of [["dashboard", ""], ["new-search", "new"], ["list", `lists/${ids.plumbers}`]]) {
      const { page, context } = await openPage(browser, `${made.base}/#/${address}`, { width: 1280, height: 860 });
      await page.waitForLoadState("networkidle");
      if (address === "new") {
        await page.getByRole("button", { name: "plumber" }).first().click();
        for (const state of ["Oklahoma", "Louisiana", "New Mexico"]) await page.getByRole("checkbox", { name: state }).check();
        await page.waitForFunction(() => Number(document.querySelector(".preview .big-number")?.textContent?.replace(/,/g, "")) > 0);
        await page.evaluate(() => {
          document.querySelectorAll("main .card")[1].scrollIntoView();
          window.scrollBy(0, -76);
        });
      }
      await page.evaluate(() => document.fonts.ready);
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(folder, `${name}.png`) });
      await context.close();
    }
  } finally {
    await made.stop();
  }
}
