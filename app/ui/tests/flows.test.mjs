// What a user does, in Chromium against the real app: compose and start a search, filter and
// export leads, keep the address on reload and Back, live through the app going away.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fillLists } from "./fixture.mjs";
import { openPage, sql, startApp, startBrowser, until } from "./harness.mjs";

let browser;
let app;
let ids;

before(async () => {
  browser = await startBrowser();
  app = await startApp();
  ids = await fillLists(app);
});
after(async () => {
  await app?.stop();
  await browser?.close();
});

test("a search is composed with presets, the list and the map, previewed, started and refused twice", async () => {
  const { page, context } = await openPage(browser, `${app.base}/#/new`);
  const compose = async () => {
    await page.getByRole("button", { name: "HVAC contractor" }).first().click();
    assert.equal(await page.getByLabel("Trade or kind of business").inputValue(), "HVAC contractor");
    await page.getByRole("checkbox", { name: "Texas" }).check();
    await page.locator("svg.map path", { has: page.locator("title", { hasText: /^Oklahoma:/ }) }).click();
    assert.ok(await page.getByRole("checkbox", { name: "Oklahoma" }).isChecked());
    await page.waitForFunction(
      () => Number(document.querySelector(".preview .big-number")?.textContent?.replace(/,/g, "")) > 0,
    );
    await page.getByRole("button", { name: "Start search" }).click();
  };
  await compose();
  await page.waitForURL(/#\/lists\/\d+$/);
  const id = Number(new URL(page.url()).hash.split("/").pop());
  const [niche, regions, status] = sql(app.db, `SELECT niche, regions, status FROM jobs WHERE id=${id}`).trim().split("|");
  assert.deepEqual([niche, JSON.parse(regions), status], ["HVAC contractor", ["TX", "OK"], "queued"]);

  // The same search again: the server's own refusal, shown as it stands.
  await page.goto(`${app.base}/#/new`);
  await compose();
  await page.getByRole("alert").filter({ hasText: `This search is already in your queue (list #${id}).` }).waitFor();
  await context.close();
});

test("filters live in the address through reload and Back, and the exports hold what is shown", async () => {
  const { page, context } = await openPage(browser, `${app.base}/#/leads`);
  await page.getByRole("combobox", { name: "Phone line" }).selectOption("mobile");
  await page.waitForURL(/line=mobile/);
  const mobiles = Number(sql(app.db, "SELECT COUNT(*) FROM leads WHERE line_type='mobile'"));
  await page.locator(".card-head h2", { hasText: new RegExp(`^${mobiles} leads$`) }).waitFor();

  await page.reload();
  assert.equal(await page.getByRole("combobox", { name: "Phone line" }).inputValue(), "mobile");
  await page.getByRole("link", { name: "Settings" }).click();
  await page.waitForURL(/#\/settings/);
  await page.goBack();
  await page.waitForURL(/#\/leads\?line=mobile/);

  const download = async (name) => {
    const [file] = await Promise.all([page.waitForEvent("download"), page.getByRole("link", { name }).click()]);
    const stream = await file.createReadStream();
    let text = "";
    for await (const chunk of stream) text += chunk;
    return text;
  };
  const phones = (await download("Phone list")).trim().split("\n");
  assert.equal(phones.length, mobiles);
  const csv = (await download("CSV for your CRM")).trim().split(/\r?\n/);
  assert.equal(csv.length, mobiles + 1);
  await context.close();
});

test("sorting and paging go through every lead once, from the keyboard", async () => {
  const { page, context } = await openPage(browser, `${app.base}/#/leads?per=25`);
  const focused = () => page.evaluate(() => document.activeElement?.textContent);
  await page.getByRole("button", { name: "Company" }).focus();
  await page.keyboard.press("Enter");
  await page.waitForURL(/sort=company/);
  const seen = new Set();
  for (;;) {
    // The rows of the page asked for, not those of the last one that stay while it comes.
    await page.locator(".table-wrap:not(.stale) tbody tr").first().waitFor();
    for (const name of await page.locator("tbody tr td:first-child strong").allTextContents()) seen.add(name);
    const next = page.getByRole("button", { name: "Next" });
    if (await next.isDisabled()) break;
    // The key in hand stays where it is while the next page comes.
    assert.match(await focused(), seen.size > 25 ? /^Next$/ : /^Company/);
    const before = page.url();
    await next.focus();
    await page.keyboard.press("Enter");
    await page.waitForURL((url) => url.href !== before);
  }
  assert.equal(seen.size, Number(sql(app.db, "SELECT COUNT(*) FROM leads")));
  await context.close();
});

test("categories give their reasons in words, and a search's own phones export with its leads", async () => {
  const { page, errors, context } = await openPage(browser, `${app.base}/#/lists/${ids.plumbers}`);
  const row = (name) => page.locator("tbody tr", { has: page.getByRole("cell", { name, exact: true }) });
  await row("Plumber").waitFor();
  // The plumbing trade keeps plumbers and sets hardware stores aside, but not those whose names
  // are plumbers' names: the fixture's all are.
  assert.equal(await row("Plumber").locator("td").last().textContent(), "Belongs to this trade");
  assert.equal(await row("Hardware store").locator("td").last().textContent(), "Another trade");
  assert.match(await row("Hardware store").textContent(), /kept by name/);
  const reasons = await page.locator("tbody tr td:last-child").allTextContents();
  assert.ok(reasons.every((text) => !["you", "yours", "off", "auto", "basic", ""].includes(text)), reasons.join(", "));

  // A lead that arrives updates the counts in place: the box in hand keeps the focus.
  const box = page.getByRole("checkbox", { name: "Keep Plumber", exact: true });
  await box.focus();
  const before = Number(await row("Plumber").locator("td.num").textContent());
  sql(app.db, `INSERT INTO leads (job_id, company, phone, category, place_id, created_at) VALUES (${ids.plumbers}, 'Late Plumbing', '+15125559999', 'Plumber', 'place-late', '2026-12-28 12:00:00')`);
  await page.waitForFunction((n) => [...document.querySelectorAll("tbody tr")].some(
    (tr) => tr.cells[1]?.textContent === "Plumber" && Number(tr.cells[2]?.textContent) === n), before + 1);
  assert.ok(await box.evaluate((node) => node === document.activeElement));

  const { items } = (await app.get("/api/validations")).body;
  const own = items.find((v) => v.kind === "list" && v.job_id === ids.plumbers);
  await page.goto(`${app.base}/#/phones/${own.id}`);
  const exports = page.getByRole("group", { name: "Export" }).getByRole("link");
  await exports.first().waitFor();
  for (const href of await exports.evaluateAll((links) => links.map((a) => a.getAttribute("href")))) {
    assert.match(href, new RegExp(`^/api/export\\?job=${ids.plumbers}&format=`));
  }
  // The server keeps such a list with its search, so the page offers no delete that would do nothing.
  assert.equal(await page.getByRole("button", { name: "Delete" }).count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test("the settings are saved and greet the user by name", async () => {
  const { page, context } = await openPage(browser, `${app.base}/#/settings`);
  await page.getByLabel("Your name").fill("  Dana  ");
  await page.getByRole("button", { name: "Save" }).click();
  await page.getByRole("status").filter({ hasText: "Saved." }).waitFor();
  assert.equal(await page.getByLabel("Your name").inputValue(), "Dana");
  await page.locator(".hello", { hasText: "Hi, Dana" }).waitFor();
  await context.close();
});

test("an app that goes away is said so and picked up again, keeping what was typed", async () => {
  const { page, context } = await openPage(browser, `${app.base}/#/phones`);
  const field = page.getByLabel("Paste numbers, one a line, or a CSV with a phone column");
  await field.fill("(512) 555-0134");
  await app.kill();
  await page.locator(".offline").waitFor({ timeout: 20000 });
  app = await startApp({}, { home: app.home, port: app.port });
  await page.locator(".offline").waitFor({ state: "detached", timeout: 20000 });
  assert.equal(await field.inputValue(), "(512) 555-0134");
  assert.ok(await field.evaluate((node) => node === document.activeElement));
  await context.close();
});

test("lists are resumed, filed in a new folder and deleted after asking", async () => {
  const { page, errors, context } = await openPage(browser, `${app.base}/#/lists/${ids.roofers}`);
  await page.getByText("Google Maps stopped answering. Try again later.").waitFor();
  await page.getByRole("button", { name: "Resume" }).click();
  await page.waitForFunction(
    (id) => fetch(`/api/jobs/${id}`).then((r) => r.json()).then((job) => job.status !== "failed"),
    ids.roofers,
  );

  await page.goto(`${app.base}/#/lists`);
  await page.getByLabel("New folder").fill("  Roofers   2027 ");
  await page.getByRole("button", { name: "Add" }).click();
  await page.waitForURL(/folder=\d+/);
  await page.getByRole("listitem").filter({ hasText: "Roofers 2027 (0" }).waitFor();
  const folder = new URL(page.url().replace("#/", "")).searchParams.get("folder");
  await page.goto(`${app.base}/#/lists/${ids.waiting}`);
  await page.getByRole("combobox", { name: "Folder" }).selectOption(folder);
  await page.waitForFunction(
    ([id, f]) => fetch(`/api/jobs/${id}`).then((r) => r.json()).then((job) => job.folder_id === Number(f)),
    [ids.waiting, folder],
  );

  // Delete asks first; Cancel keeps the list.
  await page.goto(`${app.base}/#/lists/${ids.plumbers}`);
  await page.getByRole("button", { name: "Delete" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("button", { name: "Cancel" }).click();
  assert.equal((await app.get(`/api/jobs/${ids.plumbers}`)).status, 200);
  await page.getByRole("button", { name: "Delete" }).click();
  await dialog.getByRole("button", { name: "Delete list" }).click();
  await page.waitForURL(/#\/lists$/);
  assert.equal((await app.get(`/api/jobs/${ids.plumbers}`)).status, 404);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a region is chosen and a search started from the keyboard alone", async () => {
  const { page, context } = await openPage(browser, `${app.base}/#/new`);
  const tabTo = async (matches) => {
    for (let i = 0; i < 300; i++) {
      await page.keyboard.press("Tab");
      if (await page.evaluate(matches)) return;
    }
    throw new Error("not reachable by Tab");
  };
  await tabTo(() => document.activeElement?.id === "niche");
  await page.keyboard.type("locksmith");
  await tabTo(() => document.activeElement?.closest("label")?.textContent?.includes("Vermont"));
  await page.keyboard.press("Space");
  assert.ok(await page.getByRole("checkbox", { name: "Vermont" }).isChecked());
  await tabTo(() => document.activeElement?.textContent === "Start search");
  await page.keyboard.press("Enter");
  await page.waitForURL(/#\/lists\/\d+$/);
  await context.close();
});

test("finished lists ask for a rating one at a time, and take stars and a comment", async () => {
  // The first look for a list to rate starts the rating period.
  await app.get("/api/rating/pending");
  const finish = async (body, minutes) => {
    const { body: job } = await app.post("/api/jobs", body);
    sql(app.db, `UPDATE jobs SET status='done', finished_at=datetime('now', 'localtime', '+${minutes} minute') WHERE id=${job.id}`);
    return { id: job.id, scope: sql(app.db, `SELECT scope FROM jobs WHERE id=${job.id}`).trim() };
  };
  const older = await finish({ niche: "pool service", country: "AU", regions: ["TAS"] }, 1);
  const newer = await finish({ niche: "pool service", country: "AU", regions: ["ACT"] }, 2);
  const { page, errors, context } = await openPage(browser, `${app.base}/#/lists`);
  const prompt = page.locator(".card", { has: page.getByRole("heading", { name: "How good was this list?" }) });
  await prompt.getByRole("link", { name: `pool service · ${newer.scope}` }).waitFor();
  await prompt.getByRole("radio", { name: "4 stars" }).click();
  await prompt.getByLabel("Anything to tell us? (optional)").fill("Good <b>list</b>");
  await prompt.getByRole("button", { name: "Send" }).click();
  await page.getByText("Thank you!").waitFor();
  assert.equal(sql(app.db, `SELECT rating, rating_text FROM jobs WHERE id=${newer.id}`).trim(), "4|Good <b>list</b>");

  // The next list comes with a form of its own, not the stars and words given to the last.
  await prompt.getByRole("link", { name: `pool service · ${older.scope}` }).waitFor();
  assert.equal(await prompt.getByRole("radio", { checked: true }).count(), 0);
  assert.equal(await prompt.getByLabel("Anything to tell us? (optional)").inputValue(), "");
  // A comment alone is refused in the server's words.
  await prompt.getByLabel("Anything to tell us? (optional)").fill("no stars");
  await prompt.getByRole("button", { name: "Send" }).click();
  await prompt.getByRole("alert").filter({ hasText: "pick the stars first" }).waitFor();
  await prompt.getByRole("button", { name: "Not now" }).click();
  await prompt.waitFor({ state: "detached" });
  assert.equal(sql(app.db, `SELECT rating_state FROM jobs WHERE id=${older.id}`).trim(), "dismissed");

  const answered = page.waitForResponse((r) => r.url().endsWith("/api/rating/pending"));
  await page.reload();
  await answered;
  await page.locator("h1", { hasText: "Lists" }).waitFor();
  await page.waitForLoadState("networkidle");
  assert.equal(await page.getByRole("heading", { name: "How good was this list?" }).count(), 0);
  // The browser reports the refusal above; nothing else went wrong.
  assert.deepEqual(errors.filter((e) => !e.includes("status of 400")), []);
  await context.close();
});

test("Check now asks the makers' service once; the polls after it do not", async () => {
  const { page, context } = await openPage(browser, `${app.base}/#/settings`);
  await page.getByText(/You have version/).waitFor();
  const checks = [];
  page.on("request", (r) => {
    if (new URL(r.url()).pathname === "/api/update") checks.push(new URL(r.url()).search);
  });
  await page.getByRole("button", { name: "Check now" }).click();
  const after = () => checks.slice(checks.indexOf("?force=1"));
  await until(() => checks.includes("?force=1") && after().length >= 3, "two polls after the check", 15000);
  assert.deepEqual(after().slice(0, 3), ["?force=1", "", ""]);
  await context.close();
});

test("an update's progress, target and refusals show as the server gives them", async () => {
  const base = { current: "1.0.0", latest: "1.1.0", available: true, notes: "Faster exports.", download: "", can_install: true,
    phase: "", error: "", progress: 0, got: 0, size: 0, running: false };
  const cases = [
    [{ phase: "downloading", progress: 50, got: 1048576, size: 2097152 }, /1\.0 MB of 2\.0 MB \(50%\)/, 50],
    [{ phase: "downloading", got: 524288 }, /512 KB so far/, null],
    [{ install_to: "/Users/a/Desktop/Quillmoor.app", install_into_applications: false }, /replaces this copy at \/Users\/a\/Desktop\/Quillmoor\.app/, null],
    [{ install_to: "/Applications/Quillmoor.app", install_into_applications: true }, /goes to \/Applications\/Quillmoor\.app; this copy stays/, null],
    [{ can_install: false, blocked: "Download the new version from the website." }, /Download the new version from the website\./, null],
    [{ error: "The download was damaged. Try again in a minute." }, /The download was damaged\. Try again in a minute\./, null],
  ];
  for (const [answer, text, bar] of cases) {
    const { page, context } = await openPage(browser, "about:blank");
    await page.route("**/api/update*", (route) => route.fulfill({ json: { ...base, ...answer } }));
    await page.goto(`${app.base}/#/settings`);
    const card = page.locator(".card", { has: page.getByRole("heading", { name: "Updates" }) });
    await card.getByText(text).waitFor();
    const progress = card.getByRole("progressbar", { name: "Update progress" });
    assert.equal(await progress.count(), bar === null ? 0 : 1, JSON.stringify(answer));
    if (bar !== null) assert.equal(await progress.getAttribute("aria-valuenow"), String(bar));
    await context.close();
  }
});
