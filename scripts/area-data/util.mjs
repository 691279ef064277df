import { geoDistance } from "d3-geo";

const EARTH_RADIUS_KM = 6371;

/** Distance between two [longitude, latitude] points. */
export function distanceKm(a, b) {
  return geoDistance(a, b) * EARTH_RADIUS_KM;
}

/** The polygons of a GeoJSON Polygon or MultiPolygon; each is a list of rings, the outer first. */
export function polygonsOf(geometry) {
  return geometry.type === "Polygon" ? [geometry.coordinates] : geometry.coordinates;
}

/** The first item with the lowest score; undefined for an empty list. */
export function minBy(items, score) {
  let best;
  let lowest = Infinity;
  for (const item of items) {
    const value = score(item);
    if (value < lowest) [best, lowest] = [item, value];
  }
  return best;
}

export function groupBy(items, keyOf) {
  const groups = new Map();
  for (const item of items) {
    const key = keyOf(item);
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(item);
  }
  return groups;
}

/** Orders by character code, so that the output does not depend on the locale. */
export function compareText(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function mapPoints(polygons, convert) {
  return polygons.map((rings) => rings.map((ring) => ring.map((point) => convert(point))));
}
