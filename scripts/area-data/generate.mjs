// Writes areas.json and the four maps into app/data. README.md gives their formats.
import { writeFileSync } from "node:fs";
import { auAreas } from "./au.mjs";
import { caAreas } from "./ca.mjs";
import { gbAreas } from "./gb.mjs";
import { drawMap } from "./map.mjs";
import { auOutlines, caOutlines, gbOutlines, usOutlines } from "./outlines.mjs";
import { REGION_NAMES } from "./regions.mjs";
import { usAreas } from "./us.mjs";
import { compareText, groupBy } from "./util.mjs";

const COUNTRIES = {
  US: { areas: usAreas, outlines: usOutlines },
  CA: { areas: caAreas, outlines: caOutlines },
  GB: { areas: gbAreas, outlines: gbOutlines },
  AU: { areas: auAreas, outlines: auOutlines },
};

function regionRecords(country, areas) {
  const records = {};
  const byRegion = groupBy(areas, (area) => area.region);
  for (const code of byRegion.keys()) {
    if (!(code in REGION_NAMES[country])) throw new Error(`unknown region ${code} in ${country}`);
  }
  for (const [code, name] of Object.entries(REGION_NAMES[country])) {
    const own = byRegion.get(code).sort((a, b) => compareText(a.key, b.key));
    records[code] = {
      name,
      codes: own.reduce((sum, area) => sum + area.codes, 0),
      areas: own.map((a) => [`${country}-${a.key}`, a.place, a.postal, a.codes, a.weight]),
    };
  }
  return records;
}

/** Compact JSON with one area or one map region to a line, so that a change reads well in a diff. */
function write(name, value) {
  const text = JSON.stringify(value).replace(/\["[A-Z]{2}-|"[A-Z]{2,3}":\{/g, "\n$&") + "\n";
  writeFileSync(new URL(`../../app/data/${name}`, import.meta.url), text);
  console.log(`${name}: ${Buffer.byteLength(text)} bytes`);
}

const allAreas = {};
for (const [country, { areas, outlines }] of Object.entries(COUNTRIES)) {
  allAreas[country] = regionRecords(country, areas());
  write(`${country.toLowerCase()}_map.json`, drawMap(outlines()));
}
write("areas.json", allAreas);
