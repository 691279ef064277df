// The engine's web mode in Chromium: create a job on the page, see it finish, open its map,
// download its CSV, delete it, and read the API document. The page libraries come from npm,
// served on loopback in place of their public hosts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const bundle = process.env.QM_BUNDLE_DIR;
const build = path.resolve(bundle, "../../..");

if (!fs.existsSync(path.join(here, "node_modules/redoc"))) {
  execFileSync("npm", ["install", "--no-save", "--no-audit", "--no-fund"], { cwd: here, stdio: "ignore" });
}
const driver = fs.readdirSync(path.join(build, "playwright-driver")).find((name) => name.startsWith("playwright-core-"));
const { chromium } = createRequire(path.join(build, "playwright-driver", driver, "node_modules/"))("playwright-core");

// Serves /cdn/htmx/1.9.6/<file>, /cdn/leaflet/1.9.4/<file> and /viewer/redoc/latest/bundles/<file>
// from node_modules, laid out as the public hosts lay them out.
function serveLibraries() {
  const served = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    let file = null;
    const cdn = url.pathname.match(/^\/cdn\/(htmx\/1\.9\.6|leaflet\/1\.9\.4)\/(.+)$/);
    if (cdn) file = path.join(here, "node_modules", cdn[1].startsWith("htmx") ? "htmx.org/dist" : "leaflet/dist", cdn[2]);
    const viewer = url.pathname.match(/^\/viewer\/redoc\/latest\/bundles\/([\w.]+)$/);
    if (viewer) file = path.join(here, "node_modules/redoc/bundles", viewer[1]);
    if (!file || !file.startsWith(path.join(here, "node_modules")) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    served.push(url.pathname);
    const type = file.endsWith(".css") ? "text/css" : "text/javascript";
    response.writeHead(200, { "Content-Type": type, "Access-Control-Allow-Origin": "*" });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, served })));
}

function startProcess(program, args, options, ready) {
  const child = spawn(program, args, { ...options, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  return new Promise((resolve, reject) => {
    const look = (chunk) => {
      output += chunk;
      const found = output.match(ready);
      if (found) resolve({ child, found, log: () => output });
    };
    child.stdout.on("data", look);
    child.stderr.on("data", look);
    child.on("exit", (code) => reject(new Error(`${program} ended with ${code}: ${output}`)));
  });
}

function freePort() {
  return new Promise((resolve) => {
    const server = http.createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

test("a job made on the page runs, shows its map, downloads and goes", { timeout: 240_000 }, async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "quillmoor-web-"));
  const libraries = await serveLibraries();
  const libraryHost = `http://127.0.0.1:${libraries.server.address().port}`;
  const chromiumPath = execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
  const wrapper = path.join(folder, "chromium");
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec '${chromiumPath}' '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1' "$@"\n`, { mode: 0o755 });
  fs.mkdirSync(path.join(folder, "tmp"));

  const maps = await startProcess("node", [path.join(here, "../../standins/maps/server.mjs"), "--port", "0"], {}, /listening on (http:\/\/127\.0\.0\.1:\d+)/);
  const port = await freePort();
  const engine = await startProcess(path.join(bundle, "bin/quillmoor-engine"),
    ["-web", "-addr", `127.0.0.1:${port}`, "-data-folder", path.join(folder, "webdata"), "-c", "2"],
    {
      env: {
        ...process.env, QM_MAPS_URL: maps.found[1], QM_BROWSER: wrapper,
        QM_DRIVER_DIR: path.join(build, "playwright-driver"), DISABLE_TELEMETRY: "1", TMPDIR: path.join(folder, "tmp"),
        QM_WEB_SCRIPTS_URL: `${libraryHost}/cdn`, QM_WEB_VIEWER_URL: `${libraryHost}/viewer`,
        QM_WEB_FONTS_CSS_URL: libraryHost, QM_WEB_FONTS_URL: libraryHost, QM_WEB_TILES_HOST: "tiles.invalid",
      },
    }, /visit http:\/\/localhost/);
  const browser = await chromium.launch({ executablePath: wrapper });
  const page = await browser.newPage();
  const problems = [];
  page.on("console", (message) => problems.push(`console: ${message.text()}`));
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  try {
    const site = `http://127.0.0.1:${port}`;
    await page.goto(site);
    await page.fill("input[name=name]", "Springfield plumbers");
    await page.fill("textarea[name=keywords]", "plumber in Springfield ~count=4");
    await page.locator("summary", { hasText: "Advanced Options" }).click();
    await page.fill("input[name=depth]", "1");
    await page.fill("input[name=maxtime]", "3m");
    await page.click("text=Start Scraping");
    await page.locator("#job-tbody .status-pending, #job-tbody .status-working").first().waitFor();
    assert.equal(await page.locator("#error-container").textContent(), "");

    // The rows reload every 10 seconds.
    await page.locator("#job-tbody .status-ok").waitFor({ timeout: 180_000 });
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#job-tbody a.download")]);
    const csv = fs.readFileSync(await download.path(), "utf8");
    assert.match(csv.split("\n")[0], /title/);
    const places = csv.trim().split("\n").length - 1;
    assert.ok(places >= 4, csv);

    // Every place has coordinates, so each is a marker and a list entry; a second dialog
    // replaces the first.
    for (let i = 0; i < 2; ++i) {
      await page.click("#job-tbody button.view");
      await page.locator("#job-map.leaflet-container").waitFor();
      await page.locator("#job-places-list li").nth(places - 1).waitFor();
      assert.equal(await page.locator("#job-places-list li").count(), places);
      assert.equal(await page.locator("#job-map .leaflet-marker-icon").count(), places);
      await page.click("#map-modal .close");
      assert.equal(await page.locator("#map-modal").count(), 0);
    }

    page.once("dialog", (dialog) => dialog.accept());
    await page.click("#job-tbody button.delete");
    await page.locator("#job-tbody", { hasText: "0 results" }).waitFor();

    await page.goto(`${site}/api/docs`);
    await page.locator("text=Quillmoor engine API").first().waitFor({ timeout: 60_000 });
    assert.ok(libraries.served.some((served) => served.includes("htmx.min.js")));
    assert.ok(libraries.served.some((served) => served.includes("leaflet.js")));
    assert.ok(libraries.served.some((served) => served.includes("redoc.standalone.js")));
  } catch (error) {
    error.message += `\npage:\n${problems.join("\n")}\n${await page.locator("main").innerHTML().catch(() => "")}\nengine log:\n${engine.log()}`;
    throw error;
  } finally {
    await browser.close();
    engine.child.kill("SIGTERM");
    maps.child.kill("SIGTERM");
    libraries.server.close();
  }
});
