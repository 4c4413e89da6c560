// Builds the served static folder: our static/ files and the browser
// libraries from node_modules, with content-hashed names for scripts and
// styles (cached for a year) and asset-manifest.json mapping each logical
// name to its hashed one. Files that must keep their address (the service
// worker, the manifest) are copied under their own names.
import { createHash } from 'node:crypto';
import { cpSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, extname, basename } from 'node:path';

const root = dirname(dirname(new URL(import.meta.url).pathname));
const out = process.argv[2] || join(root, 'build', 'static');
const modules = join(root, 'node_modules');

// Only the font faces the pages use: upright, four weights, the Latin and
// Arabic subsets, woff2 (every browser we serve reads it).
const fontFace = /-(latin|latin-ext|arabic)-(400|500|600|700)-normal\.woff2$/;

// Vendor files: [source inside node_modules, destination inside out, filter].
const vendor = [
  ['htmx.org/dist/htmx.min.js', 'vendor/htmx.min.js'],
  ['bootstrap/dist/css/bootstrap.min.css', 'vendor/bootstrap.min.css'],
  ['bootstrap/dist/js/bootstrap.bundle.min.js', 'vendor/bootstrap.bundle.min.js'],
  ['bootstrap-icons/font/bootstrap-icons.min.css', 'vendor/bootstrap-icons/bootstrap-icons.min.css'],
  ['bootstrap-icons/font/fonts', 'vendor/bootstrap-icons/fonts'],
  ['@fontsource/inter/files', 'vendor/fonts/inter', fontFace],
  ['@fontsource/plus-jakarta-sans/files', 'vendor/fonts/plus-jakarta-sans', fontFace],
  ['@fontsource/cairo/files', 'vendor/fonts/cairo', fontFace],
];
const keepName = new Set(['sw.js', 'manifest.json']);

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
cpSync(join(root, 'static'), out, { recursive: true });
for (const [from, to, only] of vendor) {
  cpSync(join(modules, from), join(out, to), {
    recursive: true,
    filter: (p) => !only || statSync(p).isDirectory() || only.test(p),
  });
}

const manifest = {};
function walk(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) { walk(path); continue; }
    const ext = extname(name);
    const rel = relative(out, path);
    if (!['.js', '.css'].includes(ext) || keepName.has(rel)) continue;
    const hash = createHash('sha256').update(readFileSync(path)).digest('hex').slice(0, 10);
    const hashed = join(dir, `${basename(name, ext)}.${hash}${ext}`);
    cpSync(path, hashed);
    rmSync(path);
    manifest[rel] = relative(out, hashed);
  }
}
walk(out);
writeFileSync(join(out, 'asset-manifest.json'), JSON.stringify(manifest, null, 2));
console.log(`static files built in ${relative(root, out)} (${Object.keys(manifest).length} hashed)`);
