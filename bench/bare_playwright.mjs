// The baseline of the engine's benchmark: a bare Playwright script that visits the same pages as
// the engine, with the same number of pages at once, and reads nothing but what proves a visit.
//   node bare_playwright.mjs <playwright-core folder> <browser> <maps url> <queries file> <pages>
// Prints the number of place pages visited.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const [corePath, browserPath, mapsUrl, queriesFile, pagesText] = process.argv.slice(2);
const { chromium } = createRequire(import.meta.url)(corePath);
const queries = readFileSync(queriesFile, 'utf8').split('\n')
  .map((line) => line.split('#!#')[0].trim()).filter(Boolean);

const browser = await chromium.launch({ executablePath: browserPath, headless: true,
  args: ['--blink-settings=imagesEnabled=false'] });
const context = await browser.newContext();
const work = queries.map((query) => ({ kind: 'search', url: `${mapsUrl}/maps/search/${encodeURIComponent(query)}?hl=en` }));
const seen = new Set();
let visited = 0;

async function search(page, url) {
  await page.goto(url);
  await page.waitForSelector('[role=feed] a[href*="/maps/place/"]', { state: 'attached' });
  for (let i = 0; i < 12; i += 1) {
    const state = await page.evaluate(() => {
      const feed = document.querySelector('[role=feed]');
      const count = feed.querySelectorAll('a[href*="/maps/place/"]').length;
      const ended = feed.textContent.includes("You've reached the end of the list.");
      if (!ended) feed.scrollTop = feed.scrollHeight;
      return { count, ended };
    });
    if (state.ended) break;
    await page.waitForFunction((n) => {
      const feed = document.querySelector('[role=feed]');
      return feed.querySelectorAll('a[href*="/maps/place/"]').length > n ||
        feed.textContent.includes("You've reached the end of the list.");
    }, state.count, { timeout: 6000 }).catch(() => {});
  }
  const links = await page.$$eval('[role=feed] a[href*="/maps/place/"]', (as) => as.map((a) => a.href));
  for (const link of links) {
    const key = /!1s(0x[0-9a-f]+:0x[0-9a-f]+)/.exec(link)?.[1] ?? link;
    if (!seen.has(key)) {
      seen.add(key);
      work.push({ kind: 'place', url: link });
    }
  }
}

async function place(page, url) {
  await page.goto(url);
  await page.waitForSelector('[role=main] h1');
  await page.evaluate(() => document.querySelector('h1').textContent);
  visited += 1;
}

async function worker() {
  const page = await context.newPage();
  for (;;) {
    const next = work.shift();
    if (!next) {
      if (active === 0) break;
      await new Promise((resolve) => setTimeout(resolve, 20));
      continue;
    }
    active += 1;
    try {
      await (next.kind === 'search' ? search(page, next.url) : place(page, next.url));
    } finally {
      active -= 1;
    }
  }
  await page.close();
}

let active = 0;
await Promise.all(Array.from({ length: Number(pagesText) }, worker));
await browser.close();
process.stdout.write(`${visited}\n`);
