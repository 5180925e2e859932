// SPDX-License-Identifier: MIT
// What the browser tests share: a static server for the built page, Debian's Chromium driven by
// puppeteer-core, a watch on the page's console and GL, the native viewer's rendering of a frame,
// and the picture comparison.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; the tests are run by CTest`);
  return value;
}

const pageDir = required('ORBITREL_WEB_DIR');
const requireDeps = createRequire(path.join(required('ORBITREL_NODE_MODULES'), 'package.json'));
const puppeteer = requireDeps('puppeteer-core');
const { PNG } = requireDeps('pngjs');

export const WIDTH = 640;
export const HEIGHT = 480;

// Only the files of the site are served, whatever the request asks for.
const served = {
  '/': ['index.html', 'text/html'],
  '/index.html': ['index.html', 'text/html'],
  '/address.js': ['address.js', 'text/javascript'],
  '/bridge.js': ['bridge.js', 'text/javascript'],
  '/ui.js': ['ui.js', 'text/javascript'],
  '/page.css': ['page.css', 'text/css'],
  '/noscript.css': ['noscript.css', 'text/css'],
  '/orbitrel.js': ['orbitrel.js', 'text/javascript'],
  '/inpage.js': ['inpage.js', 'text/javascript'],
  '/orbitrel.wasm': ['orbitrel.wasm', 'application/wasm'],
  '/icon.svg': ['icon.svg', 'image/svg+xml'],
  '/manifest.webmanifest': ['manifest.webmanifest', 'application/manifest+json'],
  '/service-worker.js': ['service-worker.js', 'text/javascript'],
};
export const SITE = [...new Set(Object.values(served).map((entry) => entry[0]))].sort();

// The site's file a request asks for, whatever build it names (NAME?v=BUILD).
export function fileOf(url) {
  return path.posix.basename(new URL(url).pathname) || 'index.html';
}

// headers: more headers for every answer (a Content-Security-Policy, say).
export async function startServer({ headers = {} } = {}) {
  const server = http.createServer((request, response) => {
    const entry = served[new URL(request.url, 'http://localhost').pathname];
    if (!entry) {
      response.writeHead(404).end();
      return;
    }
    // Cross-origin isolation gives the page's performance.now() its fine resolution (5 us).
    response.writeHead(200, {
      'Content-Type': entry[1],
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
      'Cache-Control': 'no-store',
      ...headers,
    });
    response.end(fs.readFileSync(path.join(pageDir, entry[0])));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    // Stops answering at once, kept-alive connections too: the site is gone from the network.
    close: () => {
      server.close();
      server.closeAllConnections();
    },
  };
}

function findChromium() {
  if (process.env.ORBITREL_CHROMIUM) return process.env.ORBITREL_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH; set ORBITREL_CHROMIUM');
}

// The engine the tests drive: Chromium, or Firefox where ORBITREL_FIREFOX names one.
export const FIREFOX = process.env.ORBITREL_FIREFOX || '';

// An X server of the test's own for a headed Firefox (its headless mode has no WebGL here):
// Xvfb names its display on a pipe once it listens.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  return { display, stop: () => xvfb.kill('SIGKILL') };
}

// A browser's handle, whose close ends its process whatever happens, then what ends with it, and
// removes its profile.
function launched(browser, profile, alsoStop = () => {}) {
  return {
    browser,
    async close() {
      try {
        await browser.close();
      } finally {
        browser.process()?.kill('SIGKILL');
        alsoStop();
        fs.rmSync(profile, { recursive: true, force: true });
      }
    },
  };
}

async function launchFirefox(prefs) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orbitrel-firefox-'));
  const xvfb = await startXvfb();
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: FIREFOX,
      headless: false,
      userDataDir: profile,
      env: { ...process.env, DISPLAY: xvfb.display, MOZ_CRASHREPORTER_DISABLE: '1' },
      extraPrefsFirefox: { 'webgl.force-enabled': true, ...prefs },
    });
  } catch (error) {
    xvfb.stop();
    fs.rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  return launched(browser, profile, xvfb.stop);
}

