// SPDX-License-Identifier: MIT
// The figure in a visitor's hands: the frequency inputs, Start again, the frame counter, Share or
// Copy link, full screen, and a device that asks for less motion.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const s = web.session({ before, after });

async function setFrequencies(page, values) {
  for (const [i, axis] of ['x', 'y', 'z'].entries()) {
    await page.page.click(`#freq-${axis}`, { count: 3 });
    await page.page.keyboard.type(String(values[i]));
  }
  await page.page.click('#apply-freq');
}

test('the frequency inputs draw the figure that --freq draws, and refuse what it refuses',
     async () => {
  const page = await web.openPaused(s, 40, '&seed=3');
  const inputs = () => page.page.$$eval('#frequencies input', (list) => list.map((i) => i.value));
  assert.deepEqual(await inputs(), ['5', '3', '7']);
  await setFrequencies(page, [11, 8, 14]);
  await page.page.waitForFunction(() => location.hash === '#freq=11,8,14&seed=3');
  // The new figure runs from its start: pause it where it is.
  await page.press('a');
  await page.waitForPause();
  const frame = await page.shownFrame();
  assert.match(await page.page.$eval('#figure', (e) => e.textContent), /^Frequencies 11, 8, 14/);
  const command = await page.page.$eval('#command', (e) => e.textContent);
  assert.equal(command, `orbitrel-export --freq 11,8,14 --seed 3 --frames ${frame} orbitrel.png`);
  web.assertLooksLike(await page.pixels(),
                      await web.nativeExport({ freq: '11,8,14', seed: 3, frames: frame }),
                      '11,8,14 from the inputs');
  // r writes its frequencies into the inputs.
  await page.press('r');
  const drawn = (await page.page.$eval('#figure', (e) => e.textContent)).match(/(\d+), (\d+), (\d+)/);
  assert.deepEqual(await inputs(), drawn.slice(1));
  // Out of range: a note in the tool's words, and the figure stays.
  const hash = await page.page.evaluate(() => location.hash);
  await setFrequencies(page, [0, 8, 14]);
  await page.page.waitForFunction(() => document.getElementById('address-notes').textContent !== '');
  assert.match(await page.page.$eval('#address-notes', (e) => e.textContent),
               /^freq wants three whole numbers from 1 to 99 separated by commas, such as 5,3,7, not '0,8,14'/);
  assert.equal(await page.page.evaluate(() => location.hash), hash);
  assert.deepEqual(await web.problemsOf(page), []);
});

// Until the figure moving on has reached the page again, twice: the page writes the frequencies
// of the figure into the inputs a few times a second.
async function figureMovesOn(page) {
  for (let i = 0; i < 2; i++) {
    const frame = await page.shownFrame();
    await page.waitForFrame(frame + 1);
  }
}

test('while the figure moves, typed frequencies stay until drawn, taken back or replaced',
     async () => {
  const page = await s.open('#seed=1');
  await page.waitForFrame(1);
  const inputs = () => page.page.$$eval('#frequencies input', (list) => list.map((i) => i.value));
  // Field by field, with the figure moving on between them and after the last.
  for (const [axis, value] of [['x', '12'], ['y', '8'], ['z', '9']]) {
    await page.page.click(`#freq-${axis}`, { count: 3 });
    await page.page.keyboard.type(value);
    await page.page.keyboard.press('Tab');
    await figureMovesOn(page);
  }
  assert.deepEqual(await inputs(), ['12', '8', '9']);
  await page.page.click('#apply-freq');
  await page.page.waitForFunction(() => location.hash === '#freq=12,8,9&seed=1');
  await page.page.waitForFunction(
    () => /^Frequencies 12, 8, 9 /.test(document.getElementById('figure').textContent));

  // Drawn, the inputs follow the figure again: a new figure's frequencies go into all three.
  const drawn = () => page.page.$eval(
    '#figure', (e) => e.textContent.match(/(\d+), (\d+), (\d+)/).slice(1));
  const newFigure = async () => {
    const before = await drawn();
    await page.page.click('button[data-key="r"]');
    await page.page.waitForFunction((was) => !document.getElementById('figure').textContent
      .startsWith(`Frequencies ${was.join(', ')} `), {}, before);
    await figureMovesOn(page);
  };
  await newFigure();
  assert.deepEqual(await inputs(), await drawn());

  // Typed and taken back with Escape, in the field itself.
  await page.page.click('#freq-y', { count: 3 });
  await page.page.keyboard.type('77');
  await page.page.keyboard.press('Tab');
  await figureMovesOn(page);
  const figure = await drawn();
  assert.deepEqual(await inputs(), [figure[0], '77', figure[2]]);
  await page.page.focus('#freq-y');
  await page.page.keyboard.press('Escape');
  assert.deepEqual(await inputs(), figure);

  // Typed, then a new figure asked for: its frequencies replace what was typed.
  await page.page.click('#freq-x', { count: 3 });
  await page.page.keyboard.type('55');
  await page.page.keyboard.press('Tab');
  await newFigure();
  assert.deepEqual(await inputs(), await drawn());
  assert.deepEqual(await web.problemsOf(page), []);
});

