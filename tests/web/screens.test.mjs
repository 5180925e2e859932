// SPDX-License-Identifier: MIT
// The page on a phone and on a sharp screen: its layout, the buttons and gestures that stand for
// keys, Save, and what it says while the viewer cannot draw.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const s = web.session({ before, after });

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const SIDEWAYS = { ...PHONE, width: 844, height: 390, isLandscape: true };
const SHARP = { width: 800, height: 700, deviceScaleFactor: 2 };
const ROOM = { width: web.WIDTH, height: web.HEIGHT };
const FIGURE = '#seed=1&frames=60';
const KEYS = [' ', '2', '3', 'z', 'Z', 'r'];

async function layout(handle) {
  return handle.page.evaluate(() => {
    const box = (element, name) => {
      const r = element.getBoundingClientRect();
      return { name, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
               width: r.width, height: r.height };
    };
    const canvas = document.getElementById('canvas');
    return {
      width: window.innerWidth,
      height: window.innerHeight,
      pageWidth: document.documentElement.scrollWidth,
      canvas: box(canvas, 'canvas'),
      store: { width: canvas.width, height: canvas.height },
      buttons: [...document.querySelectorAll('#controls button')].map(
        (b) => box(b, b.textContent.trim())),
    };
  });
}

// The whole canvas and every button on the first screen, nothing wider than the window, every
// button large enough to tap, and a store of device pixels at 4 : 3.
function assertFits(l, ratio, what) {
  assert.ok(l.pageWidth <= l.width, `${what}: the page is ${l.pageWidth} wide in ${l.width}`);
  for (const item of [l.canvas, ...l.buttons]) {
    assert.ok(item.left >= 0 && item.right <= l.width && item.top >= 0 && item.bottom <= l.height,
              `${what}: ${item.name} at ${item.left}..${item.right} x ${item.top}..${item.bottom}`);
  }
  for (const b of l.buttons)
    assert.ok(b.width >= 44 && b.height >= 44, `${what}: ${b.name} is ${b.width} by ${b.height}`);
  assert.equal(l.store.width * 3, l.store.height * 4, `${what}: store ${JSON.stringify(l.store)}`);
  assert.ok(Math.abs(l.store.width - l.canvas.width * ratio) < 1 &&
            Math.abs(l.store.height - l.canvas.height * ratio) < 1,
            `${what}: store ${JSON.stringify(l.store)} for ${l.canvas.width} by ${l.canvas.height}`);
  assert.ok(l.canvas.width >= 0.9 * Math.min(l.width, 1.5 * l.height) - 200,
            `${what}: the canvas is ${l.canvas.width} wide in a ${l.width} by ${l.height} window`);
}

// Not a blank or black canvas: some of the figure's colour and mostly the white background.
function assertDrawn(picture, what) {
  let white = 0, coloured = 0;
  for (let i = 0; i < picture.data.length; i += 4) {
    const [r, g, b] = picture.data.subarray(i, i + 3);
    if (r > 250 && g > 250 && b > 250) white++;
    else if (Math.max(r, g, b) - Math.min(r, g, b) > 100) coloured++;
  }
  const pixels = picture.width * picture.height;
  assert.ok(white > 0.5 * pixels && coloured > 0.005 * pixels,
            `${what}: ${white} white and ${coloured} coloured of ${pixels} pixels`);
}

function assertSame(a, b, what) {
  assert.ok(web.identical(a, b), `${what}: the pictures differ`);
}

async function storeChanges(handle, from) {
  await handle.page.waitForFunction(
    (w) => document.getElementById('canvas').width !== w, { timeout: 30000 }, from);
}

