// Turns projected outlines into one simplified SVG path and a label point for each region.
import polylabel from "polylabel";
import { merge } from "topojson-client";
import { topology } from "topojson-server";
import { planarRingArea, presimplify, simplify } from "topojson-simplify";
import { compareText, groupBy, mapPoints, minBy } from "./util.mjs";

// All in viewBox units.
const LONGER_SIDE = 1000;
const MARGIN = 5;
const MIN_DETAIL_AREA = 0.8;
const MIN_RING_AREA = 4;

const round = (value) => Math.round(value * 10) / 10;

function extent(points, axis) {
  const values = points.map((point) => point[axis]).sort((a, b) => a - b);
  return { start: values[0], length: values.at(-1) - values[0] };
}

/** The size of a viewBox that fits the polygons, and the conversion of points into it. */
function frame(polygons) {
  const axes = [0, 1].map((axis) => extent(polygons.flat(2), axis));
  const scale = (LONGER_SIDE - 2 * MARGIN) / Math.max(...axes.map(({ length }) => length));
  return {
    size: axes.map(({ length }) => Math.round(length * scale) + 2 * MARGIN),
    fit: (point) => axes.map(({ start }, axis) => (point[axis] - start) * scale + MARGIN),
    scale,
  };
}

/** Leaves out specks of land and water, but never a region's main polygon, however small. */
function withoutSpecks(polygons, minArea) {
  const main = minBy(polygons, ([outer]) => -planarRingArea(outer));
  const visible = (ring) => planarRingArea(ring) >= minArea;
  return [main, ...polygons.filter((rings) => rings !== main && visible(rings[0]))].map(
    ([outer, ...holes]) => [outer, ...holes.filter(visible)],
  );
}

/** Merges and simplifies through a topology, so that neighbours keep one common border. */
function simplifiedRegions(outlines, scale) {
  const features = outlines.map(({ region, polygons }) => ({
    type: "Feature",
    id: region,
    geometry: { type: "MultiPolygon", coordinates: polygons },
  }));
  const detailed = topology({ land: { type: "FeatureCollection", features } }, 1e5);
  const simple = simplify(presimplify(detailed), MIN_DETAIL_AREA / scale ** 2);
  return [...groupBy(simple.objects.land.geometries, ({ id }) => id)]
    .map(([region, parts]) => ({
      region,
      polygons: withoutSpecks(merge(simple, parts).coordinates, MIN_RING_AREA / scale ** 2),
    }))
    .sort((a, b) => compareText(a.region, b.region));
}

function drawRegion(polygons) {
  const ringPath = (ring) =>
    `M${ring
      .slice(0, -1)
      .map((point) => point.map(round))
      .join(" ")}Z`;
  const label = polylabel(polygons[0], 0.1);
  return {
    d: polygons.flat().map(ringPath).join(""),
    label: [round(label[0]), round(label[1])],
    room: round(label.distance),
  };
}

export function drawMap(outlines) {
  const frameOf = (shapes) => frame(shapes.flatMap(({ polygons }) => polygons));
  const regions = simplifiedRegions(outlines, frameOf(outlines).scale);
  // Framed anew, as a far-off speck may have gone.
  const { size, fit } = frameOf(regions);
  return {
    viewBox: `0 0 ${size.join(" ")}`,
    regions: Object.fromEntries(
      regions.map(({ region, polygons }) => [region, drawRegion(mapPoints(polygons, fit))]),
    ),
  };
}