// Chromium with the given extra arguments, or Firefox with the given preferences. With
// backgroundThrottling, Chromium holds back a hidden page's timers as a visitor's does
// (puppeteer switches that off by default).
export async function launchBrowser({ args: extra = [], prefs = {}, backgroundThrottling = false } = {}) {
  if (FIREFOX) return launchFirefox(prefs);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orbitrel-chromium-'));
  const args = [
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--force-color-profile=srgb',
    // The machine's network is closed: nothing but the local server is to be reached.
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--disable-quic',
    ...extra,
  ];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: profile,
    args,
    ignoreDefaultArgs: backgroundThrottling
      ? ['--disable-background-timer-throttling', '--disable-backgrounding-occluded-windows',
         '--disable-renderer-backgrounding']
      : [],
  });
  return launched(browser, profile);
}

// Runs before the page's own scripts. The viewer draws in a worker of the page, so every worker
// starts with a watch ahead of its own script: it notes the time of every clear (the viewer
// issues one at the start of each frame) and the draws after it, and answers for the WebGL
// context: its pixels, its errors, a call; it also sums the time its timers' callbacks take, which
// is where the viewer draws. live: each clear is reported as it happens, for tests
// that wait on frames; else the times wait until asked for, so that the watch adds no work to the
// page's own thread while it is measured. Where the viewer draws on the page's own thread instead,
// the same watch on the page's WebGL answers there. A test may set window.__orbitrelWorkerSetup
// to a script that each worker runs before everything else.
export function hookPage(live = true) {
  const state = { clears: [], worker: null, asked: new Map(), next: 0, inPage: null };
  window.__orbitrel = state;
  // inPage: the watch is on the page's thread, where it counts the clears itself and answers
  // what it is asked directly; it returns that answer.
  function watch(live, inPage) {
    const seen = { clears: [], draws: [], gl: null, busy: 0 };
    if (!inPage) {
      const setTimer = self.setTimeout;
      self.setTimeout = (callback, ...rest) => setTimer(function (...args) {
        const from = performance.now();
        try {
          return callback.apply(this, args);
        } finally {
          seen.busy += performance.now() - from;
        }
      }, ...rest);
    }
    if (typeof WebGLRenderingContext !== 'undefined') {
      for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
        const clear = proto.clear;
        proto.clear = function (mask) {
          const at = performance.timeOrigin + performance.now();
          seen.clears.push(at);
          seen.draws.push(0);
          seen.gl = this;
          if (inPage) inPage(at);
          else if (live) postMessage({ __orbitrel: 'clear', at });
          return clear.call(this, mask);
        };
        for (const name of ['drawArrays', 'drawElements']) {
          const draw = proto[name];
          proto[name] = function (...args) {
            if (seen.draws.length) seen.draws[seen.draws.length - 1]++;
            return draw.apply(this, args);
          };
        }
      }
    }
    function answerTo(m) {
      const gl = seen.gl;
      let answer = null;
      if (m.__orbitrel === 'pixels' && gl) {
        const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
        const rgba = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        answer = { width, height, rgba };
      } else if (m.__orbitrel === 'errors') {
        answer = [];
        for (let e = gl ? gl.getError() : 0; e && answer.length < 8; e = gl.getError())
          answer.push(e);
      } else if (m.__orbitrel === 'call' && gl) {
        answer = gl[m.name](...m.args) ?? null;
      } else if (m.__orbitrel === 'clears') {
        answer = { clears: seen.clears, draws: seen.draws, busy: seen.busy,
                   at: performance.timeOrigin + performance.now() };
      }
      return answer;
    }
    if (inPage) return { seen, answerTo };
    self.addEventListener('message', (event) => {
      const m = event.data;
      if (!m || m.__orbitrel === undefined) return;
      event.stopImmediatePropagation();
      postMessage({ __orbitrel: 'answer', id: m.id, answer: answerTo(m) });
    });
    return null;
  }
  // The page's own thread: a clear here is the viewer drawing without its worker.
  const page = watch(live, (at) => state.clears.push(at - performance.timeOrigin));
  const Native = window.Worker;
  window.Worker = function (url, options) {
    const script = new URL(url, location.href).href;
    const source = `${window.__orbitrelWorkerSetup || ''}\n(${watch})(${live}, null);\n` +
                   `importScripts(${JSON.stringify(script)});\n`;
    const worker = new Native(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })),
                              options);
    state.worker = worker;
    state.workerScript = script;
    // A worker ended (the page draws without it) answers nothing more.
    const terminate = worker.terminate;
    worker.terminate = function () {
      if (state.worker === worker) state.worker = null;
      return terminate.call(this);
    };
    worker.addEventListener('message', (event) => {
      const m = event.data;
      if (!m || m.__orbitrel === undefined) return;
      event.stopImmediatePropagation();
      if (m.__orbitrel === 'clear') {
        state.clears.push(m.at - performance.timeOrigin);
      } else {
        const answer = state.asked.get(m.id);
        state.asked.delete(m.id);
        if (answer) answer(m.answer);
      }
    });
    return worker;
  };
  // What the watch answers: the one on the page's thread once the viewer draws there (whose
  // messages cross within the task that sent them, so that it has settled by the time it is
  // asked), else the one in the viewer's worker; null without either.
  state.ask = (what, more = {}) => new Promise((resolve) => {
    if (page.seen.gl) return resolve(page.answerTo({ __orbitrel: what, ...more }));
    if (!state.worker) return resolve(null);
    const id = state.next++;
    state.asked.set(id, resolve);
    state.worker.postMessage({ __orbitrel: what, id, ...more });
  });
}

