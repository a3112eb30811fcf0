// The web build in Debian's Chromium, played by real touch events: the title's sound
// switch (kept over a reload), Play to the gym, a two-finger pinch, the back key; the
// canvas at each moment compared with the headless runner's shot of the same moment.
//
//   BRINDLEMOOR_WEB_DIR     the web build (brindlemoor.html and its files)
//   BRINDLEMOOR_NATIVE      the native program, for the headless runner's shots
//   BRINDLEMOOR_NODE_DIR    where playwright-core is installed (its node_modules' parent)
//   BRINDLEMOOR_CHROMIUM    the browser (default: chromium on PATH)
//   BRINDLEMOOR_MEASURE     write the measurements here as JSON (optional)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const webDir = process.env.BRINDLEMOOR_WEB_DIR;
const native = process.env.BRINDLEMOOR_NATIVE;
const nodeDir = process.env.BRINDLEMOOR_NODE_DIR;
assert.ok(webDir && native && nodeDir, 'BRINDLEMOOR_WEB_DIR, BRINDLEMOOR_NATIVE and BRINDLEMOOR_NODE_DIR are needed');
const { chromium } = createRequire(path.resolve(nodeDir, 'package.json'))('playwright-core');

const SEED = 7;
// Per channel: the browser's and the runner's pictures come from the same compositor.
const TOLERANCE = 2;

function findChromium() {
  if (process.env.BRINDLEMOOR_CHROMIUM) return process.env.BRINDLEMOOR_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, 'chromium');
    if (fs.existsSync(p)) return p;
  }
  throw new Error('no chromium on PATH (set BRINDLEMOOR_CHROMIUM)');
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                 '.data': 'application/octet-stream' };
let server, base, browser;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'brindlemoor-web-'));

before(async () => {
  server = http.createServer((req, res) => {
    const name = path.basename(new URL(req.url, 'http://x').pathname);
    const file = path.join(webDir, name);
    if (!name || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': types[path.extname(name)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  base = `http://127.0.0.1:${server.address().port}/`;
  // Without the background-networking flags Chromium keeps dialling out of a closed network.
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// ---- the page

async function openGame(context, query, log) {
  const page = await context.newPage();
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('pageerror ' + e.message));
  await page.goto(`${base}brindlemoor.html?${query}`);
  await page.waitForFunction(() => window.Module?.moorPage?.framesPut > 0, null, { timeout: 60000 });
  const cdp = await context.newCDPSession(page);
  return { page, cdp, log };
}

const call = (page, name, ...args) =>
  page.evaluate(([n, a]) => window.Module.ccall(n, 'number', a.map((v) => typeof v === 'string' ? 'string' : 'number'), a),
                [name, args]);

// A point of the script (design x, y or '@node') in page CSS pixels.
async function pagePoint(g, p) {
  return g.page.evaluate((p) => {
    const M = window.Module, out = M._malloc(8);
    let ok = 1;
    if (typeof p === 'string') ok = M.ccall('moor_web_node_point', 'number', ['string', 'number'], [p.slice(1), out]);
    else M._moor_web_design_to_frame(p[0], p[1], out);
    const x = M.HEAPF32[out >> 2], y = M.HEAPF32[(out >> 2) + 1];
    M._free(out);
    if (!ok) return null;
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    return { x: r.left + x * r.width / c.width, y: r.top + y * r.height / c.height };
  }, p);
}

async function touch(g, type, points) {
  const touchPoints = [];
  for (const [id, p] of points) {
    const at = await pagePoint(g, p);
    assert.ok(at, `no node ${p} in ${await scene(g)}`);
    touchPoints.push({ x: at.x, y: at.y, id });
  }
  await g.cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : touchPoints });
}

const scene = (g) => g.page.evaluate(() => window.Module.UTF8ToString(window.Module._moor_web_scene()));
const global = (g, name) => call(g.page, 'moor_web_global', name);
const stepFrames = (g, n) => g.page.evaluate((n) => window.Module._moor_web_step(n), n);

async function canvasShot(g) {
  // The page's own button may lie over the canvas; the comparison is of the game's picture.
  await g.page.evaluate(() => { document.getElementById('fullscreen').hidden = true; });
  return decodePng(await g.page.locator('#canvas').screenshot());
}

// ---- the same moments in the page and in the runner

// Steps: {frames}, {down|move|up: [[id, point], ...]}, {key}, {shot}. Points are design
// coordinates or '@node'.
function scriptOf(steps) {
  const pt = (p) => typeof p === 'string' ? p : `${p[0]} ${p[1]}`;
  const touches = (list) => list.map(([id, p], i) => (i ? `#${id} ` : '') + pt(p)).join(' ');
  return steps.map((s) => s.frames ? `frames ${s.frames}`
    : s.down ? `down ${touches(s.down)}` : s.move ? `move ${touches(s.move)}`
    : s.up ? `up ${touches(s.up)}` : s.key ? `key ${s.key}` : `shot ${s.shot}`).join('\n') + '\nquit\n';
}

async function playInPage(g, steps) {
  const shots = {};
  for (const s of steps) {
    if (s.frames) await stepFrames(g, s.frames);
    else if (s.down) await touch(g, 'touchStart', s.down);
    else if (s.move) await touch(g, 'touchMove', s.move);
    else if (s.up) await touch(g, 'touchEnd', s.up);
    else if (s.key) await g.page.keyboard.press(s.key === 'back' ? 'Escape' : s.key);
    else shots[s.shot] = await canvasShot(g);
  }
  return shots;
}

function playInRunner(name, steps, dataDir) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir, { recursive: true });
  const script = path.join(dir, 'script.txt');
  fs.writeFileSync(script, scriptOf(steps));
  execFileSync(native, ['--headless', '--seed', String(SEED), '--script', script, '--shots', dir,
                        '--data-dir', dataDir], { stdio: ['ignore', 'ignore', 'inherit'] });
  const shots = {};
  let n = 0;
  for (const s of steps) {
    if (!s.shot) continue;
    const file = `${String(++n).padStart(4, '0')}-${s.shot}.png`;
    shots[s.shot] = decodePng(fs.readFileSync(path.join(dir, file)));
  }
  return shots;
}

