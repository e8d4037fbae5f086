// The 3D world: the game's objects drawn by the conventions of docs/web.md (boxes, rule zones,
// cars, the guide line), seen through the game's live camera.
import * as THREE from './three.module.js';
import { fieldOf, has } from './connection.js';
import { createScenery } from './scenery.js';

// Trigger zones whose tag names a rule are drawn as translucent markings in these colours.
const ZONE_COLOURS = {
  stoplz: 0xff3030, stop: 0xff3030, plzstoppanel: 0xff3030,
  roadwalk: 0xffffff, stoppeople: 0xffffff,
  finish: 0x20e060, Complete: 0x20e060,
  doubleline: 0xffd000,
  FineSignal: 0xff2020, RewardSignal: 0x20ff40, YellowSignal: 0xffc000,
  uturn: 0xff8000, uturnReward: 0xff8000, uturnFine: 0xff8000,
  IndicatorSign: 0x3080ff, IndicatorRight: 0x3080ff, YieldInd: 0x3080ff,
  caranim: 0xc040ff, gateopen: 0xc040ff, Arrowcollid: 0x909090,
};
// The game's space is left-handed (+X right, +Y up, +Z forward); three.js is right-handed.
// Mirroring Z maps one onto the other: positions (x, y, -z), rotations (-x, -y, z, w).
const setPos = (o, p) => o.position.set(p[0], p[1], -p[2]);
const setRot = (o, q) => o.quaternion.set(-q[0], -q[1], q[2], q[3]).normalize();

