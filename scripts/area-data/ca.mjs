// Canada: one area for each forward sortation area (the first three characters of a postal code).
import source from "zipcodes/lib/codesCanada.js";
import { townFinder, withWeights } from "./towns.mjs";

const SANTA_CLAUS = "H0H";

// For a place that GeoNames lacks: a code covers thousands of people even in the countryside.
const TYPICAL_WEIGHT = 5000;

// prettier-ignore
const PROVINCE_BY_LETTER = {
  A: "NL", B: "NS", C: "PE", E: "NB", G: "QC", H: "QC", J: "QC", K: "ON", L: "ON", M: "ON", N: "ON",
  P: "ON", R: "MB", S: "SK", T: "AB", V: "BC", X: "NT", Y: "YT",
};

// Codes whose description does not yield a town. In the big cities it names quarters, some of
// which share their name with a town elsewhere.
const PLACE_BY_CODE = [
  [/^M/, "Toronto"],
  [/^H[1-5]/, "Montréal"],
  [/^H7/, "Laval"],
  [/^G[12]/, "Québec"],
  [/^K1A/, "Ottawa"],
  [/^B2V/, "Dartmouth"],
  [/^B3[H-S]/, "Halifax"],
  [/^E1A/, "Dieppe"],
  [/^E2[H-S]/, "Saint John"],
  [/^K0H/, "Inverary"],
  [/^P0K/, "Iroquois Falls"],
  [/^V0N/, "Whistler"],
];

// The source has U+FFFD in place of every accented letter.
const ACCENTED_WORDS = `Adèle Bélair Châteauguay Chénéville Dorothée Émile Épiphanie Félicien Gaspé
  Geneviève Hébert Hébertville Île Îles Jérôme Jonquière Lamèque Laterrière Lévis mère
  Métabetchouan Pelé Pocatière Prévost Rivière Rivières Thérèse Trinité Valère Vallée`.split(/\s+/);
const REPAIRS = new Map(
  ACCENTED_WORDS.map((word) => [word.replace(/[^a-z]/gi, "\ufffd").toLowerCase(), word]),
);

// "Regina Northeast And East Central": from the first such word on, the text is no longer a name.
const PART_OF_TOWN =
  / ((North|South)(east|west|ern)?|East|West|Central|Inner|Outer|Upper|Lower|Outskirts|Extremities|Rcm)\b.*/;

function provinceOf(code) {
  return /^X0[A-C]/.test(code) ? "NU" : PROVINCE_BY_LETTER[code[0]];
}

function placeOf({ zip, city, state, latitude }) {
  const fixed = PLACE_BY_CODE.find(([codes]) => codes.test(zip));
  if (fixed) return fixed[1];

  // A comma in the description has pushed its end into `state` and emptied `latitude`.
  const description = latitude === null ? `${city}, ${state}` : city;
  // A rural code reads "Region (main town)", an urban one "Town Part (quarters)".
  const mainTown = zip[1] === "0" && description.match(/\((.+)\)/)?.[1];
  return (mainTown || city.replace(/ \(.*/, "").replace(PART_OF_TOWN, ""))
    .replaceAll("- ", "-")
    .replace(/[a-z]*\ufffd[a-z\ufffd]*/gi, (word) => REPAIRS.get(word.toLowerCase()) ?? word)
    .replace(/(?<=^|[ -]|\b(?:d|l|qu)'|\bmc)[a-z]/gi, (letter) => letter.toUpperCase())
    .replace(/-(Aux|De|Des|Du|La|Le|Sur)(?=-)/g, (particle) => particle.toLowerCase());
}

export function caAreas() {
  const findTown = townFinder("CA");
  const areas = Object.values(source.codes)
    .filter((row) => row.zip !== SANTA_CLAUS)
    .map((row) => {
      const region = provinceOf(row.zip);
      const name = placeOf(row);
      // A rural code can be far wider than the matching distance.
      const located = row.latitude !== null && row.zip[1] !== "0";
      const town = findTown(region, name, located ? [row.longitude, row.latitude] : undefined);
      const place = town?.name ?? name;
      return { key: row.zip, region, place, postal: row.zip, codes: 1, towns: town ? [town] : [] };
    });
  return withWeights(areas, () => TYPICAL_WEIGHT);
}
