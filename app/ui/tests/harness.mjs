// Starts the staged app on a home folder of its own and Chromium beside it, for the interface's
// tests. QM_BUNDLE_DIR names the staged bundle (the build sets it).
import { spawn, execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

const bundle = process.env.QM_BUNDLE_DIR;
if (!bundle) throw new Error("QM_BUNDLE_DIR must name the staged bundle (ctest sets it)");
export const PROGRAM = join(bundle, "Quillmoor");
const BUILD_DIR = resolve(bundle, "../../..");

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function until(check, what, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** A browser program for the engine that reaches loopback only, written into `folder`. */
export function loopbackBrowser(folder) {
  const wrapper = join(folder, "chromium");
  writeFileSync(wrapper, `#!/bin/sh\nexec '${machineChromium()}' '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1' "$@"\n`);
  chmodSync(wrapper, 0o755);
  return wrapper;
}

/**
 * The app on a fresh home; `stop` ends it and removes the home. Its engine reaches loopback only:
 * unless `env` names a Maps site, searches that start go to a port where nothing listens.
 */
export async function startApp(env = {}, { home, port } = {}) {
  home ??= mkdtempSync(join(tmpdir(), "qm-ui-"));
  port ??= await freePort();
  const child = spawn(PROGRAM, [], {
    env: {
      ...process.env,
      KD_HOME: home,
      LEADS_PORT: String(port),
      KD_NO_BROWSER: "1",
      KD_FAKE_ONLINE: "1",
      QM_SERVICE_URL: "",
      QM_MAPS_URL: `http://127.0.0.1:${await freePort()}`,
      QM_DRIVER_DIR: join(BUILD_DIR, "playwright-driver"),
      QM_BROWSER: loopbackBrowser(home),
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const base = `http://127.0.0.1:${port}`;
  await until(async () => {
    if (child.exitCode !== null) throw new Error(`the app ended: ${output}`);
    try {
      return (await fetch(`${base}/api/about`)).ok;
    } catch {
      return false;
    }
  }, "the app to answer");
  return {
    base,
    home,
    port,
    db: join(home, "leads.db"),
    output: () => output,
    post: (path, body = {}) =>
      fetch(base + path, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Requested-With": "tarn-leads" },
        body: JSON.stringify(body),
      }).then(async (r) => ({ status: r.status, body: await r.json() })),
    get: (path) => fetch(base + path).then(async (r) => ({ status: r.status, body: await r.json() })),
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((r) => child.once("exit", r));
        child.kill("SIGTERM");
        await ended;
      }
      rmSync(home, { recursive: true, force: true });
    },
    /** Ends the app at once and keeps its home, as a crash would. */
    kill() {
      const ended = new Promise((r) => child.once("exit", r));
      child.kill("SIGKILL");
      return ended;
    },
  };
}

/** Runs SQL on the app's database, for made-up lists that the tests need. */
export function sql(db, text) {
  return execFileSync("sqlite3", ["-cmd", ".timeout 5000", db, text], { encoding: "utf8" });
}

export function machineChromium() {
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  throw new Error("these tests need Chromium: run scripts/bootstrap.sh test");
}

export async function startBrowser() {
  return chromium.launch({
    executablePath: process.env.QM_BROWSER || machineChromium(),
    headless: true,
    // Loopback only.
    args: ["--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--no-sandbox"],
  });
}

/** A page that records every console error and page error into `errors`. */
export async function openPage(browser, url, { width = 1280, height = 900 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(url);
  return { page, errors, context };
}

const AXE = readFileSync(new URL("../node_modules/axe-core/axe.min.js", import.meta.url), "utf8");

/** axe-core's serious and critical findings on the page as it is now. */
export async function axeFindings(page) {
  await page.evaluate(AXE);
  const found = await page.evaluate(async () => {
    // eslint-disable-next-line no-undef
    const result = await axe.run(document, { resultTypes: ["violations"] });
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).slice(0, 3).join(", ")})`);
  });
  return found;
}

// Starts a program and reads the address that it prints first.
function startProgram(command, args, pattern) {
  const child = spawn(command, args, { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  return new Promise((resolveUrl, reject) => {
    const read = (chunk) => {
      output += chunk;
      const found = output.match(pattern);
      if (found) resolveUrl({ url: found[0], stop: () => child.kill("SIGTERM") });
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    child.once("exit", () => reject(new Error(`${command} ended: ${output}`)));
  });
}

/**
 * The Maps stand-in and the number-data stand-in on loopback; `env` points the app at them and
 * `stop` ends both.
 */
export async function startStandins({ renderDelayMs = 40, feedDelayMs = 150 } = {}) {
  const root = new URL("../../../", import.meta.url).pathname;
  const maps = await startProgram(
    "node",
    [join(root, "tests/standins/maps/server.mjs"), "--port", "0", "--render-delay-ms", String(renderDelayMs), "--feed-delay-ms", String(feedDelayMs)],
    /http:\/\/127\.0\.0\.1:\d+/,
  );
  const numbers = await startProgram(join(BUILD_DIR, "tests/demo/demo_number_service"), [], /http:\/\/127\.0\.0\.1:[0-9a-z/]+/);
  return {
    env: { QM_MAPS_URL: maps.url, QM_SERVICE_URL: numbers.url },
    stop() {
      maps.stop();
      numbers.stop();
    },
  };
}

export { BUILD_DIR, until };
