// The 3D world: the game's objects drawn by the conventions of docs/web.md (boxes, rule zones,
// cars, the guide line), seen through the game's live camera.
import * as THREE from './three.module.js';
import { fieldOf, has } from './connection.js';
import { buildArms, buildBody, buildDriver, buildLamp, buildWheel, insideCabin, lampKind } from './vehicles.js';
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
  const probe = document.createElement('canvas');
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

  const drawn = new Map();  // id -> { group, sprite, vehicle }
  function vehicleMaterial(names) {
    const m = /^vehicle_(\d+)$/.exec((names && names[0]) || '');
    return m ? Number(m[1]) : null;
  }
  // The vehicle a part belongs to: the nearest drawn ancestor that is one.
  function vehicleAbove(node) {
    for (let n = model.get(node.parent); n; n = model.get(n.parent)) {
      const d = drawn.get(n.id);
      if (d && d.vehicle) return d.vehicle;
    }
    return null;
  }
  function buildPart(node, g) {
    const v = vehicleAbove(node);
    if (!v) return;
    const d = drawn.get(node.id);
    const kind = lampKind(node.name);
    if (/^wheel/i.test(node.name)) {
      const w = buildWheel();
      w.userData.front = node.p[2] > 0;
      w.userData.radius = Math.max(node.s[1], 0.1) * 0.5;
      g.add(w);
      v.wheels.push(w);
      d.part = w;
    } else if (kind) {
      const lamp = buildLamp(v.look, kind);
      g.add(lamp);
      if (lamp.userData.blink) blinking.add(lamp);
      d.part = lamp;
    } else if (node.name === 'Driver') {
      g.add(buildDriver());
    } else if (node.name === 'Arms') {
      g.add(buildArms());
    }
  }
  const blinking = new Set();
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
      } else if (c.type === 'Renderer' && vehicleMaterial(f.materials) !== null) {
        // A vehicle on show (the garage's turntables): the look its material names.
        const body = buildBody(vehicleMaterial(f.materials));
        g.add(body);
        d.vehicle = { look: vehicleMaterial(f.materials), wheels: [], player: false };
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
    const player = f.playerControlled !== false;
    const look = player ? (f.vehicleIndex ?? 0) : 1;
    const body = buildBody(look);
    d.group.add(body);
    d.vehicle = { look, wheels: [], player, layout: f, steer: 0, last: null, body };
    vehicles.add(d);
  }
  // A vehicle whose scene gives it no wheel objects gets four from its wheel layout.
  function layoutWheels(d) {
    const f = d.vehicle.layout;
    const wb = f.wheelbase || 2.6, tr = f.track || 1.6, r = f.wheelRadius || 0.35;
    for (const [x, z] of [[-tr / 2, wb / 2], [tr / 2, wb / 2], [-tr / 2, -wb / 2], [tr / 2, -wb / 2]]) {
      const holder = new THREE.Group();
      holder.position.set(x, (f.connectionHeight ?? 0.5) - 0.3, -z);
      holder.scale.set(0.25, 2 * r, 2 * r);
      const w = buildWheel();
      w.userData.front = z > 0;
      w.userData.radius = r;
      holder.add(w);
      d.group.add(holder);
      d.vehicle.wheels.push(w);
    }
  }
  // Rolls each vehicle's wheels by how far it moved along its own forward axis this frame.
  const vehicles = new Set();
  const at = new THREE.Vector3(), ahead = new THREE.Vector3();
  function rollWheels() {
    for (const d of vehicles) {
      const v = d.vehicle;
      if (!v.layoutChecked) {
        v.layoutChecked = true;
        if (v.wheels.length === 0 && v.layout) layoutWheels(d);
      }
      d.group.getWorldPosition(at);
      if (v.last) {
        d.group.getWorldDirection(ahead);  // three's +Z of the group: the game's backward
        const moved = -at.clone().sub(v.last).dot(ahead);
        if (Math.abs(moved) < 5) for (const w of v.wheels) w.userData.spin.rotation.x -= moved / w.userData.radius;
      } else {
        v.last = new THREE.Vector3();
      }
      v.last.copy(at);
    }
  }
  // What the scenery needs besides an object's bounds: names for a sign, a pond's grid and motion.
  function sceneryOf(node) {
    const parent = model.get(node.parent);
    const fields = (type) => (node.components.find((c) => c.type === type) || {}).fields;
    return {
      names: [node.name, parent ? parent.name : ''],
      grid: fields('MeshFilter'),
      wave: fields('WC15PRO'),
      node,  // its texture offset comes from the game (node.uv)
    };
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

  // The guide line: a flat band of the line's width laid along its points, with a chevron
  // every few metres pointing the way to its end.
  const bandGeometry = new THREE.PlaneGeometry(1, 1).rotateX(-Math.PI / 2);
  const chevronGeometry = (() => {
    const sh = new THREE.Shape();
    sh.moveTo(0, 0.5); sh.lineTo(0.5, -0.1); sh.lineTo(0.5, -0.45); sh.lineTo(0, 0.15);
    sh.lineTo(-0.5, -0.45); sh.lineTo(-0.5, -0.1); sh.lineTo(0, 0.5);
    return new THREE.ShapeGeometry(sh).rotateX(-Math.PI / 2);
  })();
  const bandMaterial = new THREE.MeshBasicMaterial({ color: 0x30e060, transparent: true, opacity: 0.55,
    depthWrite: false, polygonOffset: true, polygonOffsetFactor: -2 });
  const chevronMaterial = new THREE.MeshBasicMaterial({ color: 0xf4fff0, polygonOffset: true, polygonOffsetFactor: -4 });
  const linePoints = new Map();  // id -> the game's world points, as sent
  function drawLine(id, width, pts) {
    linePoints.set(id, pts);
    const old = lineRoot.getObjectByName('line' + id);
    if (old) lineRoot.remove(old);
    if (pts.length < 6) return;
    const v = [];
    for (let i = 0; i + 2 < pts.length; i += 3) v.push(new THREE.Vector3(pts[i], pts[i + 1] + 0.06, -pts[i + 2]));
    const line = new THREE.Group();
    line.name = 'line' + id;
    const w = Math.max(width, 0.3), spacing = 2.5;
    let carried = spacing * 0.5;  // distance along the line to the next chevron
    for (let i = 1; i < v.length; i++) {
      const a = v[i - 1], b = v[i], len = a.distanceTo(b);
      if (len < 1e-3) continue;
      const yaw = Math.atan2(b.x - a.x, b.z - a.z);
      const band = new THREE.Mesh(bandGeometry, bandMaterial);
      band.position.copy(a).add(b).multiplyScalar(0.5);
      band.rotation.y = yaw;
      band.scale.set(w, 1, len);
      line.add(band);
      for (; carried < len; carried += spacing) {
        const c = new THREE.Mesh(chevronGeometry, chevronMaterial);
        c.position.copy(a).lerp(b, carried / len);
        c.position.y += 0.01;
        c.rotation.y = yaw + Math.PI;  // the shape points along -Z: turned to face b
        c.scale.setScalar(w * 0.8);
        line.add(c);
      }
      carried -= len;
    }
    lineRoot.add(line);
  }

  // Where an object stands in the game's own coordinates, as the page shows it.
  function position(node) {
    const p = new THREE.Vector3();
    drawn.get(node.id).group.getWorldPosition(p);
    return [p.x, p.y, -p.z];
  }

  let openRoof = null;  // the body whose roof is hidden while the view sits in its cabin
  const seat = new THREE.Vector3();
  const camPos = new THREE.Vector3(), camQuat = new THREE.Quaternion(), camScale = new THREE.Vector3();
  return {
    position,
    clear() {
      for (const d of drawn.values()) d.group.removeFromParent();
      drawn.clear();
      vehicles.clear();
      blinking.clear();
      scenery.clear();
      worldRoot.clear();
      lineRoot.clear();
      linePoints.clear();
    },
    add(node) {
      const g = new THREE.Group();
      g.name = node.name;
      g.visible = node.active;
      drawn.set(node.id, { group: g, sprite: null, vehicle: null });
      place(node, g);
      attach(node);
      buildVisual(node, g);
      buildPart(node, g);
    },
    remove(node) {
      const d = drawn.get(node.id);
      if (d) {
        scenery.touched(d.group);
        d.group.removeFromParent();
        vehicles.delete(d);
        if (d.part) blinking.delete(d.part);
      }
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
      if (!d || !d.vehicle) return;
      for (const w of d.vehicle.wheels) if (w.userData.front) w.rotation.y = -steer * Math.PI / 180;
    },
    line: drawLine,
    /// Every guide line's points in the game's coordinates, by line object id.
    lines() { return [...linePoints].map(([id, pts]) => ({ id, points: pts })); },
    /// Draws a frame and reads back a grid of n x n colours over the middle fraction `f` of
    /// the view (for tests: the drawing buffer is only readable in the task that drew it).
    sample(f, n) {
      this.render();
      const c = renderer.domElement, w = c.width, h = c.height;
      probe.width = w;
      probe.height = h;
      const ctx = probe.getContext('2d', { willReadFrequently: true });
      ctx.drawImage(c, 0, 0);
      const px = ctx.getImageData(0, 0, w, h).data, out = [];
      for (let j = 0; j < n; j++) {
        for (let i = 0; i < n; i++) {
          const x = Math.floor(w * (0.5 - f / 2 + f * (i + 0.5) / n)), y = Math.floor(h * (0.5 - f / 2 + f * (j + 0.5) / n));
          const k = (y * w + x) * 4;
          out.push([px[k], px[k + 1], px[k + 2]]);
        }
      }
      return out;
    },
    resize(w, h) {
      renderer.setSize(w, h, false);
      camera.aspect = w / Math.max(h, 1);
      camera.updateProjectionMatrix();
    },
    // The page's own work for a frame (the view and the scenery's motion), apart from the draw.
    update() {
      rollWheels();
      // Indicators flash at 1.5 Hz while their lamp object is on.
      const flash = (performance.now() % 667) < 333;
      for (const lamp of blinking) lamp.visible = flash;
      const cam = model.get(model.camera);
      const d = cam && drawn.get(cam.id);
      if (d) {
        d.group.updateWorldMatrix(true, false);
        d.group.matrixWorld.decompose(camPos, camQuat, camScale);
        camera.position.copy(camPos);
        camera.quaternion.copy(camQuat);
        const fov = fieldOf(cam, 'Camera', 'fieldOfView', 60);
        if (camera.fov !== fov) { camera.fov = fov; camera.updateProjectionMatrix(); }
        // Seen from a seat, the cabin is open above: its roof would be a lid over the view.
        const v = vehicleAbove(cam), body = v && v.body;
        if (openRoof) openRoof.userData.roof.visible = true;
        if (body) body.updateWorldMatrix(true, false);
        openRoof = body && insideCabin(body, body.worldToLocal(seat.copy(camPos))) ? body : null;
        if (openRoof) openRoof.userData.roof.visible = false;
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
