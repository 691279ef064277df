// Each country's land, projected onto a plane, as a list of { region, polygons }.
import { geoConicConformal, geoConicEqualArea, geoTransverseMercator } from "d3-geo";
import { feature } from "topojson-client";
import { britishRegion, regionNamed } from "./regions.mjs";
import { readDivisions, readJson } from "./sources.mjs";
import { mapPoints, polygonsOf } from "./util.mjs";

function outlines(features, regionOf, project) {
  return features
    .map((land) => ({
      region: regionOf(land),
      polygons: mapPoints(polygonsOf(land.geometry), project),
    }))
    .filter(({ region }) => region);
}

export function usOutlines() {
  // Already projected, with Alaska and Hawaii as insets.
  const atlas = readJson("us-atlas/states-albers-10m.json");
  return outlines(
    feature(atlas, atlas.objects.states).features,
    ({ properties }) => regionNamed("US", properties.name),
    (point) => point,
  );
}

export function caOutlines() {
  return outlines(
    readDivisions("can"),
    ({ properties }) => properties.postal,
    geoConicConformal().parallels([49, 77]).rotate([92, 0]),
  );
}

export function gbOutlines() {
  return outlines(readDivisions("gbr"), britishRegion, geoTransverseMercator().rotate([2, 0]));
}

export function auOutlines() {
  // Jervis Bay has a New South Wales postcode.
  const stateName = (name) => (name === "Jervis Bay Territory" ? "New South Wales" : name);
  return outlines(
    readDivisions("aus"),
    ({ properties }) => regionNamed("AU", stateName(properties.name)),
    geoConicEqualArea().parallels([-18, -36]).rotate([-134, 0]),
  );
}
