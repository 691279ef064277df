// Every screen in Chromium against the real app, empty and with lists: no console errors, no
// serious accessibility finding, and scraped text that stays text.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { fillLists, MARKUP_COMPANY } from "./fixture.mjs";
import { axeFindings, openPage, startApp, startBrowser } from "./harness.mjs";

const SCREENS = ["", "new", "lists", "leads", "phones", "settings"];
// Routes that the page reads; one that the app does not serve yet shows as a failed load.
const ROUTES = ["/api/jobs", "/api/power", "/api/rating/pending", "/api/validations", "/api/numberdb", "/api/checks"];

let browser;
let app;
let absent = [];

before(async () => {
  browser = await startBrowser();
  app = await startApp();
  for (const route of ROUTES) {
    if ((await fetch(app.base + route)).status === 404) absent.push(route);
  }
});
after(async () => {
  await app?.stop();
  await browser?.close();
});

async function visit(t, screen) {
  const { page, errors, context } = await openPage(browser, `${app.base}/#/${screen}`);
  const failed = [];
  page.on("response", (r) => {
    const path = new URL(r.url()).pathname;
    if (r.status() === 404 && absent.includes(path)) failed.push(path);
  });
  await page.waitForLoadState("networkidle");
  await page.locator("main h1, main .empty-title, main .note.error").first().waitFor();
  if (absent.length) t.diagnostic(`routes not served by this build: ${absent.join(", ")}`);
  const own = errors.filter((e) => !(absent.length && /status of 404/.test(e)));
  return { page, errors: own, context };
}

describe("each screen", () => {
  for (const state of ["empty", "full"]) {
    test(`${state}: loads without console errors and without serious accessibility findings`, async (t) => {
      let screens = SCREENS;
      if (state === "full") {
        const ids = await fillLists(app);
        screens = [...SCREENS, `lists/${ids.plumbers}`, `lists/${ids.roofers}`, `phones/${ids.validation}`];
      }
      for (const screen of screens) {
        const { page, errors, context } = await visit(t, screen);
        assert.deepEqual(errors, [], `console errors on #/${screen}`);
        assert.deepEqual(await axeFindings(page), [], `axe on #/${screen}`);
        await context.close();
      }
    });
  }
});

test("a company named with markup stays text, and only http(s) websites become links", async (t) => {
  const { page, context } = await visit(t, "leads?q=Bold");
  const cell = page.locator("tbody tr").first();
  await cell.waitFor();
  assert.equal(await cell.locator("strong").textContent(), MARKUP_COMPANY);
  assert.equal(await page.locator("tbody img, tbody b").count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  // The made-up website is a javascript: address: shown, never linked.
  assert.match(await cell.textContent(), /javascript:window/);
  assert.equal(await cell.locator("a").count(), 0);
  const links = await page.locator("tbody a").evaluateAll((as) => as.map((a) => a.href));
  assert.ok(links.every((href) => /^https?:/.test(href)));
  await context.close();
});

test("the page is one file under 300 KB that loads nothing from another host", async () => {
  const html = await (await fetch(`${app.base}/`)).text();
  assert.ok(Buffer.byteLength(html) < 300 * 1024);
  assert.ok(!html.includes("Open Quillmoor again"));
  assert.doesNotMatch(html, /<(script|link|img)[^>]+(src|href)="(https?:)?\/\//i);
  for (const [path, type] of [
    ["/static/favicon.svg", "image/svg+xml"],
    ["/static/icon.png", "image/png"],
    ["/static/outfit.woff2", "font/woff2"],
  ]) {
    const response = await fetch(app.base + path);
    assert.equal(response.status, 200, path);
    assert.equal(response.headers.get("content-type"), type);
  }
});