export function createWorld(container, model, stats) {
  const renderer = new THREE.WebGLRenderer({ antialias: true });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio, 2));
  container.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  const scenery = createScenery(scene, renderer, position);
  const worldRoot = new THREE.Group();
  scene.add(worldRoot);
  const lineRoot = new THREE.Group();
  scene.add(lineRoot);
  const camera = new THREE.PerspectiveCamera(60, 16 / 9, 0.1, 1000);
  camera.position.set(0, 5, 12);
  try {
    const gl = renderer.getContext();
    stats.renderer = String(gl.getParameter(gl.RENDERER));
  } catch (e) { stats.renderer = 'unknown'; }

  const boxGeometry = new THREE.BoxGeometry(1, 1, 1);
  const wheelGeometry = new THREE.CylinderGeometry(1, 1, 0.25, 16).rotateZ(Math.PI / 2);
  const materials = new Map();
  function material(colour, opacity = 1) {
    const key = colour + ':' + opacity;
    if (!materials.has(key)) {
      materials.set(key, new THREE.MeshLambertMaterial({ color: colour, transparent: opacity < 1,
        opacity, depthWrite: opacity >= 1 }));
    }
    return materials.get(key);
  }
  function box(size, center, colour, opacity) {
    const m = new THREE.Mesh(boxGeometry, material(colour, opacity));
    m.scale.set(Math.max(size[0], 0.01), Math.max(size[1], 0.01), Math.max(size[2], 0.01));
    m.position.set(center[0], center[1], -center[2]);
    return m;
  }

  const drawn = new Map();  // id -> { group, wheels, sprite }
  function buildVisual(node, g) {
    const zoneTag = ZONE_COLOURS[node.tag] !== undefined ? node.tag
      : ZONE_COLOURS[node.name] !== undefined ? node.name : null;
    const d = drawn.get(node.id);
    for (const c of node.components) {
      const f = c.fields || {};
      if (c.type === 'BoxCollider') {
        if (has(node, 'VehicleController')) continue;  // the car is drawn whole below
        const size = f.size || [1, 1, 1], center = f.center || [0, 0, 0];
        if (f.isTrigger) {
          if (zoneTag) {
            // A flat marking on the road, and a faint volume so a standing zone reads as one.
            const mark = box([size[0], 0.04, size[2]], [center[0], center[1] - size[1] / 2 + 0.03, center[2]],
              ZONE_COLOURS[zoneTag], 0.55);
            mark.userData.zone = zoneTag;
            g.add(mark);
            g.add(box(size, center, ZONE_COLOURS[zoneTag], 0.12));
          }
        } else if (!has(node, 'Renderer')) {
          g.add(scenery.surface(node, size, center));
        }
      } else if (c.type === 'Renderer') {
        g.add(scenery.surface(node, f.boundsSize || [1, 1, 1], f.boundsCenter || [0, 0, 0], f.materials, sceneryOf(node)));
      } else if ((c.type === 'WaypointsFollower' || (c.type === 'Animator' && f.controller === 'walk')) && !has(node, 'Renderer')) {
        if (!d.walker) { d.walker = true; scenery.pedestrian(node, g); }
      } else if (c.type === 'VehicleController') {
        buildCar(node, f, d);
      } else if (c.type === 'SpriteRenderer') {
        const s = new THREE.Mesh(new THREE.PlaneGeometry(0.6, 0.6),
          new THREE.MeshBasicMaterial({ color: 0xffffff, side: THREE.DoubleSide }));
        d.sprite = s;
        g.add(s);
      }
    }
  }
  function buildCar(node, f, d) {
    // The body where its collider is (the vehicle makes one like this when the scene has none).
    const size = fieldOf(node, 'BoxCollider', 'size', f.chassisSize || [1.8, 1.3, 4.2]);
    const c = fieldOf(node, 'BoxCollider', 'center', [0, (f.connectionHeight ?? 0.5) + size[1] * 0.5 - 0.2, 0]);
    const player = f.playerControlled !== false;
    const body = box([size[0], size[1] * 0.55, size[2]], [c[0], c[1] - size[1] * 0.2, c[2]], player ? 0xd23c2c : 0x3c6fd2, 1);
    const cabin = box([size[0] * 0.85, size[1] * 0.45, size[2] * 0.5], [c[0], c[1] + size[1] * 0.27, c[2] - size[2] * 0.05], 0x263040, 1);
    d.group.add(body, cabin);
    const wb = f.wheelbase || 2.6, tr = f.track || 1.6, r = f.wheelRadius || 0.35;
    d.wheels = [];
    const x0 = Math.max(tr / 2, size[0] / 2) + 0.05;
    for (const [x, z, front] of [[-x0, wb / 2, true], [x0, wb / 2, true], [-x0, -wb / 2, false], [x0, -wb / 2, false]]) {
      const w = new THREE.Mesh(wheelGeometry, material(0x111111));
      w.scale.set(1, r, r);
      w.position.set(x, (f.connectionHeight ?? 0.5) - 0.3, -z);
      w.userData.front = front;
      d.group.add(w);
      d.wheels.push(w);
    }
    // Lamps and indicators are the car's child objects: drawn by their own components.
  }
  // What the scenery needs besides an object's bounds: names for a sign, a pond's grid and motion.
  function sceneryOf(node) {
    const parent = model.get(node.parent);
    const fields = (type) => (node.components.find((c) => c.type === type) || {}).fields;
    const scroll = fields('Scrollwater'), anim = fields('Animationtexture');
    return {
      names: [node.name, parent ? parent.name : ''],
      grid: fields('MeshFilter'),
      wave: fields('WC15PRO'),
      scroll: anim ? (anim.Animationspeed || [-0.5, 0]) : scroll ? [scroll.scrollSpeed ?? 0.5, 0] : undefined,
    };
  }
  // The body of the car an object is fitted to (its parent or grandparent), or null.
  function carOf(node) {
    for (let p = model.get(node.parent), up = 0; p && up < 2; p = model.get(p.parent), up++) {
      if (!has(p, 'VehicleController')) continue;
      const f = (p.components.find((c) => c.type === 'VehicleController') || {}).fields || {};
      const size = fieldOf(p, 'BoxCollider', 'size', f.chassisSize || [1.8, 1.3, 4.2]);
      return { size, center: fieldOf(p, 'BoxCollider', 'center', [0, (f.connectionHeight ?? 0.5) + size[1] * 0.5 - 0.2, 0]) };
    }
    return null;
  }
  function place(node, g) {
    setPos(g, node.p);
    setRot(g, node.q);
    g.scale.set(node.s[0], node.s[1], node.s[2]);
  }
  function attach(node) {
    const d = drawn.get(node.id);
    const parent = drawn.get(node.parent);
    (parent ? parent.group : worldRoot).add(d.group);
  }

  function drawLine(id, width, pts) {
    const old = lineRoot.getObjectByName('line' + id);
    if (old) lineRoot.remove(old);
    if (pts.length < 6) return;
    const v = [];
    for (let i = 0; i + 2 < pts.length; i += 3) v.push(new THREE.Vector3(pts[i], pts[i + 1] + 0.08, -pts[i + 2]));
    const g = new THREE.BufferGeometry().setFromPoints(v);
    const line = new THREE.Line(g, new THREE.LineBasicMaterial({ color: 0x30ff60 }));
    line.name = 'line' + id;
    lineRoot.add(line);
    // Arrows along the line: a small cone every few points, pointing the way.
    for (let i = 1; i < v.length; i += 3) {
      const cone = new THREE.Mesh(new THREE.ConeGeometry(Math.max(width, 0.3), 0.8, 8), material(0x30ff60, 0.8));
      cone.position.copy(v[i]);
      cone.lookAt(v[i - 1]);
      cone.rotateX(-Math.PI / 2);
      line.add(cone);
    }
  }

  // Where an object stands in the game's own coordinates, as the page shows it.
  function position(node) {
    const p = new THREE.Vector3();
    drawn.get(node.id).group.getWorldPosition(p);
    return [p.x, p.y, -p.z];
  }

  const camPos = new THREE.Vector3(), camQuat = new THREE.Quaternion(), camScale = new THREE.Vector3();
  return {
    position,
    clear() {
      for (const d of drawn.values()) d.group.removeFromParent();
      drawn.clear();
      scenery.clear();
      worldRoot.clear();
      lineRoot.clear();
    },
    add(node) {
      const g = new THREE.Group();
      g.name = node.name;
      g.visible = node.active;
      drawn.set(node.id, { group: g, wheels: null, sprite: null });
      place(node, g);
      attach(node);
      buildVisual(node, g);
      const car = carOf(node);
      if (car) scenery.fitting(node, g, car);
    },
    remove(node) {
      const d = drawn.get(node.id);
      if (d) scenery.touched(d.group);
      if (d) d.group.removeFromParent();
      drawn.delete(node.id);
    },
    transform(node) { const d = drawn.get(node.id); if (d) { scenery.touched(d.group); place(node, d.group); } },
    active(node) { const d = drawn.get(node.id); if (d) { scenery.touched(d.group); d.group.visible = node.active; } },
    parent(node) { const d = drawn.get(node.id); if (d) scenery.touched(d.group); attach(node); },
    widget(node) {
      const d = drawn.get(node.id);
      const w = node.widget;
      if (d && d.sprite && w && w.tint) d.sprite.material.color.setRGB(w.tint[0], w.tint[1], w.tint[2]);
    },
    vehicle(node, steer) {
      const d = drawn.get(node.id);
      if (!d || !d.wheels) return;
      for (const w of d.wheels) if (w.userData.front) w.rotation.y = -steer * Math.PI / 180;
    },
    line: drawLine,
    resize(w, h) {
      renderer.setSize(w, h, false);
      camera.aspect = w / Math.max(h, 1);
      camera.updateProjectionMatrix();
    },
    // The page's own work for a frame (the view and the scenery's motion), apart from the draw.
    update() {
      const cam = model.get(model.camera);
      const d = cam && drawn.get(cam.id);
      if (d) {
        d.group.updateWorldMatrix(true, false);
        d.group.matrixWorld.decompose(camPos, camQuat, camScale);
        camera.position.copy(camPos);
        camera.quaternion.copy(camQuat);
        const fov = fieldOf(cam, 'Camera', 'fieldOfView', 60);
        if (camera.fov !== fov) { camera.fov = fov; camera.updateProjectionMatrix(); }
      }
      scenery.update(model, camera, stats.frame, stats.time, worldRoot);
    },
    draw() {
      renderer.render(scene, camera);
      stats.calls = renderer.info.render.calls;
      stats.triangles = renderer.info.render.triangles;
    },
    render() { this.update(); this.draw(); },
  };
}
