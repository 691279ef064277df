// The whole road in Chromium: the real app runs the real engine against the Maps stand-in and
// the number-data stand-in; the user starts a search, follows it, hides a category, exports,
// then checks a pasted list of numbers and exports it.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { openPage, startApp, startBrowser, startStandins, until } from "./harness.mjs";

let browser;
let app;
let standins;

before(async () => {
  standins = await startStandins({ renderDelayMs: 5, feedDelayMs: 20 });
  browser = await startBrowser();
  app = await startApp(standins.env);
});
after(async () => {
  await app?.stop();
  await browser?.close();
  standins?.stop();
});

async function text(download) {
  let out = "";
  for await (const chunk of await download.createReadStream()) out += chunk;
  return out;
}

test("search, progress, leads, labels and export", { timeout: 240000 }, async () => {
  const { page, errors, context } = await openPage(browser, `${app.base}/#/new`);
  await page.getByLabel("Trade or kind of business").fill("plumber");
  await page.getByRole("checkbox", { name: "District of Columbia" }).check();
  await page.getByRole("radio", { name: "1,000" }).click();
  await page.getByRole("button", { name: "Start search" }).click();
  await page.waitForURL(/#\/lists\/\d+$/);
  const id = new URL(page.url()).hash.split("/").pop();

  // Progress: the list gathers leads while it runs; the screen follows by itself.
  const count = page.locator(".lines span").first();
  await until(async () => Number((await count.textContent()).replace(/\D/g, "")) >= 20, "leads to arrive", 180000);
  assert.ok(await page.getByRole("progressbar", { name: `Progress of list ${id}` }).isVisible());

  // Categories: the stand-in gives some businesses another trade; hide one that is kept.
  const first = page.getByRole("checkbox", { name: /^Keep / }).first();
  await first.waitFor();
  const label = (await first.getAttribute("aria-label")).replace(/^Keep /, "");
  // By its name: the list reorders itself as leads arrive, and "first" may be another by now.
  const box = page.getByRole("checkbox", { name: `Keep ${label}`, exact: true });
  const wasOn = await box.isChecked();
  await box.click();
  await page.getByRole("status").filter({ hasText: /set aside, .* brought back/ }).waitFor();
  assert.equal(await box.isChecked(), !wasOn);

  await page.getByRole("button", { name: "Stop" }).click();
  await page.locator(".tag", { hasText: /Stopped|Done/ }).first().waitFor({ timeout: 60000 });

  // Leads of the list: the export holds exactly the rows the table counts.
  await page.getByRole("link", { name: /^See the .* leads of this list$/ }).click();
  await page.waitForURL(/#\/leads\?job=/);
  const heading = page.locator(".card-head h2", { hasText: /leads$/ });
  await heading.waitFor();
  const total = Number((await heading.textContent()).replace(/\D/g, ""));
  assert.ok(total > 0);
  const [file] = await Promise.all([page.waitForEvent("download"), page.getByRole("link", { name: "CSV for your CRM" }).click()]);
  assert.equal((await text(file)).trim().split(/\r?\n/).length, total + 1);
  assert.deepEqual(errors, []);
  await context.close();
});

test("upload, validate and export a list of numbers", { timeout: 120000 }, async () => {
  const { page, errors, context } = await openPage(browser, `${app.base}/#/phones`);
  const csv = "name,phone\nAda,(212) 201-0001\nBo,(212) 202-0002\nCy,(415) 203-0003\n";
  const csvPath = join(app.home, "numbers.csv");
  writeFileSync(csvPath, csv);
  await page.locator('input[type="file"]').setInputFiles(csvPath);
  await page.getByText("numbers.csv").waitFor();
  await page.getByRole("button", { name: "Check these numbers" }).click();
  await page.waitForURL(/#\/phones\/\d+$/);
  await page.getByRole("heading", { name: "Done" }).waitFor({ timeout: 90000 });
  assert.equal(await page.locator("tbody tr").count(), 3);
  const [file] = await Promise.all([page.waitForEvent("download"), page.getByRole("link", { name: "Phone list" }).click()]);
  assert.equal((await text(file)).trim().split("\n").length, 3);
  assert.deepEqual(errors, []);
  await context.close();
});
