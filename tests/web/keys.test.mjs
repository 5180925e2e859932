// SPDX-License-Identifier: MIT
// Every key of the viewer, pressed in the page as a person would.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const s = web.session({ before, after });

// Half the extent of the non-white pixels, across and up, measured from the canvas's centre.
function extent(picture) {
  let x = 0, y = 0;
  for (let row = 0; row < picture.height; row++)
    for (let col = 0; col < picture.width; col++) {
      const i = 4 * (row * picture.width + col);
      if (picture.data[i] < 240 || picture.data[i + 1] < 240 || picture.data[i + 2] < 240) {
        x = Math.max(x, Math.abs(col + 0.5 - picture.width / 2));
        y = Math.max(y, Math.abs(row + 0.5 - picture.height / 2));
      }
    }
  return { x, y };
}

test('z narrows the field of view by 0.8, and Z widens it again', async () => {
  const page = await web.openPaused(s, 60);
  const before = extent(await page.picture());
  await page.press('z');
  await page.press(' ');
  await page.waitForFrame(61);
  const zoomed = extent(await page.picture());
  // Around the view's axis, sizes on screen go with 1 / tan(fovy / 2): 45 degrees become 36.
  const expected = Math.tan((22.5 * Math.PI) / 180) / Math.tan((18 * Math.PI) / 180);
  // The extent is the far corner of the box, which hardly moves in one frame; 2% leaves room for
  // a pixel at the edge.
  for (const axis of ['x', 'y'])
    assert.ok(Math.abs(zoomed[axis] / before[axis] - expected) < 0.02 * expected,
              `${axis}: ${before[axis]} became ${zoomed[axis]}, expected a factor ${expected}`);
  await page.press('Z');
  await page.press(' ');
  await page.waitForFrame(62);
  web.assertLooksLike(await page.picture(), await web.nativeFrame(62, 'perspective'),
                      'frame 62 after z and Z');
  assert.deepEqual(await web.problemsOf(page), []);
});

test('a pauses the animation and resumes it', async () => {
  const page = await s.open();
  await page.waitForFrames(10);
  const moving = await page.picture();
  await page.waitForFrames((await page.frames()) + 3);
  assert.ok(!web.identical(moving, await page.picture()), 'the figure moves before a');
  // The viewer answers from its worker: once the page says it paused, no frame comes after it.
  await page.press('a');
  await page.waitForPause();
  const frames = await page.frames();
  const first = await page.picture();
  await page.pageTimePasses(200);
  const second = await page.picture();
  assert.ok(web.identical(first, second), 'two pictures 200 ms apart are equal while paused');
  assert.equal(await page.frames(), frames, 'no frame is drawn while paused');
  await page.press('a');
  await page.waitForFrames(frames + 5, 5000);
  assert.ok(!web.identical(second, await page.picture()), 'the figure moves again after a');
  assert.deepEqual(await web.problemsOf(page), []);
});

test('space draws exactly one frame while paused', async () => {
  const page = await web.openPaused(s, 60);
  const before = await page.picture();
  await page.press(' ');
  await page.waitForFrame(61);
  await page.pageTimePasses(100);
  assert.equal(await page.frames(), 2);
  assert.equal(await page.shownFrame(), 61);
  const after = await page.picture();
  assert.ok(!web.identical(before, after), 'the frame shows the figure one step on');
  web.assertLooksLike(after, await web.nativeFrame(61, 'perspective'), 'frame 61 after space');
  assert.deepEqual(await web.problemsOf(page), []);
});

test('r draws new frequencies: the next frame is no longer the native one', async () => {
  const page = await web.openPaused(s, 60);
  const native = await web.nativeFrame(61, 'perspective');
  const pixels = web.WIDTH * web.HEIGHT;
  // One draw in 2184 gives the start-up frequencies (5, 3, 7) again; a second r settles it.
  let differing = 0;
  for (let attempt = 0; attempt < 3 && differing < 0.01 * pixels; attempt++) {
    await page.press('r');
    await page.press(' ');
    await page.waitForFrame(61 + attempt);
    differing = web.mismatch(await page.picture(), native, { radius: 1, tolerance: 8 });
  }
  assert.ok(differing >= 0.01 * pixels, `${differing} pixels differ from the native frame 61`);
  assert.deepEqual(await web.problemsOf(page), []);
});

test('while paused, the views, zoom and r show at once, at the same frame', async () => {
  const page = await web.openPaused(s, 30, '&seed=5');
  let picture = await page.picture();
  for (const [key, words] of [['2', { keys: '2' }], ['z', { keys: '2z' }], ['3', { keys: 'z' }],
                              ['Z', {}], ['r', { keys: '(30)r', frames: 0 }]]) {
    await page.press(key);
    const now = await page.picture();
    assert.ok(!web.identical(now, picture), `${key} changed the picture`);
    assert.equal(await page.shownFrame(), 30, `${key}: no frame on`);
    web.assertLooksLike(now, await web.nativeExport({ seed: 5, frames: 30, ...words }),
                        `after ${key}`);
    picture = now;
  }
  const shown = await page.page.$eval('#figure', (e) => e.textContent);
  assert.doesNotMatch(shown, /^Frequencies 5, 3, 7/, 'r shows its frequencies with its figure');
  assert.match(await page.note(), /^Paused/);
  assert.deepEqual(await web.problemsOf(page), []);
});

test('q stops the animation for good and says so on the page', async () => {
  const page = await s.open();
  await page.waitForFrames(10);
  assert.equal(await page.note(), '');
  await page.press('q');
  await page.page.waitForFunction(() => document.getElementById('note').textContent !== '');
  assert.match(await page.note(), /Stopped/);
  const frames = await page.frames();
  const picture = await page.picture();
  for (const key of ['a', ' ', 'r', '2']) await page.press(key);
  await page.pageTimePasses(300);
  assert.equal(await page.frames(), frames, 'no frame after q, whatever the keys');
  assert.ok(web.identical(picture, await page.picture()), 'the last picture stays');
  // The buttons say the viewer has stopped; none of them can still do anything.
  assert.deepEqual(await page.page.$$eval('#controls button[data-key]', (b) => b.map((e) => e.disabled)),
                   Array(7).fill(true));
  assert.match(await page.page.$eval('#pause', (e) => e.textContent), /^Stopped/);
  assert.deepEqual(await web.problemsOf(page), []);
});
