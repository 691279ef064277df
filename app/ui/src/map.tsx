// A country's regions drawn from its map file, shaded by how much of each is covered.
import { get } from "./api";
import type { Coverage } from "./types";
import { useLoad } from "./util";
import { ErrorNote, Loading } from "./parts";

interface MapFile {
  viewBox: string;
  regions: Record<string, { d: string; label: [number, number]; room: number }>;
}

const maps = new Map<string, Promise<MapFile>>();
function mapFile(country: string): Promise<MapFile> {
  const key = country.toLowerCase();
  let file = maps.get(key);
  if (!file) {
    file = get<MapFile>(`/data/${key}_map.json`);
    file.catch(() => maps.delete(key));
    maps.set(key, file);
  }
  return file;
}

// From nothing covered to all covered, in the accent's hue. A region searched at all is tinted
// visibly, since a first search covers only a small share of a state.
export function shade(pct: number): string {
  const t = pct > 0 ? 0.15 + (0.85 * Math.min(100, pct)) / 100 : 0;
  const mix = (a: number, b: number) => Math.round(a + (b - a) * t);
  return `rgb(${mix(226, 13)},${mix(232, 110)},${mix(236, 110)})`;
}

export function RegionMap({
  country,
  coverage,
  selected,
  onToggle,
  label,
}: {
  country: string;
  coverage?: Coverage;
  selected?: Set<string>;
  onToggle?: (code: string) => void;
  label: string;
}) {
  const file = useLoad(() => mapFile(country), [country]);
  if (file.error) return <ErrorNote message={file.error} retry={file.reload} />;
  if (!file.data) return <Loading what="the map" />;
  const { viewBox, regions } = file.data;
  return (
    <svg class="map" viewBox={viewBox} role="img" aria-label={label}>
      {Object.entries(regions).map(([code, region]) => {
        const info = coverage?.regions[code];
        const isSelected = selected?.has(code) ?? false;
        const fill = isSelected ? "#f1b24a" : shade(info?.pct ?? 0);
        return (
          <path
            d={region.d}
            fill={fill}
            class={isSelected ? "sel" : ""}
            onClick={onToggle ? () => onToggle(code) : undefined}
            style={onToggle ? undefined : { cursor: "default" }}
          >
            <title>
              {info ? `${info.name}: ${info.pct}% covered, ${info.leads.toLocaleString("en-US")} leads` : code}
            </title>
          </path>
        );
      })}
      {Object.entries(regions).map(([code, region]) =>
        region.room >= 14 ? (
          <text x={region.label[0]} y={region.label[1]} text-anchor="middle" dominant-baseline="middle"
            fill={(coverage?.regions[code]?.pct ?? 0) > 55 && !selected?.has(code) ? "#fff" : undefined}>
            {code}
          </text>
        ) : null,
      )}
    </svg>
  );
}

export function MapLegend({ selecting }: { selecting?: boolean }) {
  return (
    <div class="legend" aria-hidden="true">
      <span><span class="swatch" style={{ background: shade(0) }} />Not searched</span>
      <span><span class="swatch" style={{ background: shade(50) }} />Half covered</span>
      <span><span class="swatch" style={{ background: shade(100) }} />Covered</span>
      {selecting && <span><span class="swatch" style={{ background: "#f1b24a" }} />Chosen</span>}
    </div>
  );
}
