// The page in headless Chromium on the heaviest shipped level (the tenth: the most objects),
// against a bare three.js page with as many lit meshes, in the same run and the same browser:
// draw calls and triangles per frame (renderer.info), the page's own JavaScript per frame
// (its performance marks, the WebGL draw excluded) and the frame time as a ratio to the bare page.
//
//   node bench/web/page_bench.mjs BUILD/src/app/drivingschool [SECONDS]
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const require = createRequire(path.join(root, 'web', 'package.json'));
const puppeteer = require('puppeteer-core');
const [exe, secondsArg] = process.argv.slice(2);
if (!exe) { console.error('usage: page_bench.mjs DRIVINGSCHOOL [SECONDS]'); process.exit(2); }
const seconds = Number(secondsArg || 6);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s.length ? s[Math.floor(s.length / 2)] : NaN; };

// The page's folder with the bare page beside it, served by the game itself.
const webDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ds-page-bench-'));
fs.cpSync(path.join(path.dirname(exe), '..', '..', 'web', 'page'), webDir, { recursive: true });
fs.writeFileSync(path.join(webDir, 'bare.html'),
  '<!doctype html><html><body style="margin:0"><script type="module" src="bare.js"></script></body></html>');
fs.writeFileSync(path.join(webDir, 'bare.js'), `
import * as THREE from './three.module.js';
const n = Number(new URLSearchParams(location.search).get('n'));
const renderer = new THREE.WebGLRenderer({ antialias: true });
renderer.setSize(innerWidth, innerHeight, false);
document.body.appendChild(renderer.domElement);
const scene = new THREE.Scene();
scene.add(new THREE.HemisphereLight(0xffffff, 0x444444, 1.2));
const sun = new THREE.DirectionalLight(0xffffff, 2);
sun.position.set(30, 80, 20);
scene.add(sun);
const geo = new THREE.BoxGeometry(1, 1, 1), mat = new THREE.MeshLambertMaterial({ color: 0x888888 });
for (let i = 0; i < n; i++) {
  const m = new THREE.Mesh(geo, mat);
  m.position.set((i % 20) * 3 - 30, 0, -Math.floor(i / 20) * 3);
  scene.add(m);
}
const camera = new THREE.PerspectiveCamera(60, innerWidth / innerHeight, 0.1, 1000);
camera.position.set(0, 6, 12);
window.frames_ = [];
let last = performance.now();
function frame(now) { window.frames_.push(now - last); last = now; renderer.render(scene, camera); requestAnimationFrame(frame); }
requestAnimationFrame(frame);
`);

const game = spawn(exe, ['play', '--port', '0', '--in-memory', '--mode', 'drive', '--level', '9'],
  { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, DRIVINGSCHOOL_WEB: webDir } });
const url = await new Promise((resolve, reject) => {
  let text = '';
  game.stdout.on('data', (d) => { text += d; const m = text.match(/http:\/\/\S+/); if (m) resolve(m[0]); });
  game.on('exit', (c) => reject(new Error(`play exited with ${c}`)));
});
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--window-size=1280,720'] });
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  await page.goto(url);
  await page.waitForFunction(() => window.dsState.scene === 'GamePlay', { timeout: 30000 });
  await sleep(3000);
  // Past the cut scene, into the driving view.
  await page.evaluate(() => { const b = [...document.querySelectorAll('button')].find((x) => /skip/i.test(x.textContent)); if (b) b.click(); });
  await sleep(2000);
  // The level's figures over `ms`, from inside the page.
  const measureGame = () => page.evaluate(async (ms) => {
    const s = window.dsState;
    s.jsFrames.length = 0;
    const calls = [], tris = [], frames = [];
    let last = performance.now();
    await new Promise((done) => {
      const end = last + ms;
      const tick = (now) => {
        frames.push(now - last); last = now;
        calls.push(s.calls); tris.push(s.triangles);
        if (now < end) requestAnimationFrame(tick); else done();
      };
      requestAnimationFrame(tick);
    });
    return { calls, tris, frames: frames.slice(5), js: [...s.jsFrames] };
  }, seconds * 1000);
  const first = await measureGame();
  // As many lit meshes on the bare page as the level's draw calls (its shadow pass's included).
  const meshes = Math.round(median(first.calls));
  const bare = await browser.newPage();
  await bare.setViewport({ width: 1280, height: 720 });
  await bare.goto(new URL(`bare.html?n=${meshes}`, url).href);
  // Three rounds, each page in front in turn: the machine's load moves between them.
  const rounds = [];
  for (let r = 0; r < 3; r++) {
    await page.bringToFront();
    await sleep(1000);
    const g = r === 0 ? first : await measureGame();
    await bare.bringToFront();
    await bare.evaluate(() => { window.frames_.length = 0; });
    await sleep(seconds * 1000);
    const bareFrames = await bare.evaluate(() => window.frames_.slice(5));
    rounds.push({ game: g, frameMs: median(g.frames), bareFrameMs: median(bareFrames) });
  }
  const all = (k) => rounds.flatMap((r) => r.game[k]);
  const figures = {
    level: 10,
    drawCalls: median(all('calls')), drawCallsMax: Math.max(...all('calls')),
    triangles: median(all('tris')), trianglesMax: Math.max(...all('tris')),
    jsMsMedian: median(all('js')),
    frameMs: rounds.map((r) => r.frameMs), bareMeshes: meshes, bareFrameMs: rounds.map((r) => r.bareFrameMs),
    frameRatio: median(rounds.map((r) => r.frameMs / r.bareFrameMs)),
  };
  figures.goals = {
    drawCalls: figures.drawCallsMax <= 200, triangles: figures.trianglesMax <= 300000,
    js: figures.jsMsMedian <= 1, frameRatio: figures.frameRatio <= 1.3,
  };
  console.log(JSON.stringify(figures, null, 1));
} finally {
  await browser.close();
  game.kill('SIGINT');
  fs.rmSync(webDir, { recursive: true, force: true });
}
