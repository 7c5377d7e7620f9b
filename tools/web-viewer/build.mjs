// Builds the HTML 3D viewer template: the viewer script and three.js bundled into
// one classic script, inlined with the application icon into the page.
// usage: node build.mjs <template.html> <viewer.js> <icon.png> <output.html>
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname } from 'node:path';

const [template, script, icon, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node build.mjs <template.html> <viewer.js> <icon.png> <output.html>');
  process.exit(2);
}

let esbuild;
try {
  esbuild = await import('esbuild');
} catch (e) {
  console.error('esbuild is not installed: run tools/setup.sh (npm ci in tools/web-viewer)');
  process.exit(1);
}

const BUNDLE_MARK = '/*__TG_VIEWER_BUNDLE__*/';
const ICON_MARK = '__TG_ICON_DATA_URL__';
const SCENE_MARK = '__TARVOLENT_SCENE_JSON__';

const countOf = (text, part) => text.split(part).length - 1;

const result = await esbuild.build({
  entryPoints: [script],
  bundle: true,
  format: 'iife',
  target: 'es2020',
  minify: true,
  legalComments: 'inline',
  write: false,
  logLevel: 'warning',
  nodePaths: [new URL('./node_modules', import.meta.url).pathname],
});
if (result.warnings.length) throw new Error('bundling gave warnings');
const bundle = result.outputFiles[0].text.trim();

// The bundle sits inside a script element and the export looks for the scene
// placeholder exactly once: neither may appear in it.
if (/<\/script|<!--/i.test(bundle)) throw new Error('bundle contains a script end or comment opener');
if (bundle.includes(SCENE_MARK)) throw new Error('bundle contains the scene placeholder');

const page = readFileSync(template, 'utf8');
for (const [mark, n] of [[BUNDLE_MARK, 1], [ICON_MARK, 1], [SCENE_MARK, 1]]) {
  if (countOf(page, mark) !== n) throw new Error(`template must hold ${mark} exactly ${n} time(s)`);
}
const iconUrl = `data:image/png;base64,${readFileSync(icon).toString('base64')}`;
// Split and join rather than replace(): the bundle is full of "$" sequences.
const out = page.split(ICON_MARK).join(iconUrl).split(BUNDLE_MARK).join(bundle);
mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, out);