test('on a phone, upright and on its side, the canvas and every button are in view', async () => {
  const page = await s.open(FIGURE, { viewport: PHONE, room: null });
  await page.waitForPause();
  const upright = await layout(page);
  assertFits(upright, PHONE.deviceScaleFactor, 'upright');
  assertDrawn(await page.pixels(), 'upright');
  const frames = await page.frames();

  // Turned: the canvas follows and shows the same frame at its new size, not a new one.
  await page.page.setViewport(SIDEWAYS);
  await storeChanges(page, upright.store.width);
  const sideways = await layout(page);
  assertFits(sideways, SIDEWAYS.deviceScaleFactor, 'sideways');
  const turned = await page.pixels();
  assert.match(await page.note(), /^Paused/);
  assert.equal(await page.frames(), frames + 1, 'one redraw at the new size');
  assert.deepEqual(await web.problemsOf(page), []);
  await page.page.close();
  const fresh = await s.open(FIGURE, { viewport: SIDEWAYS, room: null });
  await fresh.waitForPause();
  assert.deepEqual((await layout(fresh)).store, sideways.store);
  assertSame(turned, await fresh.pixels(), 'turned against opened sideways');
  assert.deepEqual(await web.problemsOf(fresh), []);
  await fresh.page.close();
});

// Runs steps on a fresh phone page at FIGURE, one after another, each ending with a frame drawn;
// gives the picture after each step. The page is closed at the end: a page in a tab behind
// another is hidden, and a hidden page draws nothing.
async function pictures(steps) {
  const page = await s.open(FIGURE, { viewport: PHONE, room: null });
  try {
    await page.waitForPause();
    let frame = await page.shownFrame();
    const seen = [];
    for (const step of steps) {
      await step(page);
      frame++;
      await page.waitForFrame(frame);
      seen.push(await page.pixels());
    }
    seen.hash = await page.page.evaluate(() => location.hash);
    assert.deepEqual(await web.problemsOf(page), []);
    return seen;
  } finally {
    await page.page.close();
  }
}

// Each step ends with a frame drawn: the key, then space.
const typing = (key) => async (page) => {
  await page.press(key);
  if (key !== ' ') await page.press(' ');
};
const tapping = (key) => async (page) => {
  await page.page.tap(`#controls button[data-key="${key}"]`);
  if (key !== ' ') await page.page.tap('#controls button[data-key=" "]');
};

test('on a phone, each button does what its key does', async () => {
  const typed = await pictures(KEYS.map(typing));
  const tapped = await pictures(KEYS.map(tapping));
  KEYS.forEach((key, i) => assertSame(tapped[i], typed[i], `button and key ${JSON.stringify(key)}`));
  assert.equal(tapped.hash, typed.hash, 'the same address');

  // Pause and resume: the button says what it will do.
  const page = await s.open(FIGURE, { viewport: PHONE, room: null });
  await page.waitForPause();
  const label = () => page.page.$eval('#pause', (b) => b.textContent.trim());
  assert.match(await label(), /^Resume/);
  const frames = await page.frames();
  await page.page.tap('#pause');
  await page.waitForFrames(frames + 3);
  assert.match(await label(), /^Pause/);
  await page.page.tap('#pause');
  assert.match(await label(), /^Resume/);
  await page.waitForPause();
  const paused = await page.frames();
  await page.pageTimePasses(200);
  assert.equal(await page.frames(), paused, 'no frame is drawn while paused');
  // A tap on the canvas does what a does.
  const { x, y } = await canvasMiddle(page);
  await page.page.touchscreen.tap(x, y);
  await page.waitForFrames(paused + 3);
  assert.match(await label(), /^Pause/);
  await page.page.touchscreen.tap(x, y);
  await page.waitForPause();
  assert.match(await label(), /^Resume/);
  assert.deepEqual(await web.problemsOf(page), []);
  await page.page.close();
});

