// Reads a LAS file with an independent reader and prints what it found as one JSON line:
// header fields, point count, bounds, and per point its position, intensity, colour and
// classification. Usage: node las_check.mjs <folder holding node_modules> <file.las>
import {createRequire} from 'module';
import {readFileSync} from 'fs';
import path from 'path';

const [toolsDir, file] = process.argv.slice(2);
const require = createRequire(path.join(toolsDir, 'package.json'));
const {parse} = require('@loaders.gl/core');
const {LASLoader} = require('@loaders.gl/las');

const bytes = readFileSync(file);
const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
const data = await parse(buffer, LASLoader,
                         {worker: false, las: {shape: 'mesh', fp64: true, colorDepth: 8}});
const header = data.loaderData;
const result = {
  pointsFormatId: header.pointsFormatId,
  pointsStructSize: header.pointsStructSize,
  pointsOffset: header.pointsOffset,
  pointsCount: header.pointsCount,
  scale: header.scale,
  offset: header.offset,
  mins: header.mins,
  maxs: header.maxs,
  vertexCount: data.header.vertexCount,
  positions: Array.from(data.attributes.POSITION?.value ?? []),
  intensity: Array.from(data.attributes.intensity?.value ?? []),
  classification: Array.from(data.attributes.classification?.value ?? []),
  colors: Array.from(data.attributes.COLOR_0?.value ?? []),
};
console.log(JSON.stringify(result));
