// The vehicles' looks, made from boxes and cylinders in the page, and the parts the scene
// gives them (docs/web.md, Vehicles): wheel, lamp, driver and arms objects under a vehicle.
// Everything here is built in the vehicle's own game space (+Z forward); `at` mirrors Z.
import * as THREE from './three.module.js';

// Per look: paint, overall length, width, sill and beltline heights, roof height, the cabin's
// rear and front ends along the car, and whether it has an open load bed behind the cab.
const LOOKS = [
  { name: 'hatchback', paint: 0xd23c2c, length: 3.9, width: 1.74, sill: 0.42, belt: 1.05, roof: 1.62, cabin: [-1.75, 0.45] },
  { name: 'saloon', paint: 0x2f5fc4, length: 4.3, width: 1.78, sill: 0.42, belt: 1.02, roof: 1.56, cabin: [-1.05, 0.55] },
  { name: 'suv', paint: 0xe87420, length: 4.3, width: 1.84, sill: 0.5, belt: 1.15, roof: 1.86, cabin: [-1.95, 0.6] },
  { name: 'pickup', paint: 0xe6b422, length: 4.5, width: 1.84, sill: 0.5, belt: 1.12, roof: 1.82, cabin: [-0.35, 0.75], bed: true },
  // The store's own three, after the garage's four.
  { name: 'estate', paint: 0x2e8b57, length: 4.6, width: 1.8, sill: 0.42, belt: 1.04, roof: 1.58, cabin: [-2.0, 0.55] },
  { name: 'coupe', paint: 0xe8e8ec, length: 4.2, width: 1.8, sill: 0.38, belt: 0.95, roof: 1.38, cabin: [-1.0, 0.4] },
  { name: 'camper', paint: 0x7b4bb3, length: 5.2, width: 1.95, sill: 0.55, belt: 1.2, roof: 2.25, cabin: [-2.5, 0.95] },
];
export const paints = () => LOOKS.map((l) => l.paint);
export const lookOf = (index) => LOOKS[((index % LOOKS.length) + LOOKS.length) % LOOKS.length];

const unitBox = new THREE.BoxGeometry(1, 1, 1);
const tyreGeometry = new THREE.CylinderGeometry(0.5, 0.5, 1, 20).rotateZ(Math.PI / 2);
const rimGeometry = new THREE.CylinderGeometry(0.32, 0.32, 1.04, 12).rotateZ(Math.PI / 2);
const spokeGeometry = new THREE.BoxGeometry(1.06, 0.08, 0.6);
const headGeometry = new THREE.SphereGeometry(0.12, 12, 8);
const armGeometry = new THREE.CylinderGeometry(0.045, 0.04, 1, 8).rotateX(Math.PI / 2);
const ringGeometry = new THREE.TorusGeometry(0.18, 0.025, 6, 20);

const shared = new Map();
function mat(key, make) {
  if (!shared.has(key)) shared.set(key, make());
  return shared.get(key);
}
const paint = (c) => mat('paint' + c, () => new THREE.MeshLambertMaterial({ color: c }));
const dark = () => mat('trim', () => new THREE.MeshLambertMaterial({ color: 0x202226 }));
const glass = () => mat('glass', () => new THREE.MeshLambertMaterial({ color: 0x7fa6c4, transparent: true, opacity: 0.45, depthWrite: false }));
const tyre = () => mat('tyre', () => new THREE.MeshLambertMaterial({ color: 0x151515 }));
const rim = () => mat('rim', () => new THREE.MeshLambertMaterial({ color: 0xc8ccd2 }));
const skin = () => mat('skin', () => new THREE.MeshLambertMaterial({ color: 0xd9a67e }));
const shirt = () => mat('shirt', () => new THREE.MeshLambertMaterial({ color: 0x34507a }));
const interior = () => mat('interior', () => new THREE.MeshLambertMaterial({ color: 0x3a3a40 }));
// Lenses: dull while the lamp is off, glowing (unlit by the scene) while its object is on.
const LENS = { head: 0xfff6d8, brake: 0xff1a10, left: 0xffa000, right: 0xffa000, tail: 0x901010 };
const lensOff = (kind) => mat('off' + kind, () => new THREE.MeshLambertMaterial({ color: new THREE.Color(LENS[kind]).multiplyScalar(0.45) }));
const lensOn = (kind) => mat('on' + kind, () => new THREE.MeshBasicMaterial({ color: LENS[kind] }));
const glow = (kind) => mat('glow' + kind, () => new THREE.MeshBasicMaterial({ color: LENS[kind], transparent: true, opacity: 0.35, depthWrite: false }));

