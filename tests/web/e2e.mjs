// The game in headless Chromium, as a player would play it, asserted on the page's DOM and on
// the game's trace: the shipped game from its first start (profile, main menu, garage, mode
// with the parking card refusing a tap while locked, level grid, the first driving-test level:
// skip the cut scene, the driving keys moving nothing before engine and seatbelt, a few metres
// of driving, pause, home to the menu, the end of the game), whose recording the runner
// replays to the same trace; and a small level of our own
// (tests/web/scenes/gameplay.json) for what the shipped one does not show yet: rule zones,
// a voice prompt's caption, text that looks like HTML, typing into a field.
//
//   node tests/web/e2e.mjs BUILD/src/app/drivingschool ARTEFACT_DIR
// Screenshots and traces are left in ARTEFACT_DIR.
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const require = createRequire(path.join(root, 'web', 'package.json'));
const puppeteer = require('puppeteer-core');

const [exe, outDir] = process.argv.slice(2);
assert.ok(exe && outDir, 'usage: e2e.mjs DRIVINGSCHOOL ARTEFACT_DIR');
fs.mkdirSync(outDir, { recursive: true });
const out = (f) => path.join(outDir, f);
const level = path.join(here, 'scenes', 'gameplay.json');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const started = Date.now();
const step = (what) => console.log(`[${((Date.now() - started) / 1000).toFixed(1)} s] ${what}`);

