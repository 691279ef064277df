// United Kingdom: one area for each town, for want of a usable list of postcode districts.
import { geoContains } from "d3-geo";
import { britishRegion, regionNamed } from "./regions.mjs";
import { readDivisions } from "./sources.mjs";
import { townsOf } from "./towns.mjs";
import { distanceKm, groupBy, minBy, polygonsOf } from "./util.mjs";

const MIN_POPULATION = 2000;
const GREATER_LONDON = "GLA";

// GeoNames has no figure for some of London's main centres, such as Ealing and Hackney.
const LONDON_CENTRE_POPULATION = 50000;

const NATIONS = { ENG: "England", NIR: "Northern Ireland", SCT: "Scotland", WLS: "Wales" };

// Natural Earth's misspelt or unusual names, by GeoNames county code.
const COUNTY_NAMES = {
  D8: "County Durham",
  P9: "Berkshire",
  Q1: "Wirral",
  V7: "North Ayrshire",
  W1: "Perth and Kinross",
  W8: "Outer Hebrides",
  Y9: "Rhondda Cynon Taf",
};

function countyCode(county) {
  return county.properties.gn_a1_code.replace("GB.", "");
}

function populationOf(town) {
  const isLondonCentre = town.county === GREATER_LONDON && town.kind === "PPLA3";
  return town.population || (isLondonCentre ? LONDON_CENTRE_POPULATION : 0);
}

/** The outlines are coarse, so they decide only where the town's own county code is unknown. */
function countyOf(town, counties) {
  const distance = (county) =>
    Math.min(
      ...polygonsOf(county.geometry)
        .flat(2)
        .map((point) => distanceKm(point, town.point)),
    );
  return (
    counties.find((county) => countyCode(county) === town.county) ??
    counties.find((county) => geoContains(county, town.point)) ??
    minBy(counties, distance)
  );
}

/** The town's region, and the name that tells it from its namesakes. */
function locate(town, counties) {
  if (town.county === GREATER_LONDON) return { region: "LDN", within: "London" };
  // Natural Earth has Northern Ireland's districts as they were before 2015.
  if (town.region === "NIR") return { region: "NI", within: NATIONS.NIR };
  const county = countyOf(town, counties);
  return {
    region: regionNamed("GB", NATIONS[town.region]) ?? britishRegion(county),
    within: COUNTY_NAMES[countyCode(county)] ?? county.properties.name,
  };
}

export function gbAreas() {
  const counties = readDivisions("gbr");
  const areas = townsOf("GB")
    .filter((town) => populationOf(town) >= MIN_POPULATION)
    .map((town) => {
      const { region, within } = locate(town, counties);
      const place = `${town.name}, ${within === town.name ? NATIONS[town.region] : within}, UK`;
      return { key: town.id, region, place, postal: "", codes: 1, weight: populationOf(town) };
    });
  // Namesakes within one county would be the same search twice.
  return [...groupBy(areas, (area) => area.place).values()].map((namesakes) =>
    minBy(namesakes, (area) => -area.weight),
  );
}
