// three.js's own USDA parser as a second reader of an exported layer: prints the prims it
// found with their type and the lengths of the mesh arrays, as JSON.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [modules, layerPath] = process.argv.slice(2);
const { USDAParser } = await import(pathToFileURL(`${modules}/three/examples/jsm/loaders/usd/USDAParser.js`).href);
const data = new USDAParser().parseData(readFileSync(layerPath, 'utf8'));
const prims = {};
for (const [path, entry] of Object.entries(data.specsByPath ?? {})) {
  const fields = entry.fields ?? {};
  if (fields.typeName) prims[path] = { type: fields.typeName };
}
for (const [path, entry] of Object.entries(data.specsByPath ?? {})) {
  const cut = path.lastIndexOf('.');
  if (cut < 0) continue;
  const owner = prims[path.slice(0, cut)];
  const value = entry.fields?.default;
  if (owner && Array.isArray(value)) owner[path.slice(cut + 1)] = value.length;
}
process.stdout.write(JSON.stringify(prims));
