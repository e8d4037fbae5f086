// The connection to the game and the scene as it was sent (docs/web.md): a snapshot at load,
// then per frame only what changed. SceneModel keeps the objects and the game's state and
// tells a view what changed; it needs no browser. connect() opens the WebSocket.

// The view's hooks; each is optional. A node is
// { id, parent, name, tag, layer, active, components, widget, p, q, s }.
//   clear()            a snapshot replaces everything
//   add(node)          a new object, its parent already there
//   remove(node)       an object gone
//   transform(node)    its local p, q, s changed
//   active(node)       its own active flag changed
//   parent(node)       it moved to another parent
//   widget(node)       its widget state changed
//   text(node)         its label shows another text (the game sends it there, not as an event)
//   vehicle(node, steer, gear), line(id, width, points), event(e)
// A node whose texture the game scrolls carries uv: [u, v], its offset as last sent.
//   state(model)       after each message: scene, frame, time, camera, scheme, controls
export class SceneModel {
  constructor(view = {}) {
    this.view = view;
    this.nodes = new Map();
    this.kids = new Map();  // id -> child ids in order; 0 the roots
    this.scene = '';
    this.frame = 0;
    this.time = 0;
    this.camera = 0;
    this.scheme = 0;
    this.wheelLock = 0;  // degrees at full lock, as the snapshot says
    this.controls = false;  // the game shows its driving controls
  }

  call(hook, ...args) { if (this.view[hook]) this.view[hook](...args); }
  get(id) { return this.nodes.get(id); }
  parentOf(node) { return this.nodes.get(node.parent) || null; }
  roots() { return this.childIds(0).map((id) => this.nodes.get(id)); }
  children(node) { return this.childIds(node.id).map((id) => this.nodes.get(id)); }
  childIds(id) { return this.kids.get(id) || []; }
  activeInHierarchy(node) {
    for (let n = node; n; n = this.parentOf(n)) if (!n.active) return false;
    return true;
  }
  // On the UI layer, or below an object on it.
  isUi(node) {
    for (let n = node; n; n = this.parentOf(n)) if (n.layer === 5) return true;
    return false;
  }
  find(name) {
    for (const n of this.nodes.values()) if (n.name === name) return n;
    return null;
  }

  applySnapshot(m) {
    this.nodes.clear();
    this.kids.clear();
    this.call('clear');
    this.scene = m.scene || '';
    for (const d of m.objects || []) this.add(d);
    this.common(m);
  }

  applyFrame(m) {
    // The frame's time is known before its changes are told: a text says when it was shown.
    if (m.time !== undefined) this.time = m.time;
    for (const id of m.del || []) this.remove(id);
    for (const d of m.add || []) this.add(d);
    for (const t of m.tr || []) {
      const n = this.nodes.get(t[0]);
      if (!n) continue;
      n.p = [t[1] / 1e3, t[2] / 1e3, t[3] / 1e3];
      n.q = [t[4] / 1e4, t[5] / 1e4, t[6] / 1e4, t[7] / 1e4];
      n.s = [t[8] / 1e3, t[9] / 1e3, t[10] / 1e3];
      this.call('transform', n);
    }
    for (const [id, on] of m.on || []) {
      const n = this.nodes.get(id);
      if (!n) continue;
      n.active = !!on;
      this.call('active', n);
    }
    for (const [id, parent] of m.par || []) {
      const n = this.nodes.get(id);
      if (!n) continue;
      this.unlink(n);
      n.parent = parent;
      this.link(n);
      this.call('parent', n);
    }
    for (const [id, w] of m.ui || []) {
      const n = this.nodes.get(id);
      if (!n) continue;
      const before = n.widget ? n.widget.text : undefined;
      n.widget = w;
      this.call('widget', n);
      if (w.text !== undefined && w.text !== before) this.call('text', n);
    }
    this.common(m);
  }

  common(m) {
    if (m.frame !== undefined) this.frame = m.frame;
    if (m.time !== undefined) this.time = m.time;
    if (m.camera !== undefined) this.camera = m.camera;
    if (m.scheme !== undefined) this.scheme = m.scheme;
    if (m.wheelLock !== undefined) this.wheelLock = m.wheelLock;
    if (m.controls !== undefined) this.controls = !!m.controls;
    for (const [id, steer, gear] of m.veh || []) {
      const n = this.nodes.get(id);
      if (n) this.call('vehicle', n, steer, gear);
    }
    for (const [id, width, pts] of m.lines || []) this.call('line', id, width, pts);
    // A scrolled texture's offset, within one repeat, in ten-thousandths.
    for (const [id, u, v] of m.uv || []) {
      const n = this.nodes.get(id);
      if (n) n.uv = [u / 1e4, v / 1e4];
    }
    for (const e of m.events || []) this.call('event', e);
    this.call('state', this);
  }

  add(d) {
    const node = { id: d.id, parent: d.parent, name: d.name, tag: d.tag, layer: d.layer,
      active: d.active, components: d.components || [], widget: d.ui || null,
      p: d.p || [0, 0, 0], q: d.q || [0, 0, 0, 1], s: d.s || [1, 1, 1] };
    this.nodes.set(node.id, node);
    this.link(node);
    this.call('add', node);
    return node;
  }
  remove(id) {
    const n = this.nodes.get(id);
    if (!n) return;
    this.unlink(n);
    this.nodes.delete(id);
    this.call('remove', n);
  }
  link(n) {
    n.linked = this.nodes.has(n.parent) ? n.parent : 0;  // a parent not (yet) there: a root
    if (!this.kids.has(n.linked)) this.kids.set(n.linked, []);
    this.kids.get(n.linked).push(n.id);
  }
  unlink(n) {
    const list = this.kids.get(n.linked) || [];
    const i = list.indexOf(n.id);
    if (i >= 0) list.splice(i, 1);
  }
}

export function fieldOf(node, type, name, fallback) {
  const c = node.components.find((k) => k.type === type);
  return c && c.fields && c.fields[name] !== undefined ? c.fields[name] : fallback;
}
export const has = (node, type) => node.components.some((c) => c.type === type);

// Opens the game's WebSocket with the page's token. `on` gets open(), close(code), message(m)
// with each message parsed, bytes(n); returns send(m), which drops a message while closed.
export function connect(location, on) {
  const token = new URLSearchParams(location.search).get('token') || '';
  const ws = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(token)}`);
  ws.onopen = () => on.open();
  ws.onclose = (e) => on.close(e.code);
  ws.onmessage = (e) => {
    on.bytes(e.data.length);
    let m;
    try { m = JSON.parse(e.data); } catch (x) { return; }
    on.message(m);
  };
  return (m) => { if (ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(m)); };
}

// What the page tells the player about the connection: null while the game is reachable, else
// the words of a notice. `opened` whether this page ever drove; `otherTab` whether another
// tab of this browser answered that it is driving.
export function connectionNotice({ connected, opened, otherTab, quit, code }) {
  if (quit) return 'The game has ended.';
  if (connected) return null;
  if (code === undefined) return 'Connecting to the game…';
  if (!opened && otherTab) return 'The game is open in another tab. Close this one and play there, or close the other and reload.';
  if (!opened) return 'The game cannot be reached: it may be open in another tab or window, or it has ended. Reload to try again.';
  return 'The connection to the game was lost. Reload to play again.';
}