// A global of a fresh run on the same data directory (the runner's reload).
function playInRunnerGlobal(name, dataDir) {
  const script = path.join(work, 'global.txt');
  for (const v of [0, 1]) {
    fs.writeFileSync(script, `frames 1\nexpect global ${name} ${v}\nquit\n`);
    try {
      execFileSync(native, ['--headless', '--seed', String(SEED), '--script', script, '--data-dir', dataDir],
                   { stdio: 'ignore' });
      return v;
    } catch (e) { /* not this value */ }
  }
  throw new Error(`the runner has no global ${name} of 0 or 1`);
}

function assertSame(got, want, label) {
  assert.equal(`${got.width}x${got.height}`, `${want.width}x${want.height}`, `${label}: size`);
  let worst = 0, at = 0;
  for (let i = 0; i < got.rgba.length; i++) {
    if ((i & 3) === 3) continue;
    const d = Math.abs(got.rgba[i] - want.rgba[i]);
    if (d > worst) { worst = d; at = i; }
  }
  const px = at >> 2;
  if (worst > TOLERANCE) {
    // Both pictures are kept for a look, beside the test's temporary folder.
    const keep = fs.mkdtempSync(path.join(os.tmpdir(), 'brindlemoor-web-diff-'));
    fs.writeFileSync(path.join(keep, `${label}-browser.png`), encodePng(got));
    fs.writeFileSync(path.join(keep, `${label}-runner.png`), encodePng(want));
    label += ` (pictures in ${keep})`;
  }
  assert.ok(worst <= TOLERANCE,
            `${label}: differs by ${worst} at ${px % got.width},${Math.floor(px / got.width)}`);
}

// ---- PNG (8-bit RGB or RGBA, as Chromium and the runner write them)

