// Writes borders_10m.bin, the country and land borders the spatial validations read, from the
// Natural Earth 1:10m polygons as the npm package world-atlas ships them (TopoJSON).
//
//   cd data/borders
//   npm install --no-save world-atlas@2.0.2 topojson-client@3.1.0
//   node make_borders.mjs [/usr/share/iso-codes/json/iso_3166-1.json]
//
// Countries are named by their ISO 3166-1 alpha-2 code (world-atlas names them by the numeric
// code; Debian's iso-codes package maps numeric to alpha-2). Format, little-endian:
//   "KBORDERS", version byte 1, float64 scaleX, scaleY, translateX, translateY (the TopoJSON
//   quantization: longitude = x * scaleX + translateX),
//   varint layer count; per layer: varint feature count; per feature: varint name length, the
//   name in UTF-8, varint polygon count; per polygon: varint ring count (the outer ring first);
//   per ring: varint point count, then per point the zigzag varint differences of the quantized
//   x and y from the ring's previous point (the first from 0, 0).
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(process.cwd() + "/");
const topojson = require("topojson-client");
const countries = require("world-atlas/countries-10m.json");
const land = require("world-atlas/land-10m.json");
const version = require("world-atlas/package.json").version;

const isoPath = process.argv[2] || "/usr/share/iso-codes/json/iso_3166-1.json";
const iso = JSON.parse(readFileSync(isoPath, "utf8"))["3166-1"];
const alpha2OfNumeric = new Map(iso.map((c) => [c.numeric, c.alpha_2]));
// Features without a numeric code: the territory they belong to, where ISO 3166 gives one.
const alpha2OfName = {
  Kosovo: "XK", // user-assigned code in common use
  Somaliland: "SO",
  "N. Cyprus": "CY",
  "Cyprus U.N. Buffer Zone": "CY",
  Dhekelia: "CY",
  Akrotiri: "CY",
  "USNB Guantanamo Bay": "CU",
  Baikonur: "KZ",
  "Coral Sea Is.": "AU",
  "Clipperton I.": "FR",
};

function sameTransform(a, b) {
  return JSON.stringify(a.transform) === JSON.stringify(b.transform);
}
if (!sameTransform(countries, land)) throw new Error("the two topologies are quantized differently");
const { scale, translate } = countries.transform;
const quantize = ([lon, lat]) => [
  Math.round((lon - translate[0]) / scale[0]),
  Math.round((lat - translate[1]) / scale[1]),
];

const bytes = [];
const varint = (n) => {
  if (n < 0 || !Number.isInteger(n)) throw new Error("bad varint " + n);
  while (n >= 0x80) {
    bytes.push((n % 0x80) | 0x80);
    n = Math.floor(n / 0x80);
  }
  bytes.push(n);
};
const zigzag = (n) => varint(n >= 0 ? 2 * n : -2 * n - 1);
const text = (s) => {
  const b = Buffer.from(s, "utf8");
  varint(b.length);
  for (const x of b) bytes.push(x);
};

function polygonsOf(geometry) {
  if (!geometry) return [];
  if (geometry.type === "Polygon") return [geometry.coordinates];
  if (geometry.type === "MultiPolygon") return geometry.coordinates;
  return [];
}

function writeFeatures(features) {
  varint(features.length);
  let points = 0;
  for (const { name, polygons } of features) {
    text(name);
    varint(polygons.length);
    for (const rings of polygons) {
      varint(rings.length);
      for (const ring of rings) {
        varint(ring.length);
        let px = 0, py = 0;
        for (const p of ring) {
          const [x, y] = quantize(p);
          zigzag(x - px);
          zigzag(y - py);
          px = x;
          py = y;
          ++points;
        }
      }
    }
  }
  return points;
}

const header = Buffer.alloc(9 + 32);
header.write("KBORDERS", 0, "latin1");
header.writeUInt8(1, 8);
[scale[0], scale[1], translate[0], translate[1]].forEach((v, i) => header.writeDoubleLE(v, 9 + 8 * i));

// Countries: features of one code are merged into one multipolygon.
const byCode = new Map();
const skipped = [];
for (const f of topojson.feature(countries, countries.objects.countries).features) {
  const code = f.id !== undefined ? alpha2OfNumeric.get(f.id) : alpha2OfName[f.properties.name];
  if (!code) {
    skipped.push(f.properties.name);
    continue;
  }
  if (!byCode.has(code)) byCode.set(code, []);
  byCode.get(code).push(...polygonsOf(f.geometry));
}
const countryFeatures = [...byCode.keys()].sort().map((name) => ({ name, polygons: byCode.get(name) }));
// Natural Earth's land holds "Null Island", a square of 1 km at 0, 0 drawn to catch data
// with zero coordinates; it is no land.
const isNullIsland = (rings) =>
  rings[0].every(([lon, lat]) => Math.abs(lon) < 0.01 && Math.abs(lat) < 0.01);
const landPolygons = topojson
  .feature(land, land.objects.land)
  .features.flatMap((f) => polygonsOf(f.geometry))
  .filter((rings) => !isNullIsland(rings));

varint(2);
const countryPoints = writeFeatures(countryFeatures);
const landPoints = writeFeatures([{ name: "land", polygons: landPolygons }]);
writeFileSync("borders_10m.bin", Buffer.concat([header, Buffer.from(bytes)]));
console.log(`world-atlas ${version}: ${countryFeatures.length} countries (${countryPoints} points), ` +
  `land (${landPoints} points); skipped without an ISO code: ${skipped.join(", ")}`);
