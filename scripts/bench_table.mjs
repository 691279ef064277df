// Writes the table of bench/README.md from the results of one run of scripts/bench.sh:
//   node scripts/bench_table.mjs <folder of <name>.json files> <README.md> <note on the run>
// Each row puts a figure beside its target and the baseline of the same run, and says whether it
// meets the target. A benchmark that is missing from the run is said to be so, not left out.
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";

const [folder, readme, note] = process.argv.slice(2);

const runs = {};
function bench(name) {
  if (!(name in runs)) {
    const file = join(folder, `${name}.json`);
    runs[name] = existsSync(file) ? JSON.parse(readFileSync(file, "utf8")).benchmarks : null;
  }
  return runs[name];
}

class Missing extends Error {}

// The run of `name` whose benchmark name is `prefix` or begins with `prefix/`.
function entry(name, prefix) {
  const found = (bench(name) ?? []).find(
    (b) => b.run_name === prefix || b.run_name?.startsWith(`${prefix}/`) || b.name === prefix,
  );
  if (!found) throw new Missing(`${name}_bench has no ${prefix}`);
  if (found.error_occurred) throw new Missing(`${prefix} failed: ${found.error_message}`);
  return found;
}

const SECONDS = { ns: 1e-9, us: 1e-6, ms: 1e-3, s: 1 };
const seconds = (e) => e.real_time * SECONDS[e.time_unit];
const ms = (e) => seconds(e) * 1000;
const counter = (e, key) => {
  if (!(key in e)) throw new Missing(`${e.run_name} has no counter ${key}`);
  return e[key];
};

const fixed = (x, digits) => x.toLocaleString("en-US", { maximumFractionDigits: digits, minimumFractionDigits: digits });
const round = (x) => Math.round(x).toLocaleString("en-US");
const fmtMs = (x) => (x >= 1000 ? `${fixed(x / 1000, 2)} s` : `${fixed(x, x < 10 ? 1 : 0)} ms`);
const fmtS = (x) => `${fixed(x, x < 10 ? 2 : 1)} s`;
const mb = (x) => `${fixed(x, 1)} MB`;