function decodePng(buf) {
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), kind = buf.toString('latin1', pos + 4, pos + 8);
    const body = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4); type = body[9];
      assert.equal(body[8], 8, 'PNG depth');
      assert.equal(body[12], 0, 'interlaced PNG');
    } else if (kind === 'IDAT') idat.push(body);
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : type === 2 ? 3 : 0;
  assert.ok(bpp, `PNG colour type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(idat)), stride = width * bpp;
  const cur = Buffer.alloc(stride), prev = Buffer.alloc(stride);
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let v = line[i];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      cur[i] = v & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 3; k++) rgba[(y * width + x) * 4 + k] = cur[x * bpp + k];
      rgba[(y * width + x) * 4 + 3] = bpp === 4 ? cur[x * bpp + 3] : 255;
    }
    cur.copy(prev);
  }
  return { width, height, rgba };
}

function encodePng({ width, height, rgba }) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (b) => { let c = 0xffffffff; for (const x of b) c = crcTable[(c ^ x) & 255] ^ (c >>> 8); return (c ^ 0xffffffff) >>> 0; };
  const chunk = (kind, body) => {
    const head = Buffer.alloc(8); head.writeUInt32BE(body.length, 0); head.write(kind, 4, 'latin1');
    const tail = Buffer.alloc(4); tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0); ihdr.writeUInt32BE(height, 4); ihdr[8] = 8; ihdr[9] = 6;
  const raw = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; y++) Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(raw, y * (width * 4 + 1) + 1);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]), chunk('IHDR', ihdr),
                        chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// ---- the journey

const tap = (p) => [{ down: [[0, p]] }, { frames: 2 }, { up: [[0, p]] }];
// Two fingers together and apart about (384, 500), across the gym's pulling machine.
function pinch(from, to, frames) {
  const at = (d) => [[0, [384 - Math.round(d), 500]], [1, [384 + Math.round(d), 500]]];
  const steps = [{ down: at(from) }];
  for (let i = 1; i <= frames; i++) steps.push({ frames: 1 }, { move: at(from + (to - from) * i / frames) });
  steps.push({ frames: 1 }, { up: at(to) });
  return steps;
}

// Play, the gym's exercise list scrolled, the pulling machine chosen and ready.
const toMachine = [
  ...tap('@play_item'), { frames: 40 }, { shot: 'gym-fade' }, { frames: 230 }, { shot: 'gym' },
  // Whole pixels: the page reports touches in whole CSS pixels.
  { down: [[0, [700, 217]]] }, ...Array.from({ length: 20 }, (_, i) => [{ frames: 1 }, { move: [[0, [700 - 30 * (i + 1), 217]]] }]).flat(),
  { frames: 1 }, { up: [[0, [100, 217]]] }, { frames: 36 },
  ...tap('@exercise_button_9'), { frames: 170 }, { shot: 'machine-ready' },
];
const titleSteps = [
  { frames: 100 }, { shot: 'title' },
  ...tap('@sound_icon'), { frames: 20 }, { shot: 'sound-off' },
];
const gymSteps = [
  { frames: 100 }, { shot: 'title-muted' },
  ...toMachine,
  ...pinch(200, 75, 18), { frames: 2 }, ...pinch(75, 200, 18), { frames: 2 }, ...pinch(200, 75, 18),
  { frames: 6 }, { shot: 'pinched' },
  { key: 'back' }, { frames: 30 }, { shot: 'back' },
];

let measured = {};

test('the title, the sound switch over a reload, Play, a pinch and the back key match the runner', async () => {
  const context = await browser.newContext({ hasTouch: true, viewport: { width: 768, height: 1024 }, deviceScaleFactor: 1 });
  const dataDir = path.join(work, 'data');
  const log = [];
  let g = await openGame(context, `manual=1&trace=1&seed=${SEED}`, log);
  assert.equal(await scene(g), 'SplashScreen');

  const titleShots = await playInPage(g, titleSteps);
  assert.equal(await global(g, 'music'), 0);
  assert.ok(log.some((l) => l.startsWith('trace ') && /"ev":"volume"/.test(l) && /"channel":"music"/.test(l) && /"value":0\b/.test(l)),
            'the trace shows the music turned down to 0');
  assert.deepEqual(await g.page.evaluate(() => window.Module.moorPage.restored), [], 'a first visit has no stored files');
  const want = playInRunner('title', titleSteps, dataDir);
  for (const k of Object.keys(want)) assertSame(titleShots[k], want[k], k);

  // The store is written through on the flush; a reload reads it back.
  await g.page.waitForFunction(() => window.Module.moorPage.storageIdle());
  await g.page.close();
  g = await openGame(context, `manual=1&trace=1&seed=${SEED}`, log);
  assert.ok((await g.page.evaluate(() => window.Module.moorPage.restored)).includes('settings.json'),
            'the settings come back from the browser after a reload');
  // The game keeps its sound switch in memory only, as the runner's second run shows.
  const wantMusic = playInRunnerGlobal('music', dataDir);
  assert.equal(await global(g, 'music'), wantMusic, 'the sound switch after a reload is the runner\'s');

  const gymShots = await playInPage(g, gymSteps);
  const wantGym = playInRunner('gym', gymSteps, dataDir);
  for (const k of Object.keys(wantGym)) assertSame(gymShots[k], wantGym[k], k);
  // Each moment shows something new: the fingers and the key were heard.
  const changed = (a, b) => a.rgba.some((v, i) => Math.abs(v - b.rgba[i]) > 40);
  assert.ok(changed(gymShots['machine-ready'], gymShots.pinched), 'the pinch moved the machine');
  assert.ok(changed(gymShots.pinched, gymShots.back), 'the back key did something');
  assert.equal(await scene(g), 'HelloWorld', 'the back key leads home from the gym');
  assert.ok(!log.some((l) => l.startsWith('pageerror')), log.filter((l) => l.startsWith('pageerror')).join('\n'));
  await context.close();
});

test('the page hidden is the background and shown again the foreground', async () => {
  const context = await browser.newContext({ hasTouch: true, viewport: { width: 768, height: 1024 } });
  const log = [];
  const g = await openGame(context, `manual=1&trace=1&seed=${SEED}`, log);
  await stepFrames(g, 100);
  const setHidden = (hidden) => g.page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => hidden ? 'hidden' : 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const music = (op) => log.filter((l) => /"ev":"music"/.test(l) && l.includes(`"op":"${op}"`)).length;
  await setHidden(true);
  await stepFrames(g, 1);
  assert.equal(music('pause'), 1, 'the music pauses in the background');
  await setHidden(false);
  await stepFrames(g, 1);
  assert.equal(music('resume'), 1, 'and resumes in the foreground');
  await context.close();
});

test('without the browser\'s storage the game says so once and plays on', async () => {
  const context = await browser.newContext({ hasTouch: true, viewport: { width: 768, height: 1024 } });
  // As in a private window that refuses IndexedDB.
  await context.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', { get() { throw new Error('storage blocked'); } });
  });
  const log = [];
  const g = await openGame(context, `manual=1&seed=${SEED}`, log);
  await stepFrames(g, 100);
  await playInPage(g, tap('@sound_icon'));
  await stepFrames(g, 10);
  assert.equal(await global(g, 'music'), 0, 'the game goes on');
  assert.equal(await scene(g), 'HelloWorld');
  const lines = log.filter((l) => /stored files|store the settings/.test(l));
  assert.equal(lines.length, 1, lines.join('\n'));
  assert.ok(!log.some((l) => l.startsWith('pageerror')), log.join('\n'));
  await context.close();
});

test('the page draws on its own clock; frame times and start-up are measured', async () => {
  const context = await browser.newContext({ hasTouch: true, viewport: { width: 768, height: 1024 }, deviceScaleFactor: 1 });
  const log = [];
  const start = Date.now();
  const g = await openGame(context, `seed=${SEED}`, log);
  const firstFrameMs = await g.page.evaluate(() => window.Module.moorPage.firstFrameAt);
  const loadMs = Date.now() - start;
  // The animation frames move the game by themselves.
  const f0 = await call(g.page, 'moor_web_frame_count');
  await g.page.waitForTimeout(500);
  assert.ok(await call(g.page, 'moor_web_frame_count') > f0 + 5, 'the game steps on animation frames');
  await g.page.close();

  // Frame times: compose and put, 600 frames each, stepped by hand.
  const m = await openGame(context, `manual=1&seed=${SEED}`, log);
  const median = async (n) => m.page.evaluate((n) => {
    const t = [], put = [];
    for (let i = 0; i < n; i++) {
      window.Module._moor_web_step(1);
      t.push(window.Module._moor_web_last_frame_ms());
      put.push(window.Module._moor_web_last_put_ms());
    }
    const sorted = (a) => a.sort((x, y) => x - y);
    sorted(t); sorted(put);
    return { median: t[n >> 1], p95: t[Math.floor(n * 0.95)], putMedian: put[n >> 1] };
  }, n);
  await stepFrames(m, 100);
  const title = await median(600);
  await playInPage(m, toMachine);
  const gymScene = await scene(m);
  const gym = await median(600);
  // The same frames with the portable kernels, to see what the SIMD set gains.
  await call(m.page, 'moor_web_use_kernels', 0);
  const gymPortable = await median(600);
  await call(m.page, 'moor_web_use_kernels', 1);
  measured = { firstFrameMs, loadMs, titleFrameMs: title, gymFrameMs: gym, gymPortableFrameMs: gymPortable, gymScene };
  const sizes = {};
  for (const f of ['brindlemoor.wasm', 'brindlemoor.js', 'brindlemoor.data', 'brindlemoor.html']) {
    const bytes = fs.readFileSync(path.join(webDir, f));
    sizes[f] = { bytes: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
  }
  measured.sizes = sizes;
  console.log('measured ' + JSON.stringify(measured));
  if (process.env.BRINDLEMOOR_MEASURE) fs.writeFileSync(process.env.BRINDLEMOOR_MEASURE, JSON.stringify(measured, null, 2));
  await context.close();
});