function at(parent, material, size, centre, geometry = unitBox) {
  const m = new THREE.Mesh(geometry, material);
  m.scale.set(size[0], size[1], size[2]);
  m.position.set(centre[0], centre[1], -centre[2]);
  parent.add(m);
  return m;
}

// Where each lamp kind's lenses sit on a look: [x, y, z] pairs, game space.
function lensSpots(look, kind) {
  const hl = look.length / 2, hw = look.width / 2, y = look.belt - 0.18;
  switch (kind) {
    case 'head': return [[-hw + 0.28, y, hl], [hw - 0.28, y, hl]];
    case 'brake': case 'tail': return [[-hw + 0.22, y, -hl], [hw - 0.22, y, -hl]];
    case 'left': return [[-hw + 0.06, y, hl - 0.02], [-hw + 0.06, y, -hl + 0.02]];
    case 'right': return [[hw - 0.06, y, hl - 0.02], [hw - 0.06, y, -hl + 0.02]];
    default: return [];
  }
}
const LENS_SIZE = { head: [0.34, 0.14, 0.06], brake: [0.3, 0.14, 0.06], tail: [0.3, 0.14, 0.05], left: [0.14, 0.1, 0.14], right: [0.14, 0.1, 0.14] };

/// The body of look `index` (shell, cabin, glass, bumpers, unlit lenses, dashboard and
/// steering wheel), its floor `lift` above the object's origin.
export function buildBody(index, lift = 0) {
  const look = lookOf(index);
  const g = new THREE.Group();
  g.position.y = lift;
  const body = paint(look.paint);
  const L = look.length, W = look.width, hl = L / 2;
  const [cr, cf] = look.cabin;
  // Lower shell from sill to beltline, with a lower bonnet line ahead of the cabin.
  at(g, body, [W, look.belt - look.sill, L - 0.2], [0, (look.sill + look.belt) / 2, 0]);
  at(g, body, [W - 0.06, 0.12, L], [0, look.belt - 0.1, 0]);
  // Cabin: glass all round under a painted roof, with painted pillars at its four corners.
  const ch = look.roof - look.belt, cl = cf - cr;
  at(g, glass(), [W - 0.16, ch - 0.06, cl], [0, look.belt + (ch - 0.06) / 2, (cr + cf) / 2]);
  // The roof is the one part a seat inside would see as a lid: the view hides it from within.
  g.userData.roof = at(g, body, [W - 0.12, 0.07, cl - 0.12], [0, look.roof - 0.035, (cr + cf) / 2 - 0.04]);
  for (const x of [-(W - 0.2) / 2, (W - 0.2) / 2])
    for (const z of [cr + 0.05, cf - 0.05]) at(g, body, [0.07, ch - 0.06, 0.07], [x, look.belt + (ch - 0.06) / 2, z]);
  if (look.bed) {
    // The pickup's load bed: low side walls and a tailgate behind the cab.
    const bl = hl - 0.1 + cr;
    for (const x of [-(W - 0.08) / 2, (W - 0.08) / 2]) at(g, body, [0.08, 0.28, bl], [x, look.belt + 0.12, cr - bl / 2 - 0.05]);
    at(g, body, [W - 0.08, 0.28, 0.08], [0, look.belt + 0.12, -hl + 0.14]);
    at(g, dark(), [W - 0.2, 0.02, bl], [0, look.belt + 0.005, cr - bl / 2 - 0.05]);
  }
  // Bumpers and a dark grille.
  at(g, dark(), [W + 0.04, 0.2, 0.16], [0, look.sill + 0.06, hl - 0.04]);
  at(g, dark(), [W + 0.04, 0.2, 0.16], [0, look.sill + 0.06, -hl + 0.04]);
  at(g, dark(), [W * 0.45, 0.16, 0.04], [0, look.belt - 0.24, hl + 0.01]);
  for (const kind of ['head', 'tail', 'left', 'right'])
    for (const p of lensSpots(look, kind)) at(g, lensOff(kind), LENS_SIZE[kind], p);
  // Inside: the dashboard and the steering wheel ahead of the driver's seat (left side).
  at(g, interior(), [W - 0.2, 0.14, 0.35], [0, look.belt - 0.04, cf - 0.3]);
  const ring = new THREE.Mesh(ringGeometry, interior());
  ring.position.set(-0.4, look.belt + 0.08, -(cf - 0.25));
  ring.rotation.x = -0.45;
  g.add(ring);
  g.userData.look = look;
  return g;
}

