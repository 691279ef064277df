// Draws the app's icon, a white map pin over a quill's nib on a teal tile, and writes it as an
// ICNS file of PNG images: node draw.mjs <out.icns>
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const SIZES = [
  ['icp4', 16], ['icp5', 32], ['icp6', 64], ['ic07', 128], ['ic08', 256], ['ic09', 512], ['ic10', 1024],
];
const SAMPLES = 3; // per side of a pixel

// Shapes in a unit square, y downwards. Each gives the signed distance to its edge, negative inside.
const box = (x, y, half, radius) => {
  const qx = Math.abs(x - 0.5) - half + radius;
  const qy = Math.abs(y - 0.5) - half + radius;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
};
const circle = (x, y, cx, cy, r) => Math.hypot(x - cx, y - cy) - r;
// The pin: a round head that narrows to a point below it.
const pin = (x, y) => {
  const head = circle(x, y, 0.5, 0.4, 0.2);
  const px = Math.abs(x - 0.5);
  const tip = 0.82;
  // The two straight sides that run from the head's flanks to the tip.
  const side = (px * (tip - 0.4) + (y - tip) * 0.2) / Math.hypot(tip - 0.4, 0.2);
  const cone = y > 0.4 && y < tip ? side : Infinity;
  return Math.min(head, cone);
};
// The nib inside the head: a slit and its breathing hole, cut out of the pin.
const nib = (x, y) =>
  Math.min(circle(x, y, 0.5, 0.4, 0.065), Math.max(Math.abs(x - 0.5) - 0.012, y < 0.4 ? 1 : y - 0.66));

function colour(x, y) {
  if (box(x, y, 0.45, 0.1) > 0) return [0, 0, 0, 0];
  const shade = 0.75 + 0.25 * (1 - y);
  const tile = [Math.round(18 * shade), Math.round(128 * shade), Math.round(124 * shade), 255];
  if (pin(x, y) < 0 && nib(x, y) > 0) return [250, 247, 238, 255];
  return tile;
}

function render(size) {
  const pixels = Buffer.alloc(size * (size * 4 + 1));
  for (let row = 0; row < size; row++) {
    const line = row * (size * 4 + 1);
    pixels[line] = 0; // no filter
    for (let column = 0; column < size; column++) {
      const sum = [0, 0, 0, 0];
      for (let i = 0; i < SAMPLES; i++) {
        for (let j = 0; j < SAMPLES; j++) {
          const c = colour((column + (i + 0.5) / SAMPLES) / size, (row + (j + 0.5) / SAMPLES) / size);
          for (let k = 0; k < 3; k++) sum[k] += c[k] * c[3];
          sum[3] += c[3];
        }
      }
      const at = line + 1 + column * 4;
      for (let k = 0; k < 3; k++) pixels[at + k] = sum[3] ? Math.round(sum[k] / sum[3]) : 0;
      pixels[at + 3] = Math.round(sum[3] / (SAMPLES * SAMPLES));
    }
  }
  return pixels;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function png(size) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(render(size), { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function icns() {
  const entries = SIZES.map(([type, size]) => {
    const image = png(size);
    const head = Buffer.alloc(8);
    head.write(type, 0, 'ascii');
    head.writeUInt32BE(image.length + 8, 4);
    return Buffer.concat([head, image]);
  });
  const body = Buffer.concat(entries);
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'ascii');
  head.writeUInt32BE(body.length + 8, 4);
  return Buffer.concat([head, body]);
}

if (process.argv.length !== 3) {
  console.error('usage: node draw.mjs <out.icns>');
  process.exit(2);
}
writeFileSync(process.argv[2], icns());