// Starts `drivingschool play`, resolves with the process and the page's address.
function play(args) {
  const p = spawn(exe, ['play', '--port', '0', '--in-memory', ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let text = '';
    p.stdout.on('data', (d) => {
      text += d;
      const m = text.match(/http:\/\/\S+/);
      if (m) resolve({ proc: p, url: m[0] });
    });
    p.on('exit', (code) => reject(new Error(`play exited with ${code} before serving: ${text}`)));
  });
}
function stop(proc) {
  return new Promise((resolve) => {
    proc.removeAllListeners('exit');
    proc.on('exit', (code, signal) => resolve({ code, signal }));
    proc.kill('SIGINT');
  });
}
const readTrace = (f) => fs.readFileSync(f, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
const pressed = (trace, name) => trace.some((e) => e.type === 'button' && e.pressed && e.object.endsWith(name));

// The runner replays a recording: its trace is the game's as played, but for its own
// script and input events.
function replay(record, args, played, traceOut) {
  step(`replay: ${path.basename(record)} headless`);
  // Long enough for any game: the recording ends with its quit.
  const r = spawnSync(exe, ['run', '--script', record, ...args, '--seconds', '3600', '--in-memory', '--trace', traceOut], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const own = (e) => e.type !== 'script' && e.type !== 'input';
  assert.deepEqual(readTrace(traceOut).filter(own), played.filter(own), 'the replay gives the trace of the game as played');
}

async function until(page, fn, what, arg, timeout = 10000) {
  try {
    await page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  } catch (e) {
    throw new Error(`waited ${timeout / 1000} s for ${what}`);
  }
}
// Presses the button of that object with the key the page shows on it, as a player at a
// keyboard would (our own level below uses the mouse); first closing a full-screen ad that is
// in the way, as a player must.
async function tap(page, name, timeout = 15000) {
  const t0 = Date.now();
  for (;;) {
    if (await page.$eval('#fullad', (el) => !el.hidden)) {
      ads++;
      await page.click('#fulladclose');
      await page.waitForFunction(() => document.getElementById('fullad').hidden, { timeout: 5000 });
    }
    if (await page.evaluate(visible, name)) break;
    if (Date.now() - t0 > timeout) {
      const at = await page.evaluate(() => ({ scene: window.dsState.scene, time: window.dsState.time, controls: window.dsState.controls }));
      throw new Error(`waited ${timeout / 1000} s for ${name} (${JSON.stringify(at)})`);
    }
    await sleep(50);
  }
  const key = await page.$eval(`button[data-object="${name}"] kbd`, (k) => k.textContent);
  assert.ok(key, `${name} shows its key`);
  await page.keyboard.press(key);
}
let ads = 0;

// Metres the player's car goes while ArrowUp is held for `ms`.
async function metresDriven(page, ms) {
  const from = await page.evaluate(() => window.dsPlayer()?.position);
  await page.keyboard.down('ArrowUp');
  await sleep(ms);
  await page.keyboard.up('ArrowUp');
  const to = await page.evaluate(() => window.dsPlayer()?.position);
  return from && to ? Math.hypot(to[0] - from[0], to[2] - from[2]) : 0;
}
// A screenshot at 1280 x 720 and one at 844 x 390, a phone held sideways.
async function shoot(page, name) {
  await page.screenshot({ path: out(`${name}.png`) });
  await page.setViewport({ width: 844, height: 390 });
  await sleep(250);
  await page.screenshot({ path: out(`${name}-phone.png`) });
  await page.setViewport({ width: 1280, height: 720 });
  await sleep(100);
}

// How many of an n x n grid over the middle of the view are of that paint: the same
// chromaticity (shading scales a colour, it keeps its hue) and not in deep shadow.
async function paintShare(page, paint, fraction = 0.3, n = 24) {
  const px = await page.evaluate((f, k) => window.dsSample(f, k), fraction, n);
  const chroma = (r, g, b) => { const t = r + g + b || 1; return [r / t, g / t]; };
  const [pr, pg] = chroma((paint >> 16) & 255, (paint >> 8) & 255, paint & 255);
  const hits = px.filter(([r, g, b]) => {
    const [cr, cg] = chroma(r, g, b);
    return r + g + b > 90 && Math.hypot(cr - pr, cg - pg) < 0.05;
  });
  return hits.length / px.length;
}
// The guide line's first point and the player's car, in the game's coordinates, as the page has them.
const guideStart = (page) => page.evaluate(() => {
  const line = window.dsLines().find((l) => l.points.length >= 6);
  const car = window.dsPlayer();
  return line && car ? { first: line.points.slice(0, 3), car: car.position } : null;
});
const flat = (a, b) => Math.hypot(a[0] - b[0], a[2] - b[2]);

// Some element the page made for that object takes up room on the screen.
const visible = (name) => [...document.querySelectorAll(`[data-object="${name}"]`)].some((el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden');


// ---- the screens as a player meets them ----------------------------------------------------
// What is wrong with the screen as shown: every live control (a button a press reaches now, a
// slider or field, the page's pedals and ad close) inside the window, overlapping no other,
// and what a tap on its centre hits; no text clipped; every on/off pair showing one state;
// no object name or sprite name shown as words.
function screenFaults() {
  const faults = [];
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const label = (el) => (el.closest('[data-object]')?.dataset.object || el.id || el.tagName);
  // A full-screen ad covers the game: only its own controls are live then.
  const adUp = !document.getElementById('fullad').hidden;
  const live = [
    ...(adUp ? [] : [...document.querySelectorAll('#ui button')].filter((b) => b.querySelector('kbd')?.textContent)),
    ...(adUp ? [] : [...document.querySelectorAll('#ui input:not(:disabled)')].filter((i) => !window.dsCheckPress(i.dataset.object))),
    ...document.querySelectorAll('#controls button, #fullad button, #report button'),
  ];
  // A control a press would reach must be drawn: a hidden one is a trap, not a button.
  for (const b of document.querySelectorAll('#ui button[data-object]'))
    if (b.getClientRects().length && !shown(b) && !window.dsCheckPress(b.dataset.object)) faults.push(`${label(b)} takes presses but is not drawn`);
  live.splice(0, live.length, ...live.filter(shown));
  const W = innerWidth, H = innerHeight;
  const rects = live.map((el) => el.getBoundingClientRect());
  live.forEach((el, i) => {
    const a = rects[i];
    if (a.left < -1 || a.top < -1 || a.right > W + 1 || a.bottom > H + 1) faults.push(`${label(el)} leaves the window`);
    for (let j = i + 1; j < live.length; j++) {
      const c = rects[j];
      const w = Math.min(a.right, c.right) - Math.max(a.left, c.left), h = Math.min(a.bottom, c.bottom) - Math.max(a.top, c.top);
      if (w > 2 && h > 2 && !el.contains(live[j]) && !live[j].contains(el)) faults.push(`${label(el)} overlaps ${label(live[j])}`);
    }
    const hit = document.elementFromPoint(a.left + a.width / 2, a.top + a.height / 2);
    if (!hit || !(el === hit || el.contains(hit))) faults.push(`a tap on ${label(el)} hits ${hit ? label(hit) : 'nothing'}`);
    if (el.tagName === 'BUTTON' && !el.textContent.replace(el.querySelector('kbd')?.textContent || '', '').trim()
        && !(el.closest('.ui')?.querySelector('.text')?.textContent.trim()) && !el.querySelector('img:not([hidden])'))
      faults.push(`${label(el)} has neither words nor a picture`);
  });
  const names = new Set([...window.dsModelNames()]);
  for (const t of document.querySelectorAll('#ui .text, #ui button > span, #ui label > span, #status, #captions div')) {
    if (!shown(t)) continue;
    if (t.scrollWidth > t.clientWidth + 1) faults.push(`"${t.textContent.slice(0, 30)}" is clipped`);
    const words = t.textContent.trim();
    if (/[A-Za-z]/.test(words) && (names.has(words) || names.has(words.replace(/ /g, '')))) faults.push(`"${words}" is an object's name`);
  }
  const pairs = new Map();
  for (const el of document.querySelectorAll('#ui button[data-object]')) {
    const m = el.dataset.object.match(/^(\w+?)(On|Off)(Button|Btn)$/);
    if (!m) continue;
    pairs.set(m[1], (pairs.get(m[1]) || 0) + (shown(el) ? 1 : 0));
  }
  for (const [pair, n] of pairs) if (n > 1) faults.push(`${pair} shows ${n} states`);
  return faults;
}

// The menu's own screens beyond the main walk: the vehicle store (its first vehicle free and
// shown through the store's camera, a priced one, the message when coins do not reach, the
// last one, the way back to the menu), each checked and kept as the walk's other screens.
async function walkStore({ page, press, look, waitFor, suffix }) {
  assert.ok(await page.evaluate(visible, 'MenuLearnerPlate'), `${suffix}: the menu's background pieces are drawn`);
  const paints = await page.evaluate(() => window.dsPaints());
  await press('StoreButton');
  await waitFor('StoreNextButton');
  await until(page, () => window.dsState.camera === 'StoreCam', 'the store seen through its camera');
  await look('store');
  assert.equal(await page.evaluate(visible, 'StorePriceTag'), false, `${suffix}: vehicle 1 shows no price`);
  assert.ok(await paintShare(page, paints[0]) > 0.08, `${suffix}: the store shows its first vehicle`);
  assert.match(await page.$eval('[data-object="StoreNote"] .text', (t) => t.textContent), /does not award/);
  await press('StoreNextButton');
  await waitFor('StoreBuyButton');
  assert.equal(await page.$eval('[data-object="StorePrice"] .text', (t) => t.textContent), '45000');
  await look('store-priced');
  await press('StoreBuyButton');
  await waitFor('StoreNoCoinsOkButton');
  await look('store-no-coins');
  await press('StoreNoCoinsOkButton');
  for (let i = 0; i < 5; i++) await press('StoreNextButton');
  await until(page, () => !document.querySelector('button[data-object="StoreNextButton"]')?.getClientRects().length, 'the last vehicle');
  await sleep(300);
  assert.ok(await paintShare(page, paints[6]) > 0.08, `${suffix}: the store shows its seventh vehicle in its own paint`);
  await look('store-last');
  // Back to the free first vehicle, chosen: the menu loads afresh through a loading screen.
  for (let i = 0; i < 6; i++) await press('StorePrevButton');
  await press('StoreSelectButton');
  await waitFor('StoreLoadingText');
  await look('store-loading');
  await waitFor('PlayButton', 15000);
}

// The loading screen as it waits: its lane fills and its routine's words light up in turn.
async function checkLoading(page, suffix) {
  await until(page, () => {
    const dash = document.querySelector('[data-object="Dash1"] .fill');
    return dash && parseFloat(dash.style.width) > 0 && document.querySelector('.ui.fired[data-object^="Routine"]');
  }, `${suffix}: the loading screen's lane and routine`, undefined, 8000);
}

// Walks the shipped game's screens from a first start at one window size, by taps on the
// controls' centres, checking each screen and keeping its picture.
// The shipped driving scene with level 1's countdown long enough for the screenshots of a slow
// machine and level 2's run out in a few seconds, so a walk meets both end panels.
function walkScene() {
  const scene = JSON.parse(fs.readFileSync(path.join(root, 'content', 'scenes', 'gameplay.json'), 'utf8'));
  const levels = scene.objects.find((o) => o.name === 'Levels').children;
  const timer = (lvl) => lvl.components.find((c) => c.type === 'TimerSeconds').fields;
  timer(levels[0]).timeRemaining = 300;
  timer(levels[1]).timeRemaining = 6;
  // The completion panel's time taken counts from the same full times.
  const find = (o) => o.components?.find((c) => c.type === 'completetime') || (o.children || []).map(find).find(Boolean);
  const full = scene.objects.map(find).find(Boolean).fields.lvltimee;
  full[0] = 300;
  full[1] = 6;
  const file = out('walk-gameplay.json');
  fs.writeFileSync(file, JSON.stringify(scene));
  return file;
}

async function walkScreens(viewport, suffix) {
  const run = await play(['--scene', walkScene()]);
  procs.push(run.proc);
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(run.url);
  const all = [];
  const closeAd = async () => { if (await page.$eval('#fullad', (el) => !el.hidden)) await press('fulladclose'); };
  // A full-screen ad the game puts up on the way is closed first, as a player must.
  const look = async (name, keepAd = false) => {
    await sleep(300);
    if (!keepAd) await closeAd();
    const faults = await page.evaluate(screenFaults);
    all.push(...faults.map((f) => `${name}${suffix}: ${f}`));
    if (faults.length) step(`${name}${suffix}: ${faults.length} fault(s)`);
    await page.screenshot({ path: out(`screen-${name}${suffix}.png`) });
  };
  const press = async (name, timeout = 15000) => {
    const t0 = Date.now();
    const ad = name === 'fulladclose';
    while (ad ? await page.$eval('#fullad', (el) => el.hidden) : !(await page.evaluate(visible, name))) {
      if (!ad && await page.$eval('#fullad', (el) => !el.hidden)) await press('fulladclose');
      if (Date.now() - t0 > timeout) throw new Error(`${suffix || 'desktop'}: waited for ${name}`);
      await sleep(50);
    }
    if (!ad) await closeAd();
    const sel = ad ? '#fulladclose' : `button[data-object="${name}"]`;
    const c = await page.$eval(sel, (b) => { const r = b.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; });
    if (viewport.hasTouch) await page.touchscreen.tap(c[0], c[1]); else await page.mouse.click(c[0], c[1]);
    if (ad) await page.waitForFunction(() => document.getElementById('fullad').hidden, { timeout: 5000 });
    await sleep(150);
  };
  const waitFor = (name, timeout) => until(page, visible, name, name, timeout);
  await until(page, () => window.dsState.scene === 'Mainmenu', 'the main menu scene');
  await waitFor('Avatar1');
  await look('profile');
  await press('Avatar2');
  await press('Flag2');
  await press('ShowCardButton');
  await look('profile-card');
  await press('ProfileBackButton');
  await waitFor('PlayButton');
  await look('menu');
  await press('MusicOffButton');
  await waitFor('MusicOnButton');
  await look('menu-music-off');
  await press('MusicOnButton');
  await press('SettingsButton');
  await waitFor('SettingsCloseButton');
  await look('settings');
  await press('SettingsCloseButton');
  await press('ExitButton');
  await waitFor('ExitNoButton');
  await look('exit');
  await press('ExitNoButton');
  await walkStore({ page, press, look, waitFor, suffix });
  await press('PlayButton');
  await waitFor('SelectButton');
  await look('garage');
  await press('SelectButton');
  await waitFor('ParkingButton');
  await look('mode');
  await press('DrivingTestButton');
  await waitFor('DriveLevel1');
  await look('levels-drive');
  await press('DriveLevelBackButton');
  await press('UnlockModeButton');
  await until(page, () => !document.getElementById('fullad').hidden, 'the rewarded ad');
  await look('ad-rewarded', true);
  await sleep(5500);  // watched to its end, which pays the unlock
  if (await page.$eval('#fullad', (el) => !el.hidden)) await press('fulladclose');
  await press('ParkingButton');
  await waitFor('ParkLevel1');
  await look('levels-park');
  await press('ParkLevelBackButton');
  await press('DrivingTestButton');
  await press('DriveLevel1');
  await until(page, () => window.dsState.scene === 'GamePlay' || [...document.querySelectorAll('[data-object="DriveLoadingPanel"]')].some((e) => e.getClientRects().length), 'the loading screen', undefined, 20000);
  if (await page.evaluate(() => window.dsState.scene) === 'Mainmenu') { await look('loading'); await checkLoading(page, suffix); }
  await until(page, () => window.dsState.scene === 'GamePlay', 'the level', undefined, 20000);
  await waitFor('skipbtn', 20000);
  await look('cutscene');
  await press('skipbtn');
  await waitFor('EngineBtn');
  await look('engine');
  await press('EngineBtn');
  await waitFor('SeatbeltBtn');
  await look('seatbelt');
  await press('SeatbeltBtn');
  await until(page, () => window.dsState.controls, 'the driving controls');
  await look('hud');
  await press('PauseBtn');
  await waitFor('ResumeBtn');
  await look('pause');
  // The pause panel's slider shades the driving buttons: dark grey at its opacity.
  await page.$eval('input[data-object="ButtonOpacity"]', (el) => { el.value = '0.3'; el.dispatchEvent(new Event('input')); });
  await until(page, () => /rgba\(102, 102, 102, 0\.3\)/.test(getComputedStyle(document.querySelector('button[data-object="HornBtn"]')).backgroundColor),
    'the driving buttons shaded', undefined, 10000);
  await press('ResumeBtn');
  // Level 1 driven to its finish by keyboard: the completion panel, its counters run up and
  // named; its numbers and its buttons are checked like any screen.
  await page.keyboard.down('ArrowUp');
  await waitFor('NextBtn', 40000);
  await page.keyboard.up('ArrowUp');
  await until(page, () => document.querySelector('[data-object="TotalScoreText"] .text')?.textContent !== '0',
    'the completion counters to run', undefined, 10000);
  await sleep(1500);  // counted up
  const named = await page.$$eval('[data-object="completepanel"] .text', (els) => els.map((e) => e.textContent));
  for (const w of ['Fines', 'Rules kept', 'Level bonus', 'Total points'])
    assert.ok(named.includes(w), `the completion panel names its ${w}`);
  await look('complete');
  // The next level, whose countdown runs out: the failure panel says why.
  await press('NextBtn');
  await until(page, () => window.dsState.scene === 'GamePlay' && [...document.querySelectorAll('[data-object="skipbtn"]')].some((e) => e.getClientRects().length),
    'level 2', undefined, 30000);
  await press('skipbtn');
  await press('EngineBtn', 20000);
  await press('SeatbeltBtn');
  await waitFor('FailRetryBtn', 20000);
  assert.equal(await page.$eval('[data-object="FailReason"] .text', (el) => el.textContent), 'Time ran out');
  await look('failed');
  if (viewport.hasTouch) {
    // Held upright, the phone is asked to turn.
    await page.setViewport({ ...viewport, width: viewport.height, height: viewport.width });
    await sleep(300);
    assert.ok(await page.$eval('#turn', (el) => el.getClientRects().length > 0 && /Turn your phone/.test(el.textContent)),
      'an upright phone is asked to turn');
    await page.screenshot({ path: out(`screen-portrait${suffix}.png`) });
  } else {
    // A second tab is told where the game is, instead of a close code.
    const second = await browser.newPage();
    await second.setViewport(viewport);
    await second.goto(run.url);
    await until(second, () => /open in another tab/.test(document.getElementById('status').textContent), 'the second tab told');
    assert.ok(await second.$eval('#status', (el) => !/\d{4}/.test(el.textContent)), 'no close code shown');
    await second.screenshot({ path: out('screen-second-tab.png') });
    await second.close();
  }
  await stop(run.proc);
  await page.close();
  assert.deepEqual(errors, [], 'the page threw no error');
  return all;
}

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--window-size=1280,720'],
});
let failed = false;
const procs = [];
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));

  // ---- the shipped game: profile, menu, garage, mode, level, and the level played ----------
  step('shipped game: starting');
  const real = await play(['--scene', walkScene(), '--trace', out('shipped-trace.jsonl'), '--record', out('shipped-record.txt')]);
  procs.push(real.proc);
  await page.goto(real.url);
  await until(page, () => window.dsState.scene === 'Mainmenu', 'the main menu scene');
  // A first run asks for the player's profile: an avatar and a flag, then save and back.
  await until(page, visible, 'the profile panel', 'Avatar1');
  await tap(page, 'Avatar1');
  await tap(page, 'Flag1');
  await tap(page, 'SaveButton');
  await tap(page, 'ProfileBackButton');
  await until(page, visible, 'the main menu', 'PlayButton');
  const title = await page.$eval('[data-object="Title"] .text', (el) => el.textContent);
  assert.equal(title, 'Driving School');
  await shoot(page, 'menu');
  // Installable: a manifest with its icons served, and the service worker keeping the page.
  const install = await page.evaluate(async () => {
    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    const icons = await Promise.all(manifest.icons.map(async (i) => (await fetch(i.src)).status));
    await navigator.serviceWorker.ready;
    const kept = (await (await caches.open((await caches.keys())[0])).keys()).map((r) => new URL(r.url).pathname);
    return { display: manifest.display, orientation: manifest.orientation, icons, kept };
  });
  assert.equal(install.display, 'fullscreen');
  assert.equal(install.orientation, 'landscape');
  assert.ok(install.icons.length >= 2 && install.icons.every((s) => s === 200), `icons served: ${install.icons}`);
  for (const f of ['/', '/main.js', '/scenery.js', '/three.module.js'])
    assert.ok(install.kept.includes(f), `the service worker keeps ${f}`);
  await tap(page, 'PlayButton');
  // The garage through each of its camera views: its opening one, then the eight browsing
  // moves (four forward, four back), each showing the vehicle on show in the middle.
  const paints = await page.evaluate(() => window.dsPaints());
  const garageViews = [['maincam', null, 0]];
  for (let i = 0; i < 8; i++) garageViews.push([`GarageView${i}`, i < 4 ? 'NextButton' : 'PrevButton', [1, 2, 3, 0, 3, 2, 1, 0][i]]);
  for (const [view, button, vehicle] of garageViews) {
    if (button) await tap(page, button);
    await until(page, (v) => window.dsState.camera === v, `the garage seen through ${view}`, view);
    await sleep(300);
    await page.screenshot({ path: out(`garage-${view}.png`) });
    const share = await paintShare(page, paints[vehicle]);
    step(`garage ${view}: ${(100 * share).toFixed(0)} % of the middle in vehicle ${vehicle}'s paint`);
    assert.ok(share > 0.08, `the garage's ${view} shows vehicle ${vehicle} in the middle (${share.toFixed(2)})`);
  }
  await tap(page, 'SelectButton');
  // The parking card is under its ad lock: a tap on it lands on the lock, and it has no key.
  await until(page, visible, 'the mode cards', 'ParkingButton');
  assert.deepEqual(await page.evaluate(() => window.dsCheckPress('ParkingButton')),
    { refused: 'covered', by: 'ParkingAdLock' });
  assert.equal(await page.$eval('button[data-object="ParkingButton"] kbd', (k) => k.textContent), '', 'no key while locked');
  const card = await page.$eval('button[data-object="ParkingButton"]', (b) => {
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.click(card.x, card.y);
  await sleep(300);
  assert.equal(await page.evaluate(visible, 'ParkLevel1'), false, 'the locked card opened nothing');
  assert.equal(await page.evaluate(visible, 'UnlockModeButton'), true, 'the lock offers its ad');
  await shoot(page, 'mode');
  await tap(page, 'DrivingTestButton');
  await until(page, visible, 'the level grid', 'DriveLevel1');
  assert.equal(await page.evaluate(visible, 'DriveLevel2Lock'), true, 'level 2 is locked');
  await tap(page, 'DriveLevel1');
  await until(page, () => window.dsState.scene === 'GamePlay', 'the level', undefined, 20000);
  step('shipped game: the level');
  // The introduction follows the chosen car along a road of its own, from behind, then ahead.
  for (const view of ['ViewA', 'ViewB']) {
    await until(page, (v) => window.dsState.camera === v, `the introduction seen through ${view}`, view, 15000);
    await sleep(300);
    await page.screenshot({ path: out(`shipped-cutscene-${view}.png`) });
    const share = await paintShare(page, paints[0]);
    step(`introduction ${view}: ${(100 * share).toFixed(0)} % of the middle in the car's paint`);
    assert.ok(share > 0.08, `the introduction's ${view} shows the car in the middle (${share.toFixed(2)})`);
  }
  await tap(page, 'skipbtn');
  // The driving keys move nothing before the engine is started and the seatbelt fastened.
  await until(page, visible, 'the engine button', 'EngineBtn');
  const parked = await metresDriven(page, 1000);
  await tap(page, 'EngineBtn');
  await until(page, visible, 'the seatbelt button', 'SeatbeltBtn');
  const beltless = await metresDriven(page, 1000);
  step(`shipped game: ${parked.toFixed(2)} m before the engine, ${beltless.toFixed(2)} m before the seatbelt`);
  assert.ok(parked < 0.05 && beltless < 0.05, 'no driving before engine and seatbelt');
  assert.equal(await page.$eval('#controls', (el) => el.hidden), true, 'and no pedals on screen');
  await tap(page, 'SeatbeltBtn');
  await until(page, () => window.dsState.controls, 'the driving controls');
  assert.equal(await page.$eval('#controls', (el) => el.hidden), false, 'the pedals are up');
  assert.equal(await page.$eval('button[data-object="Break"] kbd', (k) => k.textContent), '↓', 'the brake shows its key');
  const driven = await metresDriven(page, 2000);
  step(`shipped game: the car moved ${driven.toFixed(1)} m`);
  assert.ok(driven >= 3, `the car drove a few metres (${driven.toFixed(2)} m)`);
  // ↓ holds the game's own brake button (the page has no second brake): pressed going down,
  // released coming up; held, it stops the car before the stop line.
  await page.keyboard.down('ArrowDown');
  await sleep(1500);
  await page.keyboard.up('ArrowDown');
  // Held on the handbrake while the views are looked at: on a slow machine a car left rolling
  // reaches the finish, whose panel takes the driving controls away.
  await page.keyboard.down('Space');
  await shoot(page, 'shipped-driving');
  // The level's road pieces are drawn batched: a frame stays within the page's draw-call budget.
  const draws = await page.evaluate(() => ({ calls: window.dsState.calls, triangles: window.dsState.triangles }));
  assert.ok(draws.calls > 0 && draws.calls <= 200, `draw calls per frame: ${draws.calls}`);
  assert.ok(draws.triangles <= 300000, `triangles per frame: ${draws.triangles}`);
  // The three driving views the camera button cycles: bonnet, steering (with the arms), chase.
  for (const [view, cam] of [['bonnet', 'BonutCam'], ['steering', 'SteerCam'], ['chase', 'Camera']]) {
    await tap(page, 'CameraBtn');
    await until(page, (c) => window.dsState.camera === c, `the ${view} view`, cam);
    await sleep(300);
    await page.screenshot({ path: out(`shipped-view-${view}.png`) });
  }
  await page.keyboard.up('Space');
  await tap(page, 'PauseBtn');
  await until(page, visible, 'the pause panel', 'PauseHomeBtn');
  assert.equal(await page.evaluate(() => window.dsState.controls), false, 'no driving controls in pause');
  await metresDriven(page, 800);  // the record below holds no gas after the pause
  await shoot(page, 'shipped-paused');
  await tap(page, 'PauseHomeBtn');
  await until(page, () => window.dsState.scene === 'Mainmenu', 'home: the main menu', undefined, 20000);
  assert.equal((await stop(real.proc)).code, 0);
  const shipped = readTrace(out('shipped-trace.jsonl'));
  const presses = ['Avatar1', 'Flag1', 'SaveButton', 'PlayButton', 'SelectButton', 'DrivingTestButton',
    'DriveLevel1', 'skipbtn', 'EngineBtn', 'SeatbeltBtn', 'PauseBtn', 'PauseHomeBtn'];
  const shippedOrder = presses.map((n) =>
    shipped.findIndex((e) => e.type === 'button' && e.pressed && e.object.split('/').pop() === n));
  assert.ok(shippedOrder.every((i, k) => i >= 0 && (k === 0 || i > shippedOrder[k - 1])), `presses in order: ${shippedOrder}`);
  assert.ok(!pressed(shipped, 'ParkingButton'), 'the locked parking card was never pressed');
  assert.ok(shipped.some((e) => e.type === 'button' && e.released && e.object.endsWith('/Break')), 'the brake was let go of');
  const scenes = shipped.filter((e) => e.type === 'scene').map((e) => e.name);
  assert.deepEqual(scenes, ['boot', 'Mainmenu', 'GamePlay', 'Mainmenu']);
  assert.ok(shipped.some((e) => e.type === 'quit'), 'the game quit');
  step(`shipped game: ${ads} full-screen ad(s) closed on the way`);
  const record = fs.readFileSync(out('shipped-record.txt'), 'utf8');
  const afterPause = record.slice(record.indexOf('press PauseBtn'));
  assert.ok(record.includes('input throttle 1') && !afterPause.includes('input throttle 1'),
    'the gas counted while driving and not in pause');
  replay(out('shipped-record.txt'), ['--scene', walkScene()], shipped, out('shipped-replay.jsonl'));

  // ---- a parking level: the guide line starts at the car and follows it ----------------------
  step('parking level: starting');
  const park = await play(['--mode', 'park', '--level', '2', '--trace', out('parking-trace.jsonl')]);
  procs.push(park.proc);
  await page.goto(park.url);
  await until(page, () => window.dsState.scene === 'ParkingGamePlay', 'the parking level');
  await until(page, visible, 'the engine button', 'EngineBtn', 30000);
  await tap(page, 'EngineBtn');
  await until(page, () => window.dsState.controls, 'the driving controls');
  await until(page, () => window.dsLines().some((l) => l.points.length >= 6), 'the guide line');
  for (const when of ['at the start', 'after driving']) {
    if (when !== 'at the start') await metresDriven(page, 1500);
    await sleep(400);  // the line is redrawn ten times a second
    const g = await guideStart(page);
    assert.ok(g, 'a guide line and the car');
    step(`parking level ${when}: the line starts ${flat(g.first, g.car).toFixed(2)} m from the car`);
    assert.ok(flat(g.first, g.car) < 1, `the guide line starts within 1 m of the car ${when}`);
    await shoot(page, when === 'at the start' ? 'parking-guide' : 'parking-guide-driven');
  }
  assert.equal((await stop(park.proc)).code, 0);
  const parkTrace = readTrace(out('parking-trace.jsonl'));
  assert.ok(parkTrace.some((e) => e.type === 'line' && e.points >= 2), 'the trace shows the line drawn');

  // ---- a replay: the game plays a script again; the page pauses and restarts it --------------
  step('replay: starting');
  const replayScript = out('replay-script.txt');
  fs.writeFileSync(replayScript, 'at 1 press skipbtn\nat 3 press EngineBtn\nat 4.5 press SeatbeltBtn\n' +
    'at 7 input throttle 0.6\nat 30 input throttle 0\n');
  const rp = await play(['--replay', replayScript, '--mode', 'drive']);
  procs.push(rp.proc);
  await page.goto(rp.url);
  await until(page, () => window.dsState.replay === 'playing' && window.dsState.controls, 'the replay driving', undefined, 30000);
  assert.equal(await page.$eval('#controls', (el) => getComputedStyle(el).display), 'none', 'no pedals in a replay');
  await sleep(1000);
  await page.click('#replaypause');
  await until(page, () => window.dsState.replay === 'paused', 'the replay paused');
  const held = await page.evaluate(() => window.dsState.time);
  await sleep(800);
  assert.equal(await page.evaluate(() => window.dsState.time), held, 'a paused replay stands still');
  await page.keyboard.down('ArrowUp');  // the page's own driving is off: nothing reaches the game
  await sleep(300);
  await page.keyboard.up('ArrowUp');
  await shoot(page, 'replay-paused');
  await page.click('#replayrestart');
  await until(page, (t) => window.dsState.replay === 'playing' && window.dsState.time < t, 'the replay restarted', held);
  step(`replay: paused at ${held.toFixed(1)} s, restarted from the beginning`);
  await until(page, () => window.dsState.controls, 'the replay driving again', undefined, 30000);
  await shoot(page, 'replay-restarted');
  assert.equal((await stop(rp.proc)).code, 0);

  // ---- our small level: zones, a caption, text as text, and the same flow -------------------
  step('our level: starting the game');
  const lvl = await play(['--mode', 'drive', '--scene', level, '--trace', out('level-trace.jsonl'),
    '--record', out('level-record.txt')]);
  procs.push(lvl.proc);
  await page.goto(lvl.url);
  await until(page, () => window.dsState.scene === 'GamePlay', 'the level');
  await until(page, visible, 'the engine button', 'EngineBtn');
  assert.equal(await page.$eval('[data-object="PlayerName"] .text', (el) => el.textContent),
    '<img src=x onerror=alert(1)>Ann', 'scene text is shown as text');
  assert.equal(await page.$$eval('#ui img', (els) => els.filter((i) => !/^sprites\/[\w-]+\.svg$/.test(i.getAttribute('src') || 'sprites/none.svg')).length), 0,
    'and never made into HTML');
  assert.equal(await page.$eval('#controls', (el) => el.hidden), true, 'no level manager, no driving controls');

  await page.click('button[data-object="EngineBtn"]');
  await until(page, visible, 'the seatbelt button', 'SeatbeltBtn');
  await until(page, () => [...document.querySelectorAll('#captions .caption')].some((c) => c.textContent === 'Fasten Seatbelt'),
    'the seatbelt prompt as a caption');
  assert.equal(await page.evaluate(visible, 'EngineBtn'), false, 'the engine button went away');
  await page.click('button[data-object="SeatbeltBtn"]');
  await until(page, visible, 'the fastened seatbelt', 'BeltOn');

  // No level manager here: the game shows no driving controls, so the keys drive nothing.
  const before = await page.evaluate(() => window.dsObject('PlayerCar').position);
  await page.keyboard.down('ArrowUp');
  await sleep(1000);
  await page.keyboard.up('ArrowUp');
  await page.screenshot({ path: out('driving.png') });
  const after = await page.evaluate(() => window.dsObject('PlayerCar').position);
  const metres = Math.hypot(after[0] - before[0], after[2] - before[2]);
  assert.ok(metres < 0.05, `the car stayed (${metres.toFixed(2)} m)`);

  await page.type('input[data-object="NameField"]', 'Ann');
  await page.keyboard.press('Tab');  // typed text goes to the game when the field is left
  await page.click('button[data-object="PauseBtn"]');
  await until(page, visible, 'the pause panel', 'PausedText');
  await page.screenshot({ path: out('paused.png') });
  const frameMs = await page.evaluate(() => window.dsState.frameMs);
  const stats = await page.evaluate(() => ({ bytes: window.dsState.bytes, frames: window.dsState.frames }));

  step('our level: quitting');
  const lvlEnd = await stop(lvl.proc);
  assert.equal(lvlEnd.code, 0);
  await until(page, () => window.dsState.quit && !window.dsState.connected, 'the page to hear the game end');
  assert.deepEqual(pageErrors, [], 'the page threw no error');

  const trace = readTrace(out('level-trace.jsonl'));
  const order = ['EngineBtn', 'SeatbeltBtn', 'PauseBtn'].map((n) => trace.findIndex((e) => e.type === 'button' && e.pressed && e.object.endsWith(n)));
  assert.ok(order.every((i) => i >= 0) && order[0] < order[1] && order[1] < order[2], `presses in order: ${order}`);
  assert.ok(trace.some((e) => e.type === 'audio' && e.action === 'play' && e.clip === 'engine_start'));
  assert.ok(trace.some((e) => e.type === 'active' && e.object === 'Canvas/PausePanel' && e.active));
  assert.ok(trace.some((e) => e.type === 'input' && e.object === 'Canvas/NameField' && e.text === 'Ann'), 'typed into the field');
  assert.equal(trace.at(-1).type === 'quit' || trace.some((e) => e.type === 'quit'), true, 'the game quit');

  const script = fs.readFileSync(out('level-record.txt'), 'utf8');
  assert.match(script, /press EngineBtn/);
  assert.doesNotMatch(script, /input throttle/);
  replay(out('level-record.txt'), ['--mode', 'drive', '--scene', level], trace, out('level-replay.jsonl'));

  step('screens: every screen at 1280 x 720 and at 844 x 390 with touch');
  const faults = [...await walkScreens({ width: 1280, height: 720 }, ''),
    ...await walkScreens({ width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 2 }, '-phone')];
  fs.writeFileSync(out('screen-faults.txt'), faults.join('\n') + '\n');
  assert.deepEqual(faults, [], 'every screen is laid out for a player');

  fs.writeFileSync(out('page-figures.json'), JSON.stringify({ frameMs, ...stats, bytesPerFrame: stats.bytes / Math.max(stats.frames, 1) }, null, 2));
  step(`done: page frame ${frameMs.toFixed(1)} ms, ${(stats.bytes / Math.max(stats.frames, 1)).toFixed(0)} bytes per message`);
} catch (e) {
  failed = true;
  console.error(e.stack || String(e));
} finally {
  await browser.close();
  for (const p of procs) if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
}
console.log(failed ? '0 passed, 1 failed' : '1 passed, 0 failed');
process.exit(failed ? 1 : 0);
