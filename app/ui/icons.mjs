// The page's two icons, drawn here: a white map pin on a rounded teal tile, with a nib's slit in
// the pin's head. The SVG and the PNG come from the same few numbers.
import { deflateSync } from "node:zlib";

const TEAL = [13, 110, 110];
// In a square of side 1: the tile, the pin's head and its tip, and the slit.
const TILE = { inset: 0.04, radius: 0.2 };
const HEAD = { x: 0.5, y: 0.42, r: 0.2 };
const TIP = { x: 0.5, y: 0.84 };
const SLIT = { half: 0.018, from: 0.42, to: 0.64, hole: 0.06 };

export function iconSvg() {
  const s = 64;
  const p = (v) => +(v * s).toFixed(2);
  const side = Math.asin(HEAD.r / (TIP.y - HEAD.y));
  const dx = HEAD.r * Math.cos(side);
  const dy = HEAD.r * Math.sin(side);
  const left = `${p(HEAD.x - dx)},${p(HEAD.y + dy)}`;
  const right = `${p(HEAD.x + dx)},${p(HEAD.y + dy)}`;
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${s} ${s}">
<rect x="${p(TILE.inset)}" y="${p(TILE.inset)}" width="${p(1 - 2 * TILE.inset)}" height="${p(1 - 2 * TILE.inset)}" rx="${p(TILE.radius)}" fill="rgb(${TEAL})"/>
<path d="M${left} A${p(HEAD.r)},${p(HEAD.r)} 0 1 1 ${right} L${p(TIP.x)},${p(TIP.y)} Z" fill="#fff"/>
<circle cx="${p(HEAD.x)}" cy="${p(SLIT.from)}" r="${p(SLIT.hole)}" fill="rgb(${TEAL})"/>
<rect x="${p(HEAD.x - SLIT.half)}" y="${p(SLIT.from)}" width="${p(2 * SLIT.half)}" height="${p(SLIT.to - SLIT.from)}" fill="rgb(${TEAL})"/>
</svg>
`;
}

// Coverage of a pixel's point by each shape.
function inTile(x, y) {
  const q = (v) => Math.abs(v - 0.5) - (0.5 - TILE.inset) + TILE.radius;
  const qx = q(x);
  const qy = q(y);
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) < TILE.radius;
}
function inPin(x, y) {
  if (Math.hypot(x - HEAD.x, y - HEAD.y) < HEAD.r) return true;
  // The two sides run from the tip to where they touch the head.
  const side = Math.asin(HEAD.r / (TIP.y - HEAD.y));
  if (y <= HEAD.y + HEAD.r * Math.sin(side) || y >= TIP.y) return false;
  return Math.abs(x - TIP.x) < (TIP.y - y) * Math.tan(side);
}
function inSlit(x, y) {
  if (Math.hypot(x - HEAD.x, y - SLIT.from) < SLIT.hole) return true;
  return Math.abs(x - HEAD.x) < SLIT.half && y > SLIT.from && y < SLIT.to;
}

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return ~c >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
  return Buffer.concat([head, data, crc]);
}

export function iconPng(size) {
  const n = 4; // samples per side of a pixel
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let py = 0; py < size; py++) {
    rows[py * (size * 4 + 1)] = 0;
    for (let px = 0; px < size; px++) {
      let tile = 0;
      let white = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const x = (px + (sx + 0.5) / n) / size;
          const y = (py + (sy + 0.5) / n) / size;
          if (!inTile(x, y)) continue;
          tile++;
          if (inPin(x, y) && !inSlit(x, y)) white++;
        }
      }
      const at = py * (size * 4 + 1) + 1 + px * 4;
      const w = tile ? white / tile : 0;
      for (let i = 0; i < 3; i++) rows[at + i] = Math.round(TEAL[i] * (1 - w) + 255 * w);
      rows[at + 3] = Math.round((255 * tile) / (n * n));
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
