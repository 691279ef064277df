// Builds the interface into one index.html with its script and style inline, and writes the font
// and the two icons beside it: node build.mjs <out folder>
import { build } from "esbuild";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { iconPng, iconSvg } from "./icons.mjs";

const out = process.argv[2];
if (!out) {
  console.error("usage: node build.mjs <out folder>");
  process.exit(2);
}
const LIMIT = 300 * 1024;

const result = await build({
  entryPoints: [new URL("./src/main.tsx", import.meta.url).pathname],
  bundle: true,
  minify: true,
  write: false,
  format: "iife",
  target: "es2020",
  outdir: "out",
  jsx: "automatic",
  jsxImportSource: "preact",
  legalComments: "none",
  external: ["/static/*"],
  logLevel: "warning",
});
const file = (ending) => result.outputFiles.find((f) => f.path.endsWith(ending)).text;
// A "</script" inside the script would end it early; esbuild writes none, and this keeps it so.
const script = file(".js").replaceAll("</script", "<\\/script");
const style = file(".css");

const page = `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quillmoor</title>
<link rel="icon" href="/static/favicon.svg" type="image/svg+xml">
<link rel="apple-touch-icon" href="/static/icon.png">
<style>${style}</style>
</head>
<body>
<div id="app"></div>
<noscript>Quillmoor needs JavaScript turned on in this browser.</noscript>
<script>${script}</script>
</body>
</html>
`;
const size = Buffer.byteLength(page);
if (size > LIMIT) {
  console.error(`index.html is ${size} bytes, more than ${LIMIT}`);
  process.exit(1);
}
mkdirSync(out, { recursive: true });
writeFileSync(join(out, "index.html"), page);
writeFileSync(join(out, "favicon.svg"), iconSvg());
writeFileSync(join(out, "icon.png"), iconPng(256));
const require = createRequire(import.meta.url);
copyFileSync(
  require.resolve("@fontsource-variable/outfit/files/outfit-latin-wght-normal.woff2"),
  join(out, "outfit.woff2"),
);
