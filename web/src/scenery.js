// The look of the world: sky, light and shadows, textured surfaces, markings, trees, buildings,
// signs, traffic lights, pedestrians, traffic cars and the pond, chosen by looks.js from the
// scene's data. world.js places the objects; this module decides what each one looks like.
import * as THREE from './three.module.js';
import { DEPTH_LAYER, LOOK_COLOURS, SIGNAL_TAGS, lookOf, signFace, signalState, softwareRenderer, topCells, waveHeights } from './looks.js';

// Textures drawn on a canvas once: a size in pixels and a painter.
function canvasTexture(size, paint, repeat = true) {
  const c = document.createElement('canvas');
  c.width = c.height = size;
  paint(c.getContext('2d'), size);
  const t = new THREE.CanvasTexture(c);
  t.colorSpace = THREE.SRGBColorSpace;
  if (repeat) t.wrapS = t.wrapT = THREE.RepeatWrapping;
  return t;
}
// Speckles of light and dark over a base colour: asphalt, grass, paving.
function speckled(base, spread, count, cells = 0) {
  return (g, n) => {
    g.fillStyle = base;
    g.fillRect(0, 0, n, n);
    let seed = 7;
    const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    for (let i = 0; i < count; i++) {
      const v = Math.floor((rnd() - 0.5) * spread);
      g.fillStyle = `rgba(${128 + v},${128 + v},${128 + v},0.18)`;
      g.fillRect(rnd() * n, rnd() * n, 1 + rnd() * 2, 1 + rnd() * 2);
    }
    if (cells) {
      g.strokeStyle = 'rgba(60,60,60,0.35)';
      for (let i = 0; i <= n; i += n / cells) { g.strokeRect(i, 0, 0, n); g.strokeRect(0, i, n, 0); }
    }
  };
}
function windowsPaint(g, n) {
  g.fillStyle = '#b5654a';
  g.fillRect(0, 0, n, n);
  g.fillStyle = '#8f4c36';
  for (let y = 0; y < n; y += 8) g.fillRect(0, y, n, 1);
  g.fillStyle = '#2b3a4a';
  g.fillRect(n * 0.25, n * 0.25, n * 0.5, n * 0.45);
  g.fillStyle = 'rgba(200,225,255,0.35)';
  g.fillRect(n * 0.25, n * 0.25, n * 0.2, n * 0.45);
  g.fillStyle = '#e8e0d0';
  g.fillRect(n * 0.22, n * 0.7, n * 0.56, n * 0.05);
}
function skyPaint(g, n) {
  const grad = g.createLinearGradient(0, 0, 0, n);
  grad.addColorStop(0, '#3d78c2');
  grad.addColorStop(0.55, '#8dbce6');
  grad.addColorStop(1, '#dfeaf2');
  g.fillStyle = grad;
  g.fillRect(0, 0, n, n);
  g.fillStyle = 'rgba(255,255,255,0.55)';
  for (const [x, y, r] of [[0.15, 0.2, 0.06], [0.2, 0.22, 0.05], [0.6, 0.12, 0.07], [0.67, 0.15, 0.05], [0.85, 0.3, 0.04]]) {
    g.beginPath();
    g.ellipse(x * n, y * n, r * n * 2, r * n * 0.6, 0, 0, Math.PI * 2);
    g.fill();
  }
}
function signPaint(face) {
  return (g, n) => {
    g.clearRect(0, 0, n, n);
    const c = n / 2, r = n * 0.46;
    g.beginPath();
    if (face.shape === 'octagon') {
      for (let i = 0; i < 8; i++) g.lineTo(c + r * Math.cos((i + 0.5) * Math.PI / 4), c + r * Math.sin((i + 0.5) * Math.PI / 4));
    } else if (face.shape === 'square') {
      g.rect(c - r, c - r, 2 * r, 2 * r);
    } else if (face.shape === 'circle') {
      g.arc(c, c, r, 0, Math.PI * 2);
    } else {
      const down = face.shape === 'triangle-down' ? -1 : 1;
      g.moveTo(c, c - down * r); g.lineTo(c + r, c + down * r * 0.8); g.lineTo(c - r, c + down * r * 0.8);
    }
    g.closePath();
    const blue = face.shape === 'square', red = face.shape === 'octagon';
    g.fillStyle = blue ? '#1f4fa8' : red ? '#c81e1e' : '#ffffff';
    g.fill();
    g.lineWidth = n * 0.06;
    g.strokeStyle = blue ? '#ffffff' : '#c81e1e';
    g.stroke();
    g.fillStyle = blue || red ? '#ffffff' : '#111111';
    g.font = `bold ${Math.floor(n * (face.text.length > 2 ? 0.15 : 0.45))}px sans-serif`;
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.fillText(face.text, c, face.shape === 'triangle-down' ? c - n * 0.12 : face.shape === 'triangle' ? c + n * 0.1 : c);
  };
}