// The page's room for the canvas: 640 by 480 CSS pixels, the native window's size, unless a test
// gives it a screen of its own.
function giveRoom(room) {
  document.addEventListener('DOMContentLoaded', () => {
    const stage = document.getElementById('stage');
    stage.style.setProperty('--room-width', `${room.width}px`);
    stage.style.setProperty('--room-height', `${room.height}px`);
  });
}

const DESKTOP = { width: 800, height: 700, deviceScaleFactor: 1 };

// A page of the web build with every console warning or error, page error, failed request and GL
// error collected in problems; a test asserts that it stays empty. The viewport is a desktop
// window with room for a 640 by 480 canvas, or { viewport, room } as given (room null: all of it).
export async function openPage(browser, url, hash = '', options = {}) {
  const { viewport = DESKTOP, room = viewport === DESKTOP ? { width: WIDTH, height: HEIGHT } : null,
          before, serviceWorker = false, watch = true } = options;
  const page = await browser.newPage();
  // The page's service worker serves only where a test asks for it: a test that holds back or
  // refuses a request sees the page's own requests.
  if (!serviceWorker && !FIREFOX) await page.setBypassServiceWorker(true);
  await page.setViewport(viewport);
  if (room) await page.evaluateOnNewDocument(giveRoom, room);
  if (before) await before(page);
  const problems = [];
  page.on('console', (message) => {
    const text = message.text();
    if (['error', 'warn', 'warning', 'assert'].includes(message.type()) || /webgl|gl_/i.test(text))
      problems.push(`console ${message.type()}: ${text}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  // The viewer's worker writes WebGL's complaints to its own log, which Chromium reports apart.
  page.on('workercreated', (worker) => {
    let client = null;
    try {
      client = worker.client;  // Chromium's DevTools protocol only
    } catch {
      return;
    }
    if (!client) return;
    client.on('Log.entryAdded', ({ entry }) => {
      if (['error', 'warning'].includes(entry.level) || /webgl|gl_/i.test(entry.text))
        problems.push(`console ${entry.level}: ${entry.text}`);
    });
    client.send('Log.enable').catch(() => {});
  });
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  // watch: false leaves the page's workers as the page makes them (the watch's worker is a blob,
  // which a page's Content-Security-Policy may refuse); frames, pixels and GL errors are then not
  // to be had.
  if (watch) await page.evaluateOnNewDocument(hookPage);
  await page.goto(url + hash, { waitUntil: 'load' });
  const handle = {
    page,
    problems,
    async frames() {
      return page.evaluate(() => window.__orbitrel.clears.length);
    },
    async clearTimes() {
      return page.evaluate(() => window.__orbitrel.clears.slice());
    },
    async waitForFrames(count, timeout = 30000) {
      await page.waitForFunction((n) => window.__orbitrel.clears.length >= n, { timeout }, count);
    },
    // The number of the frame on the canvas, as the page shows it (frames=N shows frame N).
    async shownFrame() {
      const text = await page.$eval('#frame-number', (element) => element.textContent);
      const match = /^Frame (\d+)$/.exec(text);
      if (!match) throw new Error(`no frame number shown: '${text}'`);
      return Number(match[1]);
    },
    // Until the frame shown is n or later (while the figure moves, the number follows a few
    // times a second).
    async waitForFrame(n, timeout = 30000) {
      await page.waitForFunction(
        (want) => Number(/\d+/.exec(document.getElementById('frame-number').textContent)?.[0]) >= want,
        { timeout }, n);
    },
    // Until the page says it paused and shows the canvas: the worker's note comes in a message
    // before the one that says its first frame is there.
    async waitForPause(timeout = 30000) {
      await page.waitForFunction(
        () => /^Paused/.test(document.getElementById('note').textContent) &&
              document.getElementById('stage').className === 'running',
        { timeout });
    },
    // Until the page's own clock has gone on by ms: for checks that nothing happens meanwhile.
    async pageTimePasses(ms) {
      await page.evaluate((wait) => new Promise((resolve) => {
        const end = performance.now() + wait;
        const check = () => (performance.now() >= end ? resolve() : setTimeout(check, 10));
        check();
      }), ms);
    },
    // Until a problem matching pattern has been collected.
    async waitForProblem(pattern, timeout = 30000) {
      const end = Date.now() + timeout;
      while (!problems.some((p) => pattern.test(p))) {
        if (Date.now() > end) throw new Error(`no problem matching ${pattern}: ${problems}`);
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      }
    },
    async note() {
      return page.$eval('#note', (element) => element.textContent);
    },
    // A character as typed: capitals with Shift held; done when the viewer has handled it.
    async press(key) {
      const shifted = key !== key.toLowerCase();
      if (shifted) await page.keyboard.down('Shift');
      await page.keyboard.press(key);
      if (shifted) await page.keyboard.up('Shift');
      await handle.settled();
    },
    // Until the viewer's worker has handled what the page sent it so far, and the page what the
    // worker answered: it handles messages in order, and the watch answers after them.
    async settled() {
      await page.evaluate(() => window.__orbitrel.ask('settled'));
    },
    // The canvas as the page shows it, RGBA, in CSS pixels.
    async picture() {
      const canvas = await page.$('#canvas');
      const box = await canvas.boundingBox();
      const png = await page.screenshot({
        clip: { x: box.x, y: box.y, width: box.width, height: box.height },
        type: 'png',
        // Capturing beyond the viewport resizes the window to 1 by 1 for a moment, and the page
        // follows it with its canvas.
        captureBeyondViewport: false,
      });
      const image = PNG.sync.read(Buffer.from(png));
      return { width: image.width, height: image.height, data: image.data };
    },
    // The canvas's store, RGBA, in device pixels, read from WebGL's drawing buffer (which the
    // viewer keeps after each frame), top row first.
    async pixels() {
      const { width, height, data } = await page.evaluate(async () => {
        const { width: w, height: h, rgba } = await window.__orbitrel.ask('pixels');
        let text = '';
        for (let i = 0; i < rgba.length; i += 0x8000)
          text += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
        return { width: w, height: h, data: btoa(text) };
      });
      const bottomUp = Buffer.from(data, 'base64');
      const rows = Buffer.alloc(bottomUp.length);
      for (let y = 0; y < height; y++)
        bottomUp.copy(rows, (height - 1 - y) * width * 4, y * width * 4, (y + 1) * width * 4);
      return { width, height, data: rows };
    },
    // WebGL keeps an error until it is read; the viewer reads none, so every error since the page
    // loaded is still there.
    async checkGl() {
      const errors = (await page.evaluate(() => window.__orbitrel?.ask('errors'))) || [];
      for (const e of errors) problems.push(`GL error 0x${e.toString(16)}`);
    },
  };
  return handle;
}

export function decodePng(bytes) {
  const image = PNG.sync.read(bytes);
  return { width: image.width, height: image.height, data: image.data };
}

export function readPng(file) {
  return decodePng(fs.readFileSync(file));
}

export async function savePicture(picture, file) {
  const png = new PNG({ width: picture.width, height: picture.height });
  picture.data.copy ? picture.data.copy(png.data) : png.data.set(picture.data);
  fs.writeFileSync(file, PNG.sync.write(png));
}

function readPpm(file) {
  const bytes = fs.readFileSync(file);
  const header = bytes.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error(`${file}: not a binary PPM`);
  const width = Number(header[1]), height = Number(header[2]);
  const rgb = bytes.subarray(header[0].length);
  const data = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    data[4 * i] = rgb[3 * i];
    data[4 * i + 1] = rgb[3 * i + 1];
    data[4 * i + 2] = rgb[3 * i + 2];
    data[4 * i + 3] = 255;
  }
  return { width, height, data };
}

// Runs a program to its end; fails with its standard error unless it exits with 0.
function run(program, args, env = process.env) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'], env });
    let errors = '';
    child.stderr.on('data', (chunk) => (errors += chunk));
    child.on('error', reject);
    child.on('exit', (code) =>
      code === 0 ? resolve() : reject(new Error(`${program} exited with ${code}: ${errors}`)));
  });
}

// What orbitrel-export writes for these words (seed, keys, frames, freq; each optional), read
// back as a picture.
export async function nativeExport(words = {}) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orbitrel-native-'));
  const output = path.join(work, 'frame.ppm');
  try {
    const args = [];
    for (const name of ['freq', 'seed', 'keys', 'frames', 'scale'])
      if (words[name] !== undefined) args.push(`--${name}`, String(words[name]));
    // Without a display of the caller's it draws on its own Xvfb, with Mesa's software
    // rasterizer, as on every machine the tests run on.
    const env = { ...process.env };
    delete env.DISPLAY;
    await run(required('ORBITREL_NATIVE_EXPORT'), [...args, output], env);
    return readPpm(output);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// What the command line the page shows writes, pasted into a POSIX shell as it is: the page's
// quoting, the words and their order all count. The tool is found on PATH under its own name.
export async function commandPicture(command) {
  assert.match(command, /^orbitrel-export .* orbitrel\.png$/s);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orbitrel-command-'));
  try {
    const bin = path.join(work, 'bin');
    fs.mkdirSync(bin);
    fs.symlinkSync(path.resolve(required('ORBITREL_NATIVE_EXPORT')), path.join(bin, 'orbitrel-export'));
    const env = { ...process.env, PATH: `${bin}${path.delimiter}${process.env.PATH}` };
    delete env.DISPLAY;
    await new Promise((resolve, reject) => {
      const child = spawn('sh', ['-c', command], { cwd: work, stdio: ['ignore', 'ignore', 'pipe'], env });
      let errors = '';
      child.stderr.on('data', (chunk) => (errors += chunk));
      child.on('error', reject);
      child.on('exit', (code) =>
        code === 0 ? resolve() : reject(new Error(`${command} exited with ${code}: ${errors}`)));
    });
    return readPng(path.join(work, 'orbitrel.png'));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// The native viewer's picture after `frames` frames, the start-up figure being after 0, in the
// perspective or the top view: what the page shows at #frames=N.
export function nativeFrame(frames, view) {
  return nativeExport({ seed: 1, keys: view === 'top' ? '2' : undefined, frames });
}

// Pixels of a that no pixel of b within radius matches to within tolerance in every channel,
// and the same the other way round: the two counts added.
export function mismatch(a, b, { radius = 1, tolerance = 8 } = {}) {
  return unmatched(a, b, radius, tolerance) + unmatched(b, a, radius, tolerance);
}

function unmatched(a, b, radius, tolerance) {
  let count = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      const i = 4 * (y * a.width + x);
      let found = false;
      for (let dy = -radius; dy <= radius && !found; dy++) {
        const yy = y + dy;
        if (yy < 0 || yy >= b.height) continue;
        for (let dx = -radius; dx <= radius && !found; dx++) {
          const xx = x + dx;
          if (xx < 0 || xx >= b.width) continue;
          const j = 4 * (yy * b.width + xx);
          found = Math.abs(a.data[i] - b.data[j]) <= tolerance &&
                  Math.abs(a.data[i + 1] - b.data[j + 1]) <= tolerance &&
                  Math.abs(a.data[i + 2] - b.data[j + 2]) <= tolerance;
        }
      }
      if (!found) count++;
    }
  }
  return count;
}

export function identical(a, b) {
  return a.width === b.width && a.height === b.height && Buffer.compare(a.data, b.data) === 0;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Warnings that say nothing about the page's correctness: ANGLE passes on the driver's performance
// hints (a busy machine brings "Running out of reserved outsideRenderPass queueSerial").
const harmless = [
  /^console warn: \[\.WebGL-\w+\]GL Driver Message \([^,()]+, Performance, /,
];

// The page's problems, less the harmless warnings; a test expects none.
export async function problemsOf(handle) {
  await handle.checkGl();
  return handle.problems.filter((p) => !harmless.some((pattern) => pattern.test(p)));
}

// One browser and one server for a test file; each test opens its own page.
export function session(hooks, launch = {}) {
  const state = {};
  hooks.before(async () => {
    state.server = await startServer();
    state.browser = await launchBrowser(launch);
  });
  hooks.after(async () => {
    await state.browser?.close();
    state.server?.close();
  });
  return {
    open: (hash = '', options) => openPage(state.browser.browser, state.server.url, hash, options),
    get browser() {
      return state.browser.browser;
    },
    get url() {
      return state.server.url;
    },
  };
}

// A page at #frames=count, once it has drawn them and the one it shows, and paused.
export async function openPaused(s, count, hash = '') {
  const handle = await s.open(`#frames=${count}${hash}`);
  await handle.waitForPause();
  return handle;
}

// The two rasterizers (Mesa's in the native build, SwiftShader's behind WebGL) place edges and
// line ends differently by a pixel and break ties between the ribbon's outlines and fills
// differently, but put every part of the figure in the same place and colour. So a pixel may
// differ at all on at most 0.3% of the canvas (measured: 0.14% at frame 60), and may lack a pixel
// of its colour within one pixel around it on at most 0.05% (measured: 0.03%). Faults stay well
// outside: the ribbon's 2-pixel outlines drawn 1 pixel wide give 0.85% and 0.09%, the figure ten
// frames on 0.66% and 0.47%. A channel counts as equal within 8 of 255 (0.9 rounds either way).
const LIMITS = { anyDifference: 0.003, noNeighbour: 0.0005, tolerance: 8 };

export function assertLooksLike(picture, native, what) {
  const pixels = picture.width * picture.height;
  const any = mismatch(picture, native, { radius: 0, tolerance: LIMITS.tolerance });
  const far = mismatch(picture, native, { radius: 1, tolerance: LIMITS.tolerance });
  const ok = any <= LIMITS.anyDifference * pixels && far <= LIMITS.noNeighbour * pixels;
  if (!ok && process.env.ORBITREL_WEB_ARTIFACTS) {
    fs.mkdirSync(process.env.ORBITREL_WEB_ARTIFACTS, { recursive: true });
    const base = path.join(process.env.ORBITREL_WEB_ARTIFACTS, what.replace(/\W+/g, '-'));
    savePicture(picture, `${base}-web.png`);
    savePicture(native, `${base}-native.png`);
  }
  assert.ok(ok, `${what}: ${any} pixels differ, ${far} without a match one pixel away`);
}