test('Start again shows the link\'s own figure from frame 0, after q too', async () => {
  const page = await web.openPaused(s, 30, '&seed=9&keys=2r');
  await page.press('q');
  assert.match(await page.note(), /^Stopped/);
  assert.equal(await page.page.$eval('#start-again', (b) => b.disabled), false);
  const frames = await page.frames();
  await page.page.click('#start-again');
  await page.waitForFrames(frames + 3);
  assert.equal(await page.page.evaluate(() => location.hash), '#seed=9');
  assert.equal(await page.note(), '');
  assert.deepEqual(await page.page.$$eval('#controls button[data-key]', (b) => b.map((e) => e.disabled)),
                   Array(7).fill(false));
  await page.press('a');
  await page.waitForPause();
  const frame = await page.shownFrame();
  assert.ok(frame >= 2, `frame ${frame}`);
  web.assertLooksLike(await page.pixels(), await web.nativeExport({ seed: 9, frames: frame }),
                      'started again');
  assert.deepEqual(await web.problemsOf(page), []);
});

test('a device that asks for less motion opens paused at the first frame', async () => {
  // Firefox takes the wish from its preferences, at the start; Chromium from the driver.
  const own = web.FIREFOX ? await web.launchBrowser({ prefs: { 'ui.prefersReducedMotion': 1 } })
                          : null;
  try {
    await opensPaused(own
      ? await web.openPage(own.browser, s.url, '#seed=4')
      : await s.open('#seed=4', {
        before: (p) => p.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]),
      }));
  } finally {
    await own?.close();
  }
});

async function opensPaused(page) {
  await page.waitForPause();
  assert.equal(await page.shownFrame(), 0);
  await page.pageTimePasses(200);
  assert.equal(await page.frames(), 1);
  web.assertLooksLike(await page.picture(), await web.nativeExport({ seed: 4, frames: 0 }),
                      'reduced motion');
  await page.press('a');
  await page.waitForFrame(3);
  assert.deepEqual(await web.problemsOf(page), []);
}

test('Share where the browser offers a share sheet, Copy link otherwise; each control named, ' +
     'at least 44 pixels', async () => {
  const page = await web.openPaused(s, 5, '&seed=2');
  assert.equal(await page.page.$eval('#copy-link', (b) => b.textContent), 'Copy link');
  const sizes = await page.page.$$eval(
    '#controls button:not([hidden]), #address button, #frequencies input, #link',
    (list) => list.map((e) => {
      const box = e.getBoundingClientRect();
      return { name: e.labels?.[0]?.textContent.trim() || e.getAttribute('aria-label') ||
                     e.textContent.trim(),
               width: box.width, height: box.height };
    }));
  for (const { name, width, height } of sizes) {
    assert.ok(name !== '', 'every control has a name');
    assert.ok(width >= 44 && height >= 44, `${name}: ${width} by ${height}`);
  }
  for (const name of ['Start again', 'Draw these', 'x', 'y', 'z', 'Link to this figure'])
    assert.ok(sizes.some((e) => e.name === name), `${name} is there`);
  if (!web.FIREFOX) {
    assert.ok(sizes.some((e) => e.name === 'Full screen'), 'Full screen is offered');
    await page.page.click('#full-screen');
    await page.page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
    await page.page.waitForFunction(() => document.getElementById('canvas').width > 640);
    // The browser's own Escape leaves it; the canvas takes its room again.
    await page.page.evaluate(() => document.exitFullscreen());
    await page.page.waitForFunction(() => document.getElementById('canvas').width === 640);
  }
  await page.page.close();

  const sharing = await s.open('#seed=2&frames=5', {
    before: (p) => p.evaluateOnNewDocument(() => {
      navigator.share = (data) => {
        window.__shared = data;
        return Promise.resolve();
      };
    }),
  });
  await sharing.waitForPause();
  assert.equal(await sharing.page.$eval('#copy-link', (b) => b.textContent), 'Share');
  await sharing.press(' ');
  await sharing.page.click('#copy-link');
  await sharing.page.waitForFunction(() => window.__shared);
  const shared = await sharing.page.evaluate(() => window.__shared);
  assert.equal(shared.url, await sharing.page.evaluate(() => location.href));
  assert.match(shared.url, /#seed=2&frames=6$/);
  assert.deepEqual(await web.problemsOf(sharing), []);
});