const CAR_PAINTS = [0x3c6fd2, 0xe8e8e8, 0x2a2a2e, 0x2f8f4f, 0xc9a227, 0x8a8f98];

// `where(node)` is an object's world position in the game's coordinates, as the page draws it.
export function createScenery(scene, renderer, where) {
  let gpu = '';
  try {
    const gl = renderer.getContext(), info = gl.getExtension('WEBGL_debug_renderer_info');
    gpu = gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
  } catch (e) { gpu = ''; }
  renderer.shadowMap.enabled = !softwareRenderer(gpu);
  renderer.shadowMap.type = THREE.PCFShadowMap;
  scene.background = canvasTexture(256, skyPaint, false);
  scene.fog = new THREE.Fog(0xc9dceb, 120, 520);
  scene.add(new THREE.HemisphereLight(0xdfefff, 0x4a5a3a, 1.2));
  const sun = new THREE.DirectionalLight(0xfff4e0, 2.0);
  sun.castShadow = true;
  sun.shadow.mapSize.set(1024, 1024);
  Object.assign(sun.shadow.camera, { left: -45, right: 45, top: 45, bottom: -45, near: 1, far: 200 });
  sun.shadow.bias = -0.0005;
  scene.add(sun, sun.target);

  const tex = {
    asphalt: canvasTexture(128, speckled('#4a4d52', 120, 1400)),
    grass: canvasTexture(128, speckled('#5a9444', 160, 1600)),
    pavement: canvasTexture(128, speckled('#a39e94', 80, 500, 4)),
    water: canvasTexture(128, (g, n) => {
      g.fillStyle = '#3c7fb0';
      g.fillRect(0, 0, n, n);
      g.strokeStyle = 'rgba(220,240,255,0.35)';
      g.lineWidth = 2;
      for (let y = 8; y < n; y += 16) {
        g.beginPath();
        for (let x = 0; x <= n; x += 8) g.lineTo(x, y + 3 * Math.sin((x / n) * Math.PI * 4 + y));
        g.stroke();
      }
    }),
    windows: canvasTexture(64, windowsPaint),
  };
  // Ground under everything, grass as far as the fog, and low hills on the horizon so no view
  // (a cut scene's included) looks into empty sky.
  const groundTex = tex.grass.clone();
  groundTex.repeat.set(800, 800);
  const ground = new THREE.Mesh(new THREE.PlaneGeometry(4000, 4000),
    new THREE.MeshLambertMaterial({ map: groundTex, polygonOffset: true, polygonOffsetFactor: 4, polygonOffsetUnits: 4 }));
  ground.rotation.x = -Math.PI / 2;
  ground.position.y = -0.05;
  ground.receiveShadow = true;
  scene.add(ground);
  const hills = new THREE.Mesh(new THREE.CylinderGeometry(700, 700, 50, 48, 1, true),
    new THREE.MeshBasicMaterial({ color: 0x7d9c7a, side: THREE.BackSide, fog: false }));
  hills.position.y = 10;
  scene.add(hills);

  const unitBox = new THREE.BoxGeometry(1, 1, 1);
  const sphere = new THREE.IcosahedronGeometry(0.5, 1);
  const cylinder = new THREE.CylinderGeometry(0.5, 0.5, 1, 10);
  const wheel = new THREE.CylinderGeometry(0.34, 0.34, 0.24, 14).rotateZ(Math.PI / 2);
  const lampGeo = new THREE.SphereGeometry(0.09, 10, 8);
  const materials = new Map();
  function mat(key, make) {
    if (!materials.has(key)) materials.set(key, make());
    return materials.get(key);
  }
  const lambert = (colour, extra = {}) => mat(`l${colour}:${JSON.stringify(extra)}`, () => new THREE.MeshLambertMaterial({ color: colour, ...extra }));
  // A texture repeated once every `metres` over a surface of size w x d, cached by size.
  function tiled(name, w, d, metres, extra = {}) {
    const rx = Math.max(1, Math.round(w / metres)), rz = Math.max(1, Math.round(d / metres));
    return mat(`t${name}:${rx}x${rz}:${JSON.stringify(extra)}`, () => {
      const t = tex[name].clone();
      t.repeat.set(rx, rz);
      t.needsUpdate = true;
      return new THREE.MeshLambertMaterial({ map: t, ...extra });
    });
  }
  function boxAt(size, center, material) {
    const m = new THREE.Mesh(unitBox, material);
    batchAt = -2;  // objects are still arriving
    m.scale.set(Math.max(size[0], 0.01), Math.max(size[1], 0.01), Math.max(size[2], 0.01));
    m.position.set(center[0], center[1], -center[2]);
    return m;
  }

  // Road pieces never move on their own: once a scene has loaded, those of one level that share
  // a material are drawn as one mesh (a level's roads are hundreds of pieces). A piece whose
  // object (or any object between it and its level) moves, switches or goes is drawn alone again.
  const flats = [];        // meshes that may be batched
  const batches = [];      // { anchor, mesh, members }
  let batchAt = -1;        // the frame to batch at, once the scene's objects stopped arriving
  const relative = new THREE.Matrix4(), inverse = new THREE.Matrix4(), normalM = new THREE.Matrix3();
  const tmp = new THREE.Vector3();
  function chainShown(o, anchor) {
    for (; o && o !== anchor; o = o.parent) if (!o.visible) return false;
    return o === anchor;
  }
  function levelOf(o, root) {
    const chain = [];
    for (let a = o.parent; a && a !== root; a = a.parent) chain.push(a);
    return chain.length >= 3 ? chain[chain.length - 2] : null;  // root > Levels > LevelN
  }
  function buildBatches(root) {
    const groups = new Map();
    for (const m of flats) {
      if (m.userData.batch || m.userData.alone) continue;
      const anchor = levelOf(m, root);
      if (!anchor || !chainShown(m, anchor)) continue;
      const key = anchor.uuid + m.material.uuid;
      if (!groups.has(key)) groups.set(key, { anchor, material: m.material, members: [] });
      groups.get(key).members.push(m);
    }
    for (const b of groups.values()) {
      if (b.members.length < 2) continue;
      b.anchor.updateWorldMatrix(true, true);
      inverse.copy(b.anchor.matrixWorld).invert();
      const pos = [], nor = [], uv = [], index = [];
      let cast = false;
      for (const m of b.members) {
        relative.multiplyMatrices(inverse, m.matrixWorld);
        normalM.getNormalMatrix(relative);
        const g = m.geometry, P = g.attributes.position, N = g.attributes.normal, U = g.attributes.uv;
        const base = pos.length / 3;
        for (let i = 0; i < P.count; i++) {
          tmp.fromBufferAttribute(P, i).applyMatrix4(relative); pos.push(tmp.x, tmp.y, tmp.z);
          tmp.fromBufferAttribute(N, i).applyMatrix3(normalM).normalize(); nor.push(tmp.x, tmp.y, tmp.z);
          uv.push(U.getX(i), U.getY(i));
        }
        for (let i = 0; i < g.index.count; i++) index.push(base + g.index.getX(i));
        cast = cast || m.castShadow;
      }
      const geo = new THREE.BufferGeometry();
      geo.setAttribute('position', new THREE.Float32BufferAttribute(pos, 3));
      geo.setAttribute('normal', new THREE.Float32BufferAttribute(nor, 3));
      geo.setAttribute('uv', new THREE.Float32BufferAttribute(uv, 2));
      geo.setIndex(index);
      geo.computeBoundingSphere();
      const mesh = new THREE.Mesh(geo, b.material);
      mesh.receiveShadow = true;
      mesh.castShadow = cast;
      b.anchor.add(mesh);
      const batch = { anchor: b.anchor, mesh, members: b.members };
      for (const m of b.members) { m.userData.batch = batch; m.visible = false; }
      batches.push(batch);
    }
  }
  function unbatch(batch) {
    batch.mesh.removeFromParent();
    batch.mesh.geometry.dispose();
    for (const m of batch.members) { m.userData.batch = null; m.userData.alone = true; m.visible = true; }
    batches.splice(batches.indexOf(batch), 1);
  }
  const below = (o, anchor) => { for (let a = o.parent; a; a = a.parent) if (a === anchor) return true; return false; };

  // Whether an object is drawn at all: the levels not being played are switched off.
  const shown = (o) => { for (; o; o = o.parent) if (!o.visible) return false; return true; };
  const lights = [];       // traffic light heads: { node, lamps }
  const walkers = [];      // pedestrians: { group, legs, arms, last, phase }
  const ponds = [];        // { mesh, heights, n, wave, node, map }
  let signalNodes = null;  // the scene's signal zones, found once a scene
  let signalZones = [];    // where they are and whether they are on, refreshed a few times a second
  let sceneFrame = -1;

  function carShape(size, center, paint) {
    const g = new THREE.Group();
    const [w, h, l] = size;
    const body = boxAt([w, h * 0.45, l], [center[0], center[1] - h * 0.18, center[2]], lambert(paint));
    const cabin = boxAt([w * 0.86, h * 0.42, l * 0.5], [center[0], center[1] + h * 0.25, center[2] - l * 0.04],
      lambert(0x1c2530, { transparent: true, opacity: 0.85 }));
    const roof = boxAt([w * 0.8, 0.05, l * 0.44], [center[0], center[1] + h * 0.47, center[2] - l * 0.04], lambert(paint));
    g.add(body, cabin, roof);
    const y = center[1] - h / 2 + 0.34;
    for (const [x, z] of [[-1, 1], [1, 1], [-1, -1], [1, -1]]) {
      const wm = new THREE.Mesh(wheel, lambert(0x151515));
      wm.position.set(center[0] + x * (w / 2 - 0.05), y, -(center[2] + z * l * 0.32));
      g.add(wm);
    }
    for (const x of [-1, 1]) {
      g.add(boxAt([0.3, 0.12, 0.04], [center[0] + x * w * 0.33, center[1] - h * 0.1, center[2] + l / 2], lambert(0xfff6d0, { emissive: 0x555040 })));
      g.add(boxAt([0.3, 0.12, 0.04], [center[0] + x * w * 0.33, center[1] - h * 0.1, center[2] - l / 2], lambert(0xb01010, { emissive: 0x300000 })));
    }
    g.traverse((o) => { o.castShadow = true; });
    return g;
  }

  function signalHead(size, center) {
    const g = new THREE.Group();
    g.add(boxAt(size, center, lambert(LOOK_COLOURS.signal)));
    const lamps = {};
    const colours = { red: 0xff2a1a, amber: 0xffb000, green: 0x20e050 };
    ['red', 'amber', 'green'].forEach((c, i) => {
      const m = new THREE.MeshLambertMaterial({ color: 0x333333, emissive: 0x000000 });
      m.userData.on = colours[c];
      for (const side of [1, -1]) {
        const lamp = new THREE.Mesh(lampGeo, m);
        lamp.position.set(center[0], center[1] + size[1] * (0.3 - i * 0.3), -(center[2] + side * size[2] / 2));
        g.add(lamp);
      }
      lamps[c] = m;
    });
    return { g, lamps };
  }

  function pedestrianFigure(seed) {
    const g = new THREE.Group();
    const shirt = lambert([0xc0392b, 0x2e86c1, 0x27ae60, 0x8e44ad, 0xf39c12][seed % 5]);
    const skin = lambert(0xe0b080), trousers = lambert(0x2c3e50);
    const torso = boxAt([0.42, 0.6, 0.24], [0, 1.2, 0], shirt);
    const head = new THREE.Mesh(sphere, skin);
    head.scale.setScalar(0.26);
    head.position.set(0, 1.66, 0);
    g.add(torso, head);
    const limb = (x, y, len, w, m) => {
      const pivot = new THREE.Group();
      pivot.position.set(x, y, 0);
      pivot.add(boxAt([w, len, w], [0, -len / 2, 0], m));
      g.add(pivot);
      return pivot;
    };
    const legs = [limb(-0.11, 0.9, 0.88, 0.16, trousers), limb(0.11, 0.9, 0.88, 0.16, trousers)];
    const arms = [limb(-0.27, 1.48, 0.62, 0.11, shirt), limb(0.27, 1.48, 0.62, 0.11, shirt)];
    g.traverse((o) => { o.castShadow = true; });
    return { g, legs, arms };
  }

  function pond(center, look) {
    const n = Math.max(2, Math.round(look.grid?.gridSize ?? 11));
    const spacing = look.grid?.gridSpacing ?? 1;
    const geo = new THREE.PlaneGeometry((n - 1) * spacing, (n - 1) * spacing, n - 1, n - 1).rotateX(-Math.PI / 2);
    // Vertex a of the game's grid stands at (col, row) * spacing from the object's origin.
    geo.translate((n - 1) * spacing / 2, 0, -(n - 1) * spacing / 2);
    const map = tex.water.clone();
    map.needsUpdate = true;
    map.repeat.set(3, 3);
    const mesh = new THREE.Mesh(geo, new THREE.MeshPhongMaterial({ map, color: 0xffffff, shininess: 80,
      transparent: true, opacity: 0.88 }));
    mesh.position.y = center[1];
    mesh.receiveShadow = true;
    ponds.push({ mesh, n, heights: new Float32Array(n * n), wave: look.wave, node: look.node, map });
    return mesh;
  }

  return {
    // The mesh for a Renderer's bounds (or a solid collider's box), by the object's look.
    surface(node, size, center, materialNames, extra) {
      const { look, colour } = lookOf(node.name, node.tag, materialNames || []);
      const [w, h, d] = size;
      let m;
      const layer = DEPTH_LAYER[look] ? { polygonOffset: true, polygonOffsetFactor: DEPTH_LAYER[look], polygonOffsetUnits: DEPTH_LAYER[look] } : {};
      if (look === 'grass' && (w > 100 || d > 100)) {
        // A field: only its top face is ever seen, drawn in cells (see topCells).
        const [sx, sz] = topCells(w, d);
        m = new THREE.Mesh(new THREE.PlaneGeometry(w, d, sx, sz).rotateX(-Math.PI / 2), tiled('grass', w, d, 4, layer));
        m.position.set(center[0], center[1] + h / 2, -center[2]);
      } else if (look === 'asphalt') m = boxAt(size, center, tiled('asphalt', w, d, 4, layer));
      else if (look === 'grass') m = boxAt(size, center, tiled('grass', w, d, 4, layer));
      else if (look === 'pavement') m = boxAt(size, center, tiled('pavement', w, d, 1.5, layer));
      else if (look === 'marking') m = boxAt(size, center, lambert(LOOK_COLOURS.marking, layer));
      else if (look === 'building') {
        const walls = tiled('windows', w, h, 3);
        const wallsSide = tiled('windows', d, h, 3);
        const roof = lambert(0x5b5550);
        m = new THREE.Mesh(unitBox, [wallsSide, wallsSide, roof, roof, walls, walls]);
        m.scale.set(w, h, d);
        m.position.set(center[0], center[1], -center[2]);
      } else if (look === 'crown') {
        m = new THREE.Mesh(sphere, lambert(LOOK_COLOURS.crown, { flatShading: true }));
        m.scale.set(w, h, d);
        m.position.set(center[0], center[1], -center[2]);
      } else if (look === 'trunk' || (look === 'metal' && w < 0.4 && d < 0.4)) {
        m = new THREE.Mesh(cylinder, lambert(LOOK_COLOURS[look]));
        m.scale.set(w, h, d);
        m.position.set(center[0], center[1], -center[2]);
      } else if (look === 'signal') {
        const { g, lamps } = signalHead(size, center);
        lights.push({ node, lamps, g, state: undefined });
        m = g;
      } else if (look === 'sign') {
        const face = signFace(extra?.names || [node.name]);
        const t = mat(`sign${face.shape}${face.text}`, () => new THREE.MeshBasicMaterial({
          map: canvasTexture(128, signPaint(face), false), transparent: true, alphaTest: 0.5, side: THREE.DoubleSide }));
        m = new THREE.Group();
        const plate = new THREE.Mesh(new THREE.PlaneGeometry(Math.max(w, 0.5), Math.max(h, 0.5)), t);
        plate.position.set(center[0], center[1], -center[2]);
        m.add(plate);
      } else if (look === 'water') {
        m = pond(center, extra || {});
      } else if (look === 'cloud') {
        // A few puffs across its bounds; the sky's own light, no shadow.
        m = new THREE.Group();
        const white = lambert(LOOK_COLOURS.cloud, { emissive: 0x8090a0 });
        for (const [x, y, z, r] of [[-0.3, 0, 0, 0.45], [0, 0.15, 0.1, 0.55], [0.3, 0, -0.05, 0.4], [0.05, -0.1, -0.2, 0.4]]) {
          const puff = new THREE.Mesh(sphere, white);
          puff.scale.set(w * r, h * r * 1.6, d * r * 1.4);
          puff.position.set(center[0] + x * w, center[1] + y * h, -(center[2] + z * d));
          m.add(puff);
        }
      } else if (look === 'car') {
        m = carShape(size, center, CAR_PAINTS[node.id % CAR_PAINTS.length]);
      } else if (look === 'glass') {
        m = boxAt(size, center, lambert(LOOK_COLOURS.glass, { transparent: true, opacity: 0.7 }));
      } else {
        m = boxAt(size, center, lambert(colour ? new THREE.Color(colour).getHex() : LOOK_COLOURS[look]));
      }
      if (m.isMesh && DEPTH_LAYER[look] !== undefined) flats.push(m);
      const tall = h > 0.3 && look !== 'cloud';
      m.traverse((o) => { if (o.isMesh) { o.receiveShadow = true; if (tall) o.castShadow = true; } });
      return m;
    },
    // A walking figure for an object that walks and has no look of its own.
    pedestrian(node, group) {
      const p = pedestrianFigure(node.id);
      group.add(p.g);
      walkers.push({ group, legs: p.legs, arms: p.arms, last: null, phase: 0 });
    },
    // An object moved, switched or went: its road pieces (if batched) are drawn alone again.
    touched(group) {
      if (!batches.length) return;
      const hit = new Set();
      group.traverse((o) => { const b = o.userData.batch; if (b && (o === group || below(group, b.anchor))) hit.add(b); });
      for (const b of hit) unbatch(b);
    },
    clear() {
      for (const b of [...batches]) b.mesh.removeFromParent();
      batches.length = 0;
      flats.length = 0;
      batchAt = -1;
      lights.length = 0;
      walkers.length = 0;
      signalNodes = null;
      ponds.length = 0;
      sceneFrame = -1;
    },
    // Once a frame before drawing: lamps, walkers, waves, and the sun's shadow over the view.
    update(model, camera, frame, time, root) {
      if (sceneFrame < 0) sceneFrame = frame;
      if (batchAt === -2) batchAt = frame + 30;
      if (batchAt >= 0 && frame >= batchAt) { batchAt = -1; buildBatches(root); }
      sun.position.set(camera.position.x + 30, 80, camera.position.z + 20);
      sun.target.position.set(camera.position.x, 0, camera.position.z);
      hills.position.set(camera.position.x, 10, camera.position.z);
      if (lights.length && frame % 6 === 0) {
        signalZones = [];
        for (const n of model.nodes.values())
          if (n.tag === 'FineSignal' || n.tag === 'RewardSignal' || n.tag === 'YellowSignal')
            signalZones.push({ tag: n.tag, active: model.activeInHierarchy(n), p: where(n) });
      }
      const v = new THREE.Vector3();
      for (const l of lights) {
        if (!shown(l.g)) continue;
        const pos = where(l.node);
        const state = signalState(pos, signalZones);
        if (state === l.state) continue;
        l.state = state;
        for (const [c, m] of Object.entries(l.lamps)) {
          const on = c === state;
          m.color.setHex(on ? m.userData.on : 0x333333);
          m.emissive.setHex(on ? m.userData.on : 0x000000);
        }
      }
      for (const w of walkers) {
        if (!shown(w.group)) continue;
        w.group.getWorldPosition(v);
        if (w.last) w.phase += Math.min(v.distanceTo(w.last), 1) * 3.2;
        else w.last = new THREE.Vector3();
        w.last.copy(v);
        const s = Math.sin(w.phase) * 0.55;
        w.legs[0].rotation.x = s; w.legs[1].rotation.x = -s;
        w.arms[0].rotation.x = -s * 0.8; w.arms[1].rotation.x = s * 0.8;
      }
      for (const p of ponds) {
        if (!shown(p.mesh)) continue;
        if (p.wave) {
          waveHeights(p.n, p.wave.wavesHeight ?? 0.3, p.wave.speed ?? 0.015, p.wave.wavesMode ?? 0.2, frame - sceneFrame, 1 / 60, p.heights);
          const pos = p.mesh.geometry.attributes.position;
          // PlaneGeometry's rows run from the far edge; the game's grid from the near one.
          for (let a = 0; a < p.n * p.n; a++) {
            const row = Math.floor(a / p.n), col = a % p.n;
            pos.setY((p.n - 1 - row) * p.n + col, p.heights[a]);
          }
          pos.needsUpdate = true;
          p.mesh.geometry.computeVertexNormals();
        }
        if (p.node && p.node.uv) p.map.offset.set(p.node.uv[0], p.node.uv[1]);
      }
    },
  };
}
