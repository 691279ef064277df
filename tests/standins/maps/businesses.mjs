// Made-up businesses, the same every time for the same niche and index.

import { readFileSync } from 'node:fs';

const SURNAMES = [
  'Hartley', 'Okafor', 'Lindqvist', 'Moreno', 'Abernathy', 'Castellano', 'Whitfield', 'Nakamura',
  'Delgado', 'Fairbanks', 'Kowalski', 'Brennan', 'Osei', 'Prescott', 'Valdez', 'Thornton',
  'Ashby', 'Mbeki', 'Calloway', 'Sorensen', 'Iverson', 'Gallagher', 'Ramires', 'Winslow',
];
const SUFFIXES = ['& Sons', 'Co.', 'Services', 'Pros', 'Group', 'Experts', 'LLC', '24/7'];
const STREETS = [
  'Main St', 'Oak Ave', 'Maple Dr', 'Cedar Ln', 'Elm St', 'Park Blvd', 'Lake Rd', 'Hill St',
  'Washington Ave', 'Pine St', 'River Rd', 'Sunset Blvd',
];
const CITIES = [
  ['Denver', 'CO', '802'], ['Austin', 'TX', '787'], ['Columbus', 'OH', '432'],
  ['Portland', 'OR', '972'], ['Raleigh', 'NC', '276'], ['Tucson', 'AZ', '857'],
];
// The area codes that the number-data stand-in fills (tests/standins/service/), with their
// regions. It gives every exchange of them a carrier but the N11 ones and 555, so each phone made
// here has a real line type.
const AREA_CODES = readFileSync(new URL('../service/area_codes.csv', import.meta.url), 'utf8')
  .split('\n').slice(1).map((line) => line.trim().split(','))
  .filter((cells) => cells.length === 2)
  .map(([npa, region]) => ({ npa: Number(npa), region }));
const OFF_NICHE = ['Hardware store', 'Real estate agency', 'Coffee shop', 'Car wash',
  'Insurance agency', 'Storage facility'];
const REVIEW_TEXTS = [
  'Came the same day and fixed it fast. Fair price.',
  'Friendly, on time and tidy. Would call again.',
  'Took a while to answer the phone, but the work was good.',
  'Explained everything before starting. Recommended.',
  'Not cheap, but they know what they are doing.',
  'Second time using them, still great.',
];
const WHEN = ['a week ago', '2 weeks ago', 'a month ago', '3 months ago', 'a year ago'];
const DAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

export function hash32(text) {
  let h = 0x811c9dc5;
  for (const byte of Buffer.from(text, 'utf8')) {
    h ^= byte;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h >>> 0;
}

function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (n) => Math.floor(next() * n),
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
  };
}

// A phone of the state's area codes, from two draws of a business's generator.
function phoneOf(state, areaDraw, line) {
  const own = AREA_CODES.filter((code) => code.region === state);
  const codes = own.length ? own : AREA_CODES;
  let nxx = 200 + (hash32(`${areaDraw}:${line}`) % 800);
  while (nxx % 100 === 11 || nxx === 555) nxx += 1;
  const digits = `${codes[areaDraw % codes.length].npa}${nxx}${String(line).padStart(4, '0')}`;
  return {
    phone: `(${digits.slice(0, 3)}) ${digits.slice(3, 6)}-${digits.slice(6)}`,
    phoneE164: `+1${digits}`,
  };
}

function hex16(big) {
  return big.toString(16).padStart(16, '0');
}

function titleCase(text) {
  return text.replace(/\b\w/g, (c) => c.toUpperCase());
}

// "plumber" → "Plumbing"-like noun for names, and the category itself.
function nicheWords(niche) {
  const words = niche.trim().toLowerCase().split(/\s+/).filter(Boolean);
  const base = words.length ? words.join(' ') : 'business';
  return { category: titleCase(base), noun: titleCase(base) };
}

export function slugOf(name) {
  return name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');
}