// Each row: what is measured, the target as written, and a function of the run that gives the
// figures, the baseline and the verdict (true: meets; false: misses; null: no target).
const ROWS = [
  {
    what: "`startup`: the start of the process to the first answer of `/api/about`, with the shipped areas loaded; the idle server's memory",
    target: "200 ms; 60 MB",
    measure() {
      const e = entry("startup", "StartToFirstAnswer");
      const rss = counter(e, "idle_rss_mb");
      return { figure: `${fmtMs(ms(e))}; ${mb(rss)} resident (${round(counter(e, "areas"))} areas)`, baseline: "none", ok: ms(e) <= 200 && rss <= 60 };
    },
  },
  {
    what: "`clean_leads`: the cleaning tool on 100,000 rows of 36 columns, ~1.1 KB each, with website, e-mails and address, one thread",
    target: "100,000 rows/s",
    measure() {
      const tool = entry("clean_leads", "BM_CleanLeadsTool");
      const read = entry("clean_leads", "BM_ReadRecordsOnly");
      const rate = counter(tool, "items_per_second");
      return { figure: `${round(rate)} rows/s, ${fmtMs(ms(tool))}`, baseline: `reading the file's records alone: ${round(counter(read, "items_per_second"))} rows/s`, ok: rate >= 100000 };
    },
  },
  {
    what: "`phonetype`: rebuilding the number database from 1,000,000 report rows while a thread checks numbers",
    target: "5 s or less, under 250 MB, every check answered",
    measure() {
      const e = entry("phonetype", "BuildFromAMillionRows");
      const peak = counter(e, "peak_rss_MB");
      const pending = counter(e, "pending_checks");
      return { figure: `${fmtS(seconds(e))}, ${mb(peak)} peak, ${round(pending)} of ${round(counter(e, "checks"))} checks pending`, baseline: "", ok: seconds(e) <= 5 && peak < 250 && pending === 0 };
    },
  },
  {
    what: "`phonetype`: classifying 200,000 numbers over 100,000 blocks on one thread",
    target: "",
    measure() {
      return { figure: fmtS(seconds(entry("phonetype", "ClassifyNumbersOfManyBlocks"))), baseline: "", ok: null };
    },
  },
  {
    what: "`planning`: the preview of a search of all of the US (33,642 areas): parsing, planning, estimating and writing the answer; on a fresh database, and on one with 200 jobs, 100,000 leads and 4,800 covered areas",
    target: "100 ms",
    measure() {
      const all = (bench("planning") ?? []).filter((b) => b.run_name?.startsWith("BM_PreviewAllOfUs"));
      if (all.length === 0) throw new Missing("planning_bench has no BM_PreviewAllOfUs");
      const label = (b) => b.run_name.replace(/^BM_PreviewAllOfUs/, "").replace(/\/.*$/, "") || "fresh";
      return { figure: all.map((b) => `${fmtMs(ms(b))} ${label(b)}`).join("; "), baseline: "", ok: all.every((b) => ms(b) <= 100) };
    },
  },
  {
    what: "`engine`: scraping 500 and 3,000 places of the Maps stand-in at `-c 4`: wall time, the engine's peak memory, and the driver, browser and renderers together",
    target: "1.1× the baseline's time; under 60 MB; no growth from 500 to 3,000",
    measure() {
      const small = entry("engine", "BM_Engine/500");
      const large = entry("engine", "BM_Engine/3000");
      const bare = entry("engine", "BM_BarePlaywright/500");
      const ratio = seconds(small) / seconds(bare);
      const rss = [counter(small, "engine_rss_mb"), counter(large, "engine_rss_mb")];
      const browser = [counter(small, "browser_rss_mb"), counter(large, "browser_rss_mb")];
      return {
        figure: `${fmtS(seconds(small))} at 500 (${fixed(ratio, 2)}× the baseline), ${fmtS(seconds(large))} at 3,000; ${mb(rss[0])} and ${mb(rss[1])}; the whole tree ${mb(browser[0])} and ${mb(browser[1])} summed RSS, shared pages counted repeatedly`,
        baseline: `\`bench/bare_playwright.mjs\`, a bare Playwright script visiting the same pages with four pages: ${fmtS(seconds(bare))} at 500`,
        ok: ratio <= 1.1 && Math.max(...rss) < 60 && rss[1] <= rss[0] * 1.1,
      };
    },
  },
  {
    what: "`validation`: 200,000 pasted numbers over 100,000 blocks, from the request until the validator closes the list",
    target: "2 s",
    measure() {
      const e = entry("validation", "PasteAndValidate200000Numbers");
      const alone = entry("phonetype", "ClassifyNumbersOfManyBlocks");
      return { figure: `${fmtS(seconds(e))} (the answer ${fmtS(counter(e, "answer_s"))})`, baseline: `classifying them alone on one thread: ${fmtS(seconds(alone))}`, ok: seconds(e) <= 2 };
    },
  },
  {
    what: "`validation`: hostile pastes and uploads of 1 to 64 MB",
    target: "time linear in size (the rate at 64 MB at least half that at 1 MB)",
    measure() {
      const rates = (prefix) => [1, 64].map((size) => counter(entry("validation", `${prefix}/${size}`), "bytes_per_second") / 1e6);
      const paste = rates("ReadHostilePaste");
      const upload = rates("ReadHostileUpload");
      const shown = (r) => `${fixed(r[0], 0)} MB/s at 1 MB, ${fixed(r[1], 0)} MB/s at 64 MB`;
      return { figure: `pastes ${shown(paste)}; uploads ${shown(upload)}`, baseline: "", ok: paste[1] >= paste[0] / 2 && upload[1] >= upload[0] / 2 };
    },
  },
  {
    what: "`running_import`: importing 100,000 engine rows of 36 columns (~630 bytes each) into a job, one in ten set aside by the labels",
    target: "4 s or less, under 400 MB",
    measure() {
      const e = entry("running_import", "BM_ImportAndLabel");
      const peak = counter(e, "peak_memory_mb");
      return { figure: `${fmtS(seconds(e))}, ${mb(peak)} peak (with the benchmark's own copy of the file)`, baseline: "", ok: seconds(e) <= 4 && peak < 400 };
    },
  },
  {
    what: "`leads`: over HTTP on 200,000 leads of one list, one name and one city in twenty accented: a page of `/api/leads`; `/api/stats`; a text search; the sorts by company and by city, each ascending and descending; the full CSV export; relabelling the list, moving 20,000 leads aside or back",
    target: "300 ms; 300 ms; 500 ms; 300 ms each; 1.5 s; 1 s",
    measure() {
      // Each group is one figure of the row; a group of several runs shares its target.
      const groups = [[["BM_LeadsPage"], 300], [["BM_Stats"], 300], [["BM_Search"], 500],
        [["BM_Sort/company_asc", "BM_Sort/company_desc", "BM_Sort/city_asc", "BM_Sort/city_desc"], 300],
        [["BM_ExportCsv"], 1500], [["BM_Relabel"], 1000]];
      const missed = [];
      const figures = groups.map(([names, target]) => {
        const times = names.map((name) => ms(entry("leads", name)));
        names.forEach((name, i) => times[i] > target && missed.push(name.replace(/^BM_/, "")));
        if (names.length === 1) return fmtMs(times[0]);
        return names.map((name, i) => `${fmtMs(times[i])} ${name.replace(/^BM_Sort\//, "").replace("_", " ")}`).join(", ");
      });
      return {
        figure: figures.join("; ") + (missed.length ? ` (misses: ${missed.join(", ")})` : ""),
        baseline: `a relabel that moves nothing: ${fmtMs(ms(entry("leads", "BM_RelabelNoMove")))}`,
        ok: missed.length === 0,
      };
    },
  },
  {
    what: "`services_queue`: the database mode's queue with trivial jobs, four consumers of two workers each taking 20,000 jobs, on an empty table and on one with 1,000,000 finished rows",
    target: "2,000 jobs/s; no slower per claim with the million rows (within 15 %)",
    measure() {
      const empty = entry("services_queue", "BM_Claims/0");
      const full = entry("services_queue", "BM_Claims/1000000");
      const rate = [counter(empty, "jobs/s"), counter(full, "jobs/s")];
      const claim = [counter(empty, "time a claim of 10"), counter(full, "time a claim of 10")].map((s) => s * 1000);
      return {
        figure: `${round(rate[0])} jobs/s (${fixed(claim[0], 2)} ms a claim of 10) empty; ${round(rate[1])} jobs/s (${fixed(claim[1], 2)} ms) with the million rows`,
        baseline: "the same queue on an empty table",
        ok: Math.min(...rate) >= 2000 && claim[1] <= claim[0] * 1.15,
      };
    },
  },
];

const cell = (text) => String(text).replaceAll("|", "\\|");
const lines = ["| what | target | measured | baseline | meets the target |", "|---|---|---|---|---|"];
for (const row of ROWS) {
  let figure, baseline, verdict;
  try {
    const m = row.measure();
    figure = m.figure;
    baseline = m.baseline;
    verdict = m.ok === null ? "no target" : m.ok ? "yes" : "**no: misses**";
  } catch (error) {
    if (!(error instanceof Missing)) throw error;
    figure = `not measured: ${error.message}`;
    baseline = "";
    verdict = "**not measured**";
  }
  lines.push(`| ${cell(row.what)} | ${cell(row.target)} | ${cell(figure)} | ${cell(baseline)} | ${verdict} |`);
}

const BEGIN = "<!-- table of scripts/bench.sh: begin -->";
const END = "<!-- table of scripts/bench.sh: end -->";
const text = readFileSync(readme, "utf8");
const table = `${BEGIN}\n${note}\n\n${lines.join("\n")}\n${END}`;
const start = text.indexOf(BEGIN);
const stop = text.indexOf(END);
if (start < 0 || stop < start) throw new Error(`${readme} has no table markers`);
writeFileSync(readme, text.slice(0, start) + table + text.slice(stop + END.length));
