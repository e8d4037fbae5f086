// Which look a drawn object gets, from the words of its material names, its name and its tag.
// Pure (no three.js), so node's runner can test it.

// Looks in matching order: markings before asphalt, since marking materials are "road_marking_*".
export const LOOK_WORDS = [
  ['marking', 'marking'], ['stripe', 'marking'], ['line', 'marking'],
  ['kerb', 'kerb'], ['curb', 'kerb'], ['footpath', 'pavement'], ['pavement', 'pavement'],
  ['road', 'asphalt'], ['street', 'asphalt'], ['asphalt', 'asphalt'], ['tarmac', 'asphalt'],
  ['lane', 'asphalt'], ['carpark', 'asphalt'],
  ['water', 'water'], ['pond', 'water'], ['cloud', 'cloud'],
  ['grass', 'grass'], ['ground', 'grass'], ['terrain', 'grass'],
  ['leaves', 'crown'], ['crown', 'crown'], ['bark', 'trunk'], ['tree', 'trunk'],
  ['building', 'building'], ['house', 'building'], ['brick', 'building'],
  ['wall', 'wall'], ['fence', 'fence'], ['barrier', 'barrier'], ['cone', 'cone'],
  ['checkpoint', 'checkpoint'], ['pedestrian', 'pedestrian'], ['people', 'pedestrian'],
  ['walker', 'pedestrian'], ['signal_head', 'signal'], ['sign', 'sign'],
  ['glass', 'glass'], ['car_paint', 'car'], ['traffic', 'car'], ['car', 'car'],
  ['metal', 'metal'], ['pole', 'metal'], ['lamp', 'lamp'], ['light', 'lamp'],
];

export const LOOK_COLOURS = {
  marking: 0xf4f4ee, kerb: 0xc4c2ba, pavement: 0xa19c92, asphalt: 0x45484d, water: 0x3c7fb0,
  grass: 0x5a9444, crown: 0x3d7a30, trunk: 0x6b4a2e, building: 0xb5654a, wall: 0xa89f91,
  fence: 0x8a6a44, barrier: 0xe05020, cone: 0xff7010, checkpoint: 0x30d0ff, pedestrian: 0xe0b080,
  signal: 0x202226, sign: 0xffffff, glass: 0x203040, car: 0x3c6fd2, metal: 0x8c9096,
  lamp: 0xfff0a0, cloud: 0xffffff, plain: 0xa0a4a8,
};

const COLOUR_WORDS = ['red', 'green', 'yellow', 'blue', 'white', 'black', 'orange'];

// The look of an object: its materials speak first (they say what the surface is), then its
// name, then its tag; a colour word alone gives { look: 'plain', colour }.
export function lookOf(name, tag, materials = []) {
  const sources = [materials.join(' '), name || '', tag || ''].map((s) => s.toLowerCase());
  for (const words of sources) {
    if (!words) continue;
    for (const [w, look] of LOOK_WORDS) if (words.includes(w)) return { look };
  }
  const all = sources.join(' ');
  for (const c of COLOUR_WORDS) if (all.includes(c)) return { look: 'plain', colour: c };
  return { look: 'plain' };
}

// What a sign says, from its own or its parent's name: a shape and a legend.
export function signFace(names) {
  const words = names.join(' ').toLowerCase().replace(/[^a-z]/g, '');
  if (words.includes('giveway') || words.includes('yield')) return { shape: 'triangle-down', text: 'GIVE WAY' };
  if (words.includes('stop')) return { shape: 'octagon', text: 'STOP' };
  if (words.includes('carpark') || words.includes('parking')) return { shape: 'square', text: 'P' };
  if (words.includes('uturn')) return { shape: 'circle', text: 'NO U' };
  if (words.includes('school')) return { shape: 'triangle', text: 'SCHOOL' };
  return { shape: 'triangle', text: '!' };
}

// The colour a traffic light shows: the one of the nearest active signal zone (the game
// switches those zones as its signal cycles), or null when none is within reach.
export const SIGNAL_TAGS = { FineSignal: 'red', YellowSignal: 'amber', RewardSignal: 'green' };
export function signalState(light, zones, reach = 40) {
  let best = null, bestD = reach * reach;
  for (const z of zones) {
    if (!z.active || !SIGNAL_TAGS[z.tag]) continue;
    const dx = z.p[0] - light[0], dz = z.p[2] - light[2];
    const d = dx * dx + dz * dz;
    if (d < bestD) { bestD = d; best = SIGNAL_TAGS[z.tag]; }
  }
  return best;
}

// The heights of a waving grid's vertices after `frames` frames of its wave component: the
// interior vertices of an n x n grid rise by height * sin(p) * cos(p * mode), p = dt + a + phase,
// with the phase advancing by `speed` every frame; the border stays flat.
export function waveHeights(n, height, speed, mode, frames, dt = 1 / 60, out = new Float32Array(n * n)) {
  const phase = speed * frames;
  const last = n * n - 1;
  for (let a = 0; a <= last; a++) {
    const row = Math.floor(a / n), col = a % n;
    const inside = col !== 0 && col !== n - 1 && row !== 0 && row !== n - 1;
    const p = dt + a + phase;
    out[a] = inside ? height * Math.sin(p) * Math.cos(p * mode) : 0;
  }
  return out;
}

// Depth layers of flat surfaces that lie on one another, as polygon offsets: the ground is
// pushed back, markings pulled forward, so a line 5 mm over the asphalt over the ground never
// loses to what lies under it.
export const DEPTH_LAYER = { grass: 2, pavement: 0, asphalt: 0, kerb: 0, marking: -2 };

// Cells for a flat surface's top face, at most `cell` metres a side: one polygon kilometres
// wide loses the depth precision a road 2 cm above it needs once it is clipped near the eye.
export function topCells(w, d, cell = 50) {
  return [Math.max(1, Math.ceil(w / cell)), Math.max(1, Math.ceil(d / cell))];
}

// Whether a WebGL renderer's name is a software one (shadows there cost more than the rest of
// the frame together, so the scenery goes without).
export function softwareRenderer(name) {
  return /swiftshader|llvmpipe|softpipe|software|basic render/i.test(String(name || ''));
}
