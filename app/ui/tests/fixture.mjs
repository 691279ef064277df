// Made-up lists for the interface's tests: searches created through the app's own route, then
// given leads and coverage in its database as a finished run would leave them.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { sql } from "./harness.mjs";

export const MARKUP_COMPANY = `<img src=x onerror="window.__pwned=1"><b>Bold</b> & Sons Plumbing`;
export const SCRIPT_SITE = "javascript:window.__pwned=2";

const CITIES = ["Austin", "Dallas", "Houston", "San Antonio", "El Paso", "Plano", "Waco", "Tyler"];
const CATEGORIES = ["Plumber", "Plumber", "Plumber", "Water heater installation service", "Hardware store"];
const LINES = ["mobile", "mobile", "landline", "voip", null];

const quote = (v) => (v === null || v === undefined ? "NULL" : `'${String(v).replaceAll("'", "''")}'`);

function areasOf(country, region) {
  const bundle = process.env.QM_BUNDLE_DIR;
  const data = JSON.parse(readFileSync(join(bundle, "data", "areas.json"), "utf8"));
  return data[country][region].areas;
}

/** Two finished searches with leads, one waiting, a folder; returns their ids. */
export async function fillLists(app, { leads = 120 } = {}) {
  const make = async (body) => {
    const { status, body: answer } = await app.post("/api/jobs", body);
    if (status !== 200) throw new Error(`creating a search failed: ${JSON.stringify(answer)}`);
    return answer.id;
  };
  // The queue worker takes the oldest waiting search: the first one keeps it busy, so that it never
  // starts the two that are made finished below while they are still waiting.
  const waiting = await make({ niche: "electrician", country: "US", regions: ["FL"] });
  const plumbers = await make({ niche: "plumber", country: "US", regions: ["TX"], amount: 1000 });
  const roofers = await make({ niche: "roofing contractor", country: "US", regions: ["OK", "KS"] });

  const rows = [];
  for (let i = 0; i < leads; i++) {
    const company = i === 0 ? MARKUP_COMPANY : `${["Lone Star", "Capital", "Bluebonnet", "Alamo", "Trinity"][i % 5]} Plumbing ${i + 1}`;
    const website = i === 0 ? SCRIPT_SITE : i % 3 === 0 ? "" : `https://plumbing-${i + 1}.example/`;
    const day = String(28 - (i % 12)).padStart(2, "0");
    rows.push(
      `(${plumbers}, ${quote(company)}, ${quote(`+1512555${String(1000 + i).slice(-4)}`)}, ${quote(i % 4 === 0 ? `office${i}@plumbing.example` : "")}, ` +
        `${quote(website)}, ${quote(`${100 + i} Main St`)}, ${quote(CITIES[i % CITIES.length])}, 'TX', ${quote(String(75000 + i))}, ` +
        `${quote(CATEGORIES[i % CATEGORIES.length])}, ${quote((3 + (i % 20) / 10).toFixed(1))}, ${quote(String((i * 7) % 300))}, ` +
        `${quote(`place-${i}`)}, 0, ${quote(`2026-12-${day} 10:00:00`)}, ${quote(LINES[i % LINES.length])})`,
    );
  }
  const texas = areasOf("US", "TX").slice(0, 700);
  const covered = texas
    .map(([id, , , codes]) => `('plumber', 'US', 'TX', ${quote(id)}, ${codes}, ${plumbers}, '2026-12-28 10:00:00')`)
    .join(",");
  sql(
    app.db,
    `BEGIN;
     INSERT INTO leads (job_id, company, phone, email, website, address, city, state, postal, category, rating, reviews, place_id, toll_free, created_at, line_type) VALUES ${rows.join(",")};
     INSERT INTO coverage (niche_key, country, region, area_id, ncodes, job_id, done_at) VALUES ${covered};
     UPDATE jobs SET status='done', queries_done=${texas.length}, raw_rows=${leads}, started_at='2026-12-28 09:00:00', finished_at='2026-12-28 11:00:00', run_seconds=7200 WHERE id=${plumbers};
     UPDATE jobs SET status='failed', error='Google Maps stopped answering. Try again later.', queries_done=40, finished_at='2026-12-28 12:00:00' WHERE id=${roofers};
     INSERT INTO folders (name, niche_key, created_at) VALUES ('Texas plumbers', 'plumber', '2026-12-28 09:00:00');
     UPDATE jobs SET folder_id=(SELECT MAX(id) FROM folders) WHERE id=${plumbers};
     COMMIT;`,
  );
  const pasted = await app.post("/api/validations", {
    text: "(512) 555-0134\n+1 737 555 0199\nnot a number\n",
    name: "Pasted numbers",
    country: "US",
  });
  if (pasted.status !== 200) throw new Error(`creating a validation failed: ${JSON.stringify(pasted.body)}`);
  return { plumbers, roofers, waiting, validation: pasted.body.id };
}