async function canvasMiddle(page) {
  const box = await (await page.page.$('#canvas')).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test('taps, drags, the wheel and pinches on a phone log nothing; wheel and pinch zoom as z does',
     async () => {
  const touched = await pictures([
    // A drag draws nothing, and the frame after it is the next one.
    async (page) => {
      const { x, y } = await canvasMiddle(page);
      await page.page.touchscreen.touchStart(x, y);
      await page.page.touchscreen.touchMove(x + 40, y + 30);
      await page.page.touchscreen.touchEnd();
      await page.press(' ');
    },
    // One notch of the wheel towards the screen is one z.
    async (page) => {
      const { x, y } = await canvasMiddle(page);
      await page.page.mouse.move(x, y);
      await page.page.mouse.wheel({ deltaY: -100 });
      await page.press(' ');
    },
    // A touchpad's small steps add up: twenty of 5 pixels are one notch, and so one z.
    async (page) => {
      const { x, y } = await canvasMiddle(page);
      await page.page.mouse.move(x, y);
      for (let i = 0; i < 20; i++) await page.page.mouse.wheel({ deltaY: -5 });
      await page.press(' ');
    },
    // So is spreading two fingers by a third.
    async (page) => {
      const { x, y } = await canvasMiddle(page);
      const client = await page.page.createCDPSession();
      const touch = (type, spread) => client.send('Input.dispatchTouchEvent', {
        type,
        touchPoints: spread === undefined ? [] : [
          { x: x - spread / 2, y, id: 1 },
          { x: x + spread / 2, y, id: 2 },
        ],
      });
      await touch('touchStart', 100);
      await touch('touchMove', 115);
      await touch('touchMove', 130);
      await touch('touchEnd');
      await page.press(' ');
    },
  ]);
  const typed = await pictures([typing(' '), typing('z'), typing('z'), typing('z')]);
  ['touches', 'wheel', 'touchpad', 'pinch'].forEach((what, i) => assertSame(touched[i], typed[i], what));
});

// Measured against orbitrel-export --scale 2, in the limits of the frames at ratio 1: 0.08% and
// 0.03% (perspective), 0.15% and 0.02% (top view), 0.10% and 0.03% (zoomed). Lines left at their
// ratio-1 widths give 1.1% and 0.06%; the top view's box edges lost on the near plane 0.9% and 0.4%.
test('at devicePixelRatio 2 the store is twice the CSS size, and the frame is orbitrel-export ' +
     '--scale 2', async () => {
  for (const words of [{ seed: 1, frames: 60 }, { seed: 1, keys: '2', frames: 61 },
                       { seed: 1, keys: 'zz', frames: 40 }]) {
    const hash = '#' + Object.entries(words).map(([k, v]) => `${k}=${v}`).join('&');
    const page = await s.open(hash, { viewport: SHARP, room: ROOM });
    await page.waitForPause();
    const l = await layout(page);
    assert.deepEqual([l.canvas.width, l.canvas.height], [web.WIDTH, web.HEIGHT]);
    assert.deepEqual(l.store, { width: 2 * web.WIDTH, height: 2 * web.HEIGHT });
    web.assertLooksLike(await page.pixels(), await web.nativeExport({ ...words, scale: 2 }),
                        `${hash} at ratio 2`);
    assert.deepEqual(await web.problemsOf(page), []);
    await page.page.close();
  }
});

test('Save PNG downloads the frame on the canvas, pixel for pixel', async () => {
  const page = await s.open(FIGURE, { viewport: SHARP, room: ROOM });
  await page.waitForPause();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orbitrel-save-'));
  try {
    const client = await s.browser.target().createCDPSession();
    await client.send('Browser.setDownloadBehavior',
                      { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
    const done = new Promise((resolve, reject) => {
      client.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve();
        if (event.state === 'canceled') reject(new Error('the download was cancelled'));
      });
    });
    await page.page.click('#save');
    await done;
    assert.deepEqual(fs.readdirSync(folder), ['orbitrel.png']);
    const saved = web.readPng(path.join(folder, 'orbitrel.png'));
    assertSame(saved, await page.pixels(), 'saved against the canvas');
    assertDrawn(saved, 'saved');
    await client.send('Browser.setDownloadBehavior', { behavior: 'default' });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
  // The browser's own menu is left to the visitor.
  assert.equal(await page.page.$eval('#canvas', (c) => {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    return c.dispatchEvent(event);
  }), true, 'the context menu is not blocked');
  assert.deepEqual(await web.problemsOf(page), []);
});

test('until its first frame the page says it is loading, and shows no empty canvas', async () => {
  let held;
  const released = new Promise((resolve) => (held = resolve));
  const page = await s.open(FIGURE, {
    room: ROOM,
    before: async (p) => {
      await p.setRequestInterception(true);
      p.on('request', (request) => {
        if (web.fileOf(request.url()) === 'orbitrel.wasm') released.then(() => request.continue());
        else request.continue();
      });
    },
  });
  const seen = () => page.page.evaluate(() => ({
    state: getComputedStyle(document.getElementById('state')).display === 'none'
      ? '' : document.getElementById('state').textContent,
    canvas: getComputedStyle(document.getElementById('canvas')).visibility,
  }));
  assert.deepEqual(await seen(), { state: 'Loading the viewer\u2026', canvas: 'hidden' });
  assert.equal(await page.frames(), 0);
  held();
  // The worker's note that it paused comes before the page has taken in the first frame.
  await page.waitForPause();
  await page.page.waitForFunction(() => document.getElementById('stage').className === 'running');
  assert.deepEqual(await seen(), { state: '', canvas: 'visible' });
  assert.deepEqual(await web.problemsOf(page), []);
});

async function refusal(page) {
  return page.page.evaluate(() => ({
    state: document.getElementById('state').textContent,
    canvas: getComputedStyle(document.getElementById('canvas')).display,
    buttons: [...document.querySelectorAll('#controls button')].every((b) => b.disabled),
    // Nothing that needs the viewer is shown: no buttons, no link, no empty command.
    hidden: ['controls', 'address', 'keys'].every(
      (id) => getComputedStyle(document.getElementById(id)).display === 'none'),
  }));
}

test('without WebGL the page says so, with no canvas and no error', async () => {
  // Chromium's --disable-webgl leaves WebGL to a canvas handed to a worker; no GL at all leaves
  // none.
  const chromium = await web.launchBrowser({ args: ['--disable-webgl', '--use-gl=disabled'],
                                             prefs: { 'webgl.disabled': true } });
  try {
    const page = await web.openPage(chromium.browser, s.url, FIGURE);
    await page.page.waitForFunction(() => document.getElementById('stage').className === 'refused');
    const seen = await refusal(page);
    assert.match(seen.state, /WebGL, which this browser has switched off or lacks/);
    assert.equal(seen.canvas, 'none');
    assert.ok(seen.buttons, 'the buttons are off');
    assert.ok(seen.hidden, 'the controls are hidden');
    assert.deepEqual(await web.problemsOf(page), []);
  } finally {
    await chromium.close();
  }
});

test('opened as a file, the page says how to serve it', async () => {
  const file = new URL(`file://${path.resolve(process.env.ORBITREL_WEB_DIR, 'index.html')}`);
  const page = await web.openPage(s.browser, file.href, FIGURE);
  await page.page.waitForFunction(() => document.getElementById('stage').className === 'refused');
  const seen = await refusal(page);
  assert.match(seen.state, /opened as a file/);
  assert.match(seen.state, /python3 -m http\.server --bind 127\.0\.0\.1 -d build-web 8000/);
  assert.equal(seen.canvas, 'none');
  assert.ok(seen.hidden, 'the controls are hidden');
  assert.equal(await page.frames(), 0);
  assert.deepEqual(await web.problemsOf(page), []);
});

test('without JavaScript the page says it needs it, and shows no canvas', async () => {
  const page = await s.open(FIGURE, { before: (p) => p.setJavaScriptEnabled(false) });
  const seen = await page.page.evaluate(() => ({
    noscript: document.querySelector('noscript').innerText ||
              [...document.querySelectorAll('noscript p')].map((p) => p.innerText).join(''),
    stage: getComputedStyle(document.getElementById('stage')).display,
    text: document.body.innerText,
    shown: ['controls', 'address', 'keys'].filter(
      (id) => getComputedStyle(document.getElementById(id)).display !== 'none'),
  }));
  assert.match(seen.text, /Switch JavaScript on for\s+this site/);
  assert.equal(seen.stage, 'none');
  assert.deepEqual(seen.shown, [], 'no buttons, link or command without the viewer');
});

test('without its WebAssembly or its worker\'s script the page says which file is missing, in its own words', async () => {
  for (const [file, says] of [
    ['orbitrel.wasm', /^The viewer's WebAssembly orbitrel\.wasm could not be loaded\. The page is served as a folder/],
    ['orbitrel.js', /^The viewer's script orbitrel\.js could not be loaded\. The page is served as a folder/],
  ]) {
    const page = await s.open(FIGURE, {
      before: async (p) => {
        await p.setRequestInterception(true);
        p.on('request', (request) => {
          if (web.fileOf(request.url()) === file) request.respond({ status: 404, body: '' });
          else request.continue();
        });
      },
    });
    await page.page.waitForFunction(() => document.getElementById('stage').className === 'refused');
    const seen = await refusal(page);
    assert.match(seen.state, says);
    assert.doesNotMatch(seen.state, /ASSERTIONS|Aborted/);
    assert.ok(seen.hidden, `the controls are hidden without ${file}`);
    assert.equal(await page.frames(), 0);
    await page.page.close();
  }
});

test('the page names itself and its parts, and takes keys by their place on any layout',
     async () => {
  const page = await s.open(FIGURE);
  await page.waitForPause();
  const head = await page.page.evaluate(() => ({
    heading: document.querySelector('h1').textContent,
    description: document.querySelector('meta[name=description]').content,
    viewport: document.querySelector('meta[name=viewport]').content,
    icon: document.querySelector('link[rel=icon]').getAttribute('href'),
    canvas: document.getElementById('canvas').getAttribute('aria-label'),
  }));
  assert.equal(head.heading, 'Orbitrel');
  assert.match(head.description, /Lissajous figure/);
  assert.match(head.viewport, /width=device-width/);
  assert.match(head.canvas, /Lissajous/);
  const icon = await page.page.evaluate(async (href) => (await fetch(href)).text(), head.icon);
  assert.equal(icon, fs.readFileSync(new URL('../../web/icon.svg', import.meta.url), 'utf8'));

  // Every button has a name of its own and is reached with Tab.
  const tree = await page.page.accessibility.snapshot({ interestingOnly: true });
  const named = [];
  (function walk(node) {
    if (node.role === 'button') named.push(node.name.trim());
    for (const child of node.children || []) walk(child);
  })(tree);
  for (const name of ['Frame', 'Top view', 'Perspective', 'Zoom in', 'Zoom out', 'Resume',
                      'New figure', 'Save PNG'])
    assert.ok(named.includes(name), `a button named ${name}: ${named.join(', ')}`);
  const reached = [];
  for (let i = 0; i < 12; i++) {
    await page.page.keyboard.press('Tab');
    reached.push(await page.page.evaluate(() => document.activeElement.textContent.trim()));
  }
  for (const name of ['Frame', 'Top view', 'Zoom out', 'New figure', 'Save PNG'])
    assert.ok(reached.some((r) => r.startsWith(name)), `Tab reaches ${name}: ${reached}`);

  // Space on a focused button presses it, and draws no frame of its own.
  const frames = await page.frames();
  await page.page.focus('#pause');
  await page.page.keyboard.press(' ');
  await page.waitForFrames(frames + 2);
  await page.page.keyboard.press('Enter');
  await page.waitForPause();
  const paused = await page.frames();
  await page.pageTimePasses(200);
  assert.equal(await page.frames(), paused, 'Enter on the button paused the figure again');

  // On a Cyrillic layout the A key types ф; it still pauses and resumes.
  const client = await page.page.createCDPSession();
  const key = (type) => client.send('Input.dispatchKeyEvent', {
    type, key: 'ф', code: 'KeyA', text: type === 'keyDown' ? 'ф' : undefined,
    windowsVirtualKeyCode: 65,
  });
  await page.page.evaluate(() => document.activeElement.blur());
  await key('keyDown');
  await key('keyUp');
  await page.waitForFrames(paused + 2);
  assert.match(await page.page.$eval('#pause', (b) => b.textContent.trim()), /^Pause/);
  assert.deepEqual(await web.problemsOf(page), []);
});