export function makeBusiness(niche, index) {
  const nicheHash = hash32(niche.toLowerCase());
  const rng = generator(hash32(`${niche.toLowerCase()}:${index}`));
  const words = nicheWords(niche);
  const surname = rng.pick(SURNAMES);
  const name = `${surname} ${words.noun} ${rng.pick(SUFFIXES)}`;
  const slug = `${slugOf(name)}-${index}`;
  const [city, state, zipPrefix] = rng.pick(CITIES);
  const zip = `${zipPrefix}${String(rng.int(100)).padStart(2, '0')}`;
  const street = `${100 + rng.int(9800)} ${rng.pick(STREETS)}`;
  const offNiche = rng.chance(0.15);
  const category = offNiche ? rng.pick(OFF_NICHE) : words.category;
  const categories = [category];
  if (rng.chance(0.5)) categories.push(offNiche ? words.category : 'Contractor');
  const high = (BigInt(nicheHash) << 32n) | BigInt(index >>> 0);
  const low = (BigInt(rng.int(0x7fffffff)) << 33n) | (BigInt(rng.int(0x7fffffff)) << 2n) | 3n;
  const reviewCount = rng.chance(0.1) ? 0 : 1 + rng.int(rng.chance(0.2) ? 2500 : 180);
  const siteRoll = rng.next();
  const website = siteRoll < 0.2 ? '' : siteRoll < 0.22 ? `ftp://files.${slug}.example/` : 'site';
  const siteFault = rng.chance(0.1) ? rng.pick(['500', 'drop', 'stall']) : '';
  const placeId = `ChIJ${Buffer.from(`${nicheHash}:${index}:${surname}`).toString('base64url').slice(0, 23)}`;
  const reviews = [];
  const shown = Math.min(reviewCount, 3 + rng.int(25));
  for (let i = 0; i < shown; i += 1) {
    reviews.push({
      id: `Ci9${Buffer.from(`${slug}:${i}`).toString('base64url')}`,
      author: `${rng.pick(['Sam', 'Alex', 'Jordan', 'Priya', 'Chen', 'Maria', 'Tom', 'Aisha'])} ${rng.pick(SURNAMES)}`,
      stars: 1 + rng.int(5),
      when: rng.pick(WHEN),
      text: rng.pick(REVIEW_TEXTS),
    });
  }
  const hours = DAYS.map((day, i) => [day, i === 6 ? 'Closed' : rng.chance(0.2) ? 'Open 24 hours' : '8 AM–5 PM']);
  const { phone, phoneE164 } = phoneOf(state, rng.int(600), 100 + rng.int(9000));
  return {
    niche,
    index,
    name,
    slug,
    category,
    categories,
    address: `${street}, ${city}, ${state} ${zip}`,
    phone: rng.chance(0.05) ? '' : phone,
    phoneE164,
    plusCode: `${'23456789CFGHJMPQRVWX'[rng.int(20)]}${'23456789CFGHJMPQRVWX'[rng.int(20)]}X${rng.int(10)}+${rng.int(10)}F ${city}, ${state}`,
    lat: 39.6 + rng.int(2000) / 10000,
    lon: -105.1 + rng.int(2000) / 10000,
    rating: reviewCount ? (30 + rng.int(21)) / 10 : 0,
    reviewCount,
    website,
    wrapWebsite: rng.chance(0.3),
    siteFault,
    siteEmails: rng.chance(0.15) ? [] : [`info@${slug}.example`, `office.${slug}@example.com`],
    status: rng.chance(0.03) ? 'Permanently closed' : rng.chance(0.03) ? 'Temporarily closed' : '',
    price: rng.chance(0.3) ? '$$' : '',
    menu: rng.chance(0.1),
    booking: rng.chance(0.2),
    dataId: `0x${hex16(high)}:0x${hex16(low)}`,
    cid: low.toString(10),
    placeId,
    reviews,
    hours,
  };
}

// Finds the niche and index back from a data id, for the niches met so far.
export function locate(dataId, niches) {
  const match = /^0x([0-9a-f]{16}):0x[0-9a-f]{16}$/.exec(dataId);
  if (!match) return null;
  const high = BigInt(`0x${match[1]}`);
  const nicheHash = Number(high >> 32n);
  const index = Number(high & 0xffffffffn);
  const niche = niches.get(nicheHash);
  return niche === undefined ? null : { niche, index };
}

// In the language of the search that links to it.
export function placePath(business, hl = 'en') {
  const name = encodeURIComponent(business.name).replace(/%20/g, '+');
  return `/maps/place/${name}/data=!4m7!3m6!1s${business.dataId}!8m2!3d${business.lat.toFixed(7)}` +
    `!4d${business.lon.toFixed(7)}!16s%2Fg%2F11${business.slug.length}!19s${business.placeId}` +
    `?authuser=0&hl=${encodeURIComponent(hl || 'en')}&rclk=1`;
}
