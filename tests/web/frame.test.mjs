// SPDX-License-Identifier: MIT
// The page draws the native viewer's frames: the figure 60 frames on, and the top view after 2.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const s = web.session({ before, after });

test('#frames=60 shows what orbitrel-export --frames 60 writes, the 60 frames added up undrawn',
     async () => {
  const page = await web.openPaused(s, 60);
  assert.equal(await page.shownFrame(), 60);
  assert.equal(await page.frames(), 1, 'only the frame shown is drawn');
  // Paused: the loop draws no more, however long the page waits.
  await page.pageTimePasses(200);
  assert.equal(await page.frames(), 1);
  const picture = await page.picture();
  assert.equal(picture.width, web.WIDTH);
  assert.equal(picture.height, web.HEIGHT);
  web.assertLooksLike(picture, await web.nativeFrame(60, 'perspective'), 'frame 60 in perspective');
  assert.deepEqual(await web.problemsOf(page), []);
});

// At once, however many: frames=N and spaces among the keys add their steps without drawing.
test('frames=100000000, and 4095 spaces as the keys, show their frame as the first one drawn',
     async () => {
  for (const [hash, frame, tool] of [
    ['#seed=1&frames=100000000', 100000000, { seed: 1, keys: '(100000000)' }],
    [`#seed=1&keys=${'%20'.repeat(4095)}&frames=0`, 4095, { seed: 1, frames: 4095 }],
    ['#seed=1&keys=z(99999990)r%20%20&frames=7', 99999999, { seed: 1, keys: 'z(99999990)r  (7)' }],
  ]) {
    const page = await s.open(hash);
    await page.waitForPause(60000);
    assert.equal(await page.shownFrame(), frame, hash.slice(0, 40));
    assert.equal(await page.frames(), 1, `${hash.slice(0, 40)}: one frame drawn`);
    assert.equal(await page.page.$eval('#address-notes', (e) => e.textContent), '');
    web.assertLooksLike(await page.picture(), await web.nativeExport(tool), hash.slice(0, 40));
    assert.deepEqual(await web.problemsOf(page), []);
    await page.page.close();
  }
  // One key more than the page takes: the keys are refused, with a note.
  const long = await s.open(`#seed=1&keys=${'%20'.repeat(4096)}&frames=0`);
  await long.waitForPause();
  assert.equal(await long.shownFrame(), 0);
  assert.match(await long.page.$eval('#address-notes', (e) => e.textContent),
               /keys: more than 4095 characters; the page uses no keys/);
  await long.page.close();
});

test('2 then space shows the native top view a frame on, 3 then space the perspective',
     async () => {
  const page = await web.openPaused(s, 60);
  await page.press('2');
  await page.press(' ');
  await page.waitForFrame(61);
  web.assertLooksLike(await page.picture(), await web.nativeFrame(61, 'top'), 'frame 61 from above');
  await page.press('3');
  await page.press(' ');
  await page.waitForFrame(62);
  web.assertLooksLike(await page.picture(), await web.nativeFrame(62, 'perspective'),
                  'frame 62 in perspective');
  assert.deepEqual(await web.problemsOf(page), []);
});

test('the page is titled as the native window and lists the keys under the canvas', async () => {
  const page = await web.openPaused(s, 1);
  const viewer = new URL('../../viewer/', import.meta.url);
  const titles = fs.readdirSync(viewer)
                     .filter((name) => name.endsWith('.cpp'))
                     .flatMap((name) => [...fs.readFileSync(new URL(name, viewer), 'utf8')
                                              .matchAll(/glutCreateWindow\("([^"]*)"\)/g)])
                     .map((match) => match[1]);
  assert.equal(titles.length, 1, 'the viewer creates one window');
  assert.equal(await page.page.title(), titles[0]);
  const keys = await page.page.$eval('#keys', (element) => element.textContent);
  for (const key of ['space', '2', '3', 'z', 'Z', 'a', 'r', 'q'])
    assert.ok(keys.split(/\s+/).includes(key), `the key line names ${key}: ${keys}`);
  const below = await page.page.evaluate(() => {
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    return document.getElementById('keys').getBoundingClientRect().top >= canvas.bottom;
  });
  assert.ok(below, 'the key line is under the canvas');
  assert.deepEqual(await web.problemsOf(page), []);
});

test('the watch on the page reports a GL error, from WebGL and the console, and a page error', async () => {
  const page = await web.openPaused(s, 1);
  await page.page.evaluate(async () => {
    await window.__orbitrel.ask('call', { name: 'enable', args: [0x1234] });
    setTimeout(() => {
      throw new Error('thrown by the test');
    });
  });
  await page.waitForProblem(/thrown by the test/);
  // Chromium also writes WebGL's errors to the console; Firefox keeps them to its own tools.
  if (!web.FIREFOX) await page.waitForProblem(/^console .*INVALID_ENUM/);
  const problems = await web.problemsOf(page);
  assert.ok(problems.includes('GL error 0x500'), problems.join('\n'));
  assert.ok(problems.some((p) => p.includes('thrown by the test')), problems.join('\n'));
  if (!web.FIREFOX)
    assert.ok(problems.some((p) => /^console .*INVALID_ENUM/.test(p)), problems.join('\n'));
});
