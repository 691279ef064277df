import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const read = (name) => readFileSync(new URL(name, import.meta.url));
const data = JSON.parse(read("areas.json"));

const EXPECTED = {
  US: {
    regions: `AK AL AR AZ CA CO CT DC DE FL GA HI IA ID IL IN KS KY LA MA MD ME MI MN MO MS MT NC ND
      NE NH NJ NM NV NY OH OK OR PA RI SC SD TN TX UT VA VT WA WI WV WY`,
    postal: /^\d{5}$/,
    about: 33600,
  },
  CA: { regions: "AB BC MB NB NL NS NT NU ON PE QC SK YT", postal: /^[A-Z]\d[A-Z]$/, about: 1600 },
  GB: { regions: "EE EM LDN NE NI NW SCO SE SW WAL WM YH", postal: /^$/, about: 2800 },
  AU: { regions: "ACT NSW NT QLD SA TAS VIC WA", postal: /^\d{4}$/, about: 2700 },
};

const areas = Object.entries(data).flatMap(([country, regions]) =>
  Object.entries(regions).flatMap(([region, record]) =>
    record.areas.map(([id, place, postal, , weight]) => ({
      country,
      region,
      id,
      place,
      postal,
      weight,
    })),
  ),
);
const byId = new Map(areas.map((area) => [area.id, area]));

function contains(path, [x, y]) {
  let inside = false;
  for (const ring of path.match(/[^MZ]+/g)) {
    const points = ring.split(" ").map((point) => point.split(",").map(Number));
    points.forEach(([ax, ay], i) => {
      const [bx, by] = points.at(i - 1);
      if (ay > y !== by > y && x < ax + ((y - ay) * (bx - ax)) / (by - ay)) inside = !inside;
    });
  }
  return inside;
}

for (const [country, expected] of Object.entries(EXPECTED)) {
  const regionCodes = expected.regions.split(/\s+/);

  test(`${country}: every region has areas that are safe in a query line`, () => {
    assert.deepEqual(Object.keys(data[country]), regionCodes);
    for (const region of Object.values(data[country])) {
      assert.ok(region.name && region.areas.length > 0);
      assert.equal(
        region.codes,
        region.areas.reduce((sum, area) => sum + area[3], 0),
      );
      for (const [id, place, postal, ...numbers] of region.areas) {
        assert.match(id, new RegExp(`^${country}-[A-Z0-9]+$`));
        assert.match(place, /^[\p{Lu}\d][\p{L}\d ,.'()-]*$/u);
        assert.match(postal, expected.postal);
        assert.ok(numbers.length === 2 && numbers.every((n) => Number.isInteger(n) && n > 0), id);
      }
    }
    const count = areas.filter((area) => area.country === country).length;
    assert.ok(Math.abs(count / expected.about - 1) < 0.05, `${count} areas`);
  });

  test(`${country}: the map is small and labels every region inside its own shape`, () => {
    const bytes = read(`${country.toLowerCase()}_map.json`);
    assert.ok(bytes.length < 150_000);
    const { viewBox, regions } = JSON.parse(bytes);
    const [, , width, height] = viewBox.split(" ").map(Number);
    assert.deepEqual(Object.keys(regions), regionCodes);
    for (const [code, { d, label, room }] of Object.entries(regions)) {
      assert.match(d, /^(M[\d.]+,[\d.]+( [\d.]+,[\d.]+){2,}Z)+$/, code);
      for (const [, x, y] of d.matchAll(/([\d.]+),([\d.]+)/g))
        assert.ok(x <= width && y <= height, code);
      assert.deepEqual(
        regionCodes.filter((other) => contains(regions[other].d, label)),
        [code],
      );
      assert.ok(room > 0, code);
    }
  });
}

test("no id and no search occurs twice", () => {
  assert.equal(byId.size, areas.length);
  const searches = new Set(areas.map((area) => `${area.place} ${area.postal}`));
  assert.equal(searches.size, areas.length);
});

test("known areas keep their id, region, name and rough weight", () => {
  for (const [id, region, place, leastWeight] of [
    ["US-10001", "NY", "New York", 50_000],
    ["US-63101", "MO", "Saint Louis", 2_000],
    ["CA-G1R", "QC", "Québec", 10_000],
    ["CA-G7X", "QC", "Jonquière", 2_000],
    ["CA-X0A", "NU", "Iqaluit", 2_000],
    ["GB-2655138", "EM", "Boston, Lincolnshire, UK", 30_000],
    ["AU-0800", "NT", "Darwin", 50_000],
    ["AU-2600", "ACT", "Canberra", 50_000],
  ]) {
    const area = byId.get(id);
    assert.deepEqual([area?.region, area?.place], [region, place], id);
    assert.ok(area.weight >= leastWeight, id);
  }
});

test("military, box and novelty codes are not searched", () => {
  for (const id of ["US-09001", "US-10008", "CA-H0H", "AU-0801", "AU-7001", "AU-9999"]) {
    assert.ok(!byId.has(id), id);
  }
});