/// Whether a point in a body's own space (three's axes) is within its cabin.
export function insideCabin(body, p) {
  const look = body.userData.look, [cr, cf] = look.cabin;
  return Math.abs(p.x) < look.width / 2 && p.y > look.belt && p.y < look.roof && -p.z > cr - 0.25 && -p.z < cf;  // a cab's seat may sit at its back wall
}

/// Glowing lenses of one lamp kind, shown by the lamp object they belong to.
export function buildLamp(index, kind, lift = 0) {
  const look = lookOf(index);
  const g = new THREE.Group();
  g.position.y = lift;
  for (const p of lensSpots(look, kind)) {
    at(g, lensOn(kind), LENS_SIZE[kind].map((s) => s + 0.01), p);
    // A soft halo so a lit lamp reads from a distance and by day.
    at(g, glow(kind), LENS_SIZE[kind].map((s) => s * 2.2), p);
  }
  g.userData.blink = kind === 'left' || kind === 'right';
  return g;
}

/// The lamp kind an object's name gives, or null.
export function lampKind(name) {
  const n = name.toLowerCase();
  if (n.includes('indicator')) return n.includes('left') ? 'left' : n.includes('right') ? 'right' : null;
  if (n.includes('brake')) return 'brake';
  if (n.includes('headlight') || n.includes('lightdim') || n.includes('lightdark')) return 'head';
  return null;
}

/// A wheel of diameter 1 and width 1 (its object's scale sizes it), axle along X, with spokes
/// so that its turning shows: the group steers about Y, its `spin` rolls about X.
export function buildWheel() {
  const g = new THREE.Group();
  const spin = new THREE.Group();
  spin.add(new THREE.Mesh(tyreGeometry, tyre()));
  spin.add(new THREE.Mesh(rimGeometry, rim()));
  spin.add(new THREE.Mesh(spokeGeometry, rim()));
  const cross = new THREE.Mesh(spokeGeometry, rim());
  cross.rotation.x = Math.PI / 2;
  spin.add(cross);
  g.add(spin);
  g.userData.spin = spin;
  return g;
}

/// The seated driver: torso and head above its object.
export function buildDriver() {
  const g = new THREE.Group();
  at(g, shirt(), [0.4, 0.5, 0.24], [0, 0.5, 0]);
  at(g, skin(), [1, 1, 1], [0, 0.88, 0.02], headGeometry);
  return g;
}

/// The driver's two arms, from the shoulders to the steering wheel ahead.
export function buildArms() {
  const g = new THREE.Group();
  for (const side of [-1, 1]) {
    const from = new THREE.Vector3(side * 0.2, 0.68, -0.02), to = new THREE.Vector3(side * 0.16, 0.55, -0.5);
    const arm = new THREE.Mesh(armGeometry, shirt());
    arm.position.copy(from).add(to).multiplyScalar(0.5);
    arm.scale.set(1, 1, from.distanceTo(to));
    arm.lookAt(to);
    g.add(arm);
    const hand = at(g, skin(), [0.5, 0.5, 0.5], [0, 0, 0], headGeometry);
    hand.position.copy(to);
  }
  return g;
}
