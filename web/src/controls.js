// The driving controls: touch pads, the phone's tilt, a steering wheel and the keyboard. They
// are live only while the game shows its own driving controls (the model's `controls`): not
// before engine and seatbelt, not in pause, not under the completion or failure panel.

export const DRIVE_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'KeyW', 'KeyA', 'KeyS', 'KeyD', 'Space']);
export const NEUTRAL = Object.freeze({ t: 'drive', gas: false, brake: false, left: false, right: false,
  handbrake: false, tilt: 0, wheel: 0 });

// The drive message for what the player holds: `held` the touch pads, `keys` the keys down,
// `scheme` 0 touch buttons, 1 tilt, 2 wheel; `deviceTilt` -1..1 or null; `wheel` degrees, at
// most `wheelLock` (the game's full lock) either way.
// While the controls are not live it is the neutral one, whatever is held.
export function driveState({ live, held, keys, scheme, deviceTilt, wheel, wheelLock }) {
  if (!live) return { ...NEUTRAL };
  const kLeft = keys.has('ArrowLeft') || keys.has('KeyA');
  const kRight = keys.has('ArrowRight') || keys.has('KeyD');
  const s = {
    t: 'drive',
    gas: held.gas || keys.has('ArrowUp') || keys.has('KeyW'),
    brake: held.brake || keys.has('ArrowDown') || keys.has('KeyS'),
    left: held.left || (scheme === 0 && kLeft),
    right: held.right || (scheme === 0 && kRight),
    handbrake: held.handbrake || keys.has('Space'),
    tilt: 0, wheel: 0,
  };
  // Keyboard steering speaks the scheme's own language: a full tilt, a wheel at full lock.
  if (scheme === 1) s.tilt = kLeft ? -1 : kRight ? 1 : deviceTilt ?? 0;
  if (scheme === 2) s.wheel = kLeft ? -wheelLock : kRight ? wheelLock : wheel;
  s.tilt = Math.round(Math.max(-1, Math.min(1, s.tilt)) * 100) / 100;
  s.wheel = Math.round(Math.max(-wheelLock, Math.min(wheelLock, s.wheel)));
  return s;
}

// Sends a drive message only when it differs from the last one sent.
export function changes(send) {
  let last = '';
  return {
    send(s) {
      const k = JSON.stringify(s);
      if (k === last) return false;
      last = k;
      send(s);
      return true;
    },
    forget() { last = ''; },
  };
}

// Wires the page's pads, wheel, tilt and keys; `model` says whether the controls are live and
// in which scheme. Returns update(), to call when the model's state changes.
export function createControls(model, send, onPointer) {
  const held = { gas: false, brake: false, left: false, right: false, handbrake: false };
  const keys = new Set();
  let deviceTilt = null, wheel = 0, wheelHeld = false;
  const out = changes(send);
  const el = (id) => document.getElementById(id);

  function sendDrive() {
    const s = driveState({ live: model.controls, held, keys, scheme: model.scheme, deviceTilt, wheel,
      wheelLock: model.wheelLock });
    out.send(s);
    el('tiltmark').style.left = `${50 + s.tilt * 50}%`;
    el('wheelrim').style.transform = `rotate(${s.wheel}deg)`;
    for (const id of ['gas', 'left', 'right', 'handbrake']) el(id).classList.toggle('held', s[id]);
  }
  function show() {
    el('controls').hidden = !model.controls;
    el('touch').hidden = model.scheme !== 0;
    el('tilt').hidden = model.scheme !== 1;
    el('wheel').hidden = model.scheme !== 2;
  }

  for (const pad of document.querySelectorAll('[data-control]')) {
    const c = pad.dataset.control;
    const on = (e) => { e.preventDefault(); onPointer(); held[c] = true; pad.setPointerCapture?.(e.pointerId); sendDrive(); };
    const off = () => { held[c] = false; sendDrive(); };
    pad.addEventListener('pointerdown', on);
    pad.addEventListener('pointerup', off);
    pad.addEventListener('pointercancel', off);
    pad.addEventListener('lostpointercapture', off);
  }
  window.addEventListener('deviceorientation', (e) => {
    if (e.gamma === null || e.gamma === undefined) return;
    deviceTilt = Math.max(-1, Math.min(1, e.gamma / 45));
    if (model.scheme === 1) sendDrive();
  });
  {
    const rim = el('wheelrim');
    let lastAngle = 0;
    const angleOf = (e) => {
      const r = rim.getBoundingClientRect();
      return Math.atan2(e.clientX - (r.left + r.width / 2), -(e.clientY - (r.top + r.height / 2))) * 180 / Math.PI;
    };
    rim.addEventListener('pointerdown', (e) => { e.preventDefault(); onPointer(); wheelHeld = true; lastAngle = angleOf(e); rim.setPointerCapture(e.pointerId); });
    rim.addEventListener('pointermove', (e) => {
      if (!wheelHeld) return;
      const a = angleOf(e);
      let d = a - lastAngle;
      if (d > 180) d -= 360;
      if (d < -180) d += 360;
      lastAngle = a;
      wheel = Math.max(-model.wheelLock, Math.min(model.wheelLock, wheel + d));
      sendDrive();
    });
    const release = () => { wheelHeld = false; };
    rim.addEventListener('pointerup', release);
    rim.addEventListener('pointercancel', release);
  }
  window.addEventListener('blur', () => { keys.clear(); for (const k in held) held[k] = false; sendDrive(); });

  return {
    // A key: true when it is a driving key (held while down, whether or not it drives now).
    key(code, down) {
      if (!DRIVE_KEYS.has(code)) return false;
      if (down) keys.add(code); else keys.delete(code);
      sendDrive();
      return true;
    },
    update() { show(); sendDrive(); },
    reconnected() { out.forget(); sendDrive(); },
  };
}
