// SPDX-License-Identifier: MIT
// The link is the screen: whatever a visitor plays, steps, pauses, zooms or draws anew, in any
// order, the copied link opened in a fresh page and the command line the page shows both make the
// picture on the canvas.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const s = web.session({ before, after });

// Lets the figure run on for a few frames, however busy the machine.
const play = (frames) => async (page) => {
  const from = await page.shownFrame();
  await page.press('a');
  await page.waitForFrame(from + frames);
  await page.press('a');
  await page.waitForPause();
};
const keys = (text) => async (page) => {
  for (const key of text) await page.press(key);
};
const wheel = (deltaY) => async (page) => {
  const box = await (await page.page.$('#canvas')).boundingBox();
  await page.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.page.mouse.wheel({ deltaY });
};

// New figures and frames, a frame after each r, through the buttons' own entry, until the page
// leaves one out because the link would no longer hold its keys; then zooms in, each of which
// adds a z, up to the last character the link holds.
const untilTheLinkIsFull = async (page) => {
  // Each key is answered by the viewer's worker before the next.
  const full = await page.page.evaluate(async () => {
    const key = (character) => {
      Module.viewerKey(character);
      return window.__orbitrel.ask('settled');
    };
    const note = () => document.getElementById('note').textContent;
    const written = () => (new URLSearchParams(location.hash.slice(1)).get('keys') ?? '').length;
    let left = '';
    for (let i = 0; i < 5000 && !left; i++) {
      for (const character of 'r ') {
        await key(character);
        if (/left out/.test(note())) {
          left = note();
          break;
        }
      }
    }
    const zooms = [written()];
    for (let i = 0; i < 30; i++) {
      await key('z');
      if (written() === zooms.at(-1)) break;
      zooms.push(written());
    }
    return { left, zooms };
  });
  assert.match(full.left, /^The (key|frame) is left out: the link holds at most 4095 characters/);
  assert.equal(full.zooms.at(-1), 4095, `keys after each z: ${full.zooms}`);
  full.zooms.slice(1).forEach((length, i) => assert.equal(length, full.zooms[i] + 1));
};

// Each row: the link opened first, and what the visitor does on it, in order.
const sequences = [
  ['played for a while, then paused', '#seed=1', [async (page) => {
    await page.waitForFrames(15);
    await page.press('a');
    await page.waitForPause();
  }]],
  ['stepped on from a paused link', '#freq=5,3,7&seed=1&frames=60', [keys('   ')]],
  ['top view, steps, r, a step', '#freq=5,3,7&seed=1&frames=60', [keys('2   r ')],
   '#freq=5,3,7&seed=1&keys=2(64)r&frames=0'],
  ['view and zoom while paused', '#seed=4&frames=30', [keys('zz2Z3z')]],
  ['r while paused, then played', '#seed=6&frames=20', [keys('r'), play(7), keys('z')]],
  ['played, r, played again, zoomed by the wheel', '#seed=8&keys=z&frames=5',
   [play(4), keys('r'), play(3), wheel(-100), wheel(-100)]],
  ['a link with a count and r, stepped and drawn anew', '#seed=2&keys=(40)r&frames=5',
   [keys(' r Z')]],
  // A zoom key that undoes the one before it to the bit leaves both out of the link.
  ['zoomed in and straight out again, stepped', '#seed=3&frames=10', [keys('zZZz ')],
   '#seed=3&frames=11'],
  // What leaves the picture as it is leaves the link: zooms that add up to none, frames in one
  // count, new figures before the first frame (freq and seed say where they lead).
  ['a long link of zooms and frames, stepped',
   `#seed=1&keys=${'z'.repeat(1500)}${'Z'.repeat(1500)}${'%20'.repeat(1000)}&frames=5`, [keys(' ')],
   '#seed=1&frames=1006'],
  ['new figures before the first frame', '#seed=1&keys=rrr&frames=3', [keys('2')],
   '#freq=10,9,8&seed=811474043&keys=2&frames=3'],
  // Frames go on at one pace across an r that keeps the largest frequency (5, 3, 7 to 5, 4, 7).
  ['an r between frames at the same pace', '#seed=9&frames=96', [keys('  r  ')],
   '#freq=5,4,7&seed=527427443&frames=100'],
  // Of the first new figures typed in a row, the last one's state is the seed.
  ['new figures in a row after frames', '#seed=1&keys=(5)rr&frames=0', [keys('3')],
   '#seed=1030492215&keys=(5)r&frames=0'],
  ['new figures at a new pace and back at it', '#seed=4&keys=r(3)r(4)r&frames=2', [],
   '#freq=13,6,10&seed=4000656848&keys=(3)r&frames=6'],
  // frames=N goes up to 100000000; the frames beyond go into the keys.
  ['stepped past the largest frames', '#seed=1&frames=100000000', [keys(' ')],
   '#seed=1&keys=%20&frames=100000000'],
  ['new figures and frames until the link is full', `#seed=9&keys=${'%20r'.repeat(1800)}&frames=0`,
   [untilTheLinkIsFull]],
];

test('after each sequence the copied link and the shown command make the canvas', async () => {
  for (const [what, hash, steps, expected] of sequences) {
    const page = await s.open(hash);
    if (hash.includes('frames=')) await page.waitForPause();
    for (const step of steps) await step(page);
    const shown = await page.picture();
    const frame = await page.shownFrame();
    await page.page.click('#copy-link');
    await page.page.waitForFunction(() => document.getElementById('copy-state').textContent !== '');
    const link = await page.page.evaluate(() => location.href);
    if (expected) assert.equal(new URL(link).hash, expected, what);
    const written = new URLSearchParams(new URL(link).hash.slice(1)).get('keys') ?? '';
    assert.ok(written.length <= 4095, `${what}: ${written.length} characters of keys`);
    assert.equal(await page.page.$eval('#link', (e) => e.value), link, `${what}: the link shown`);
    const command = await page.page.$eval('#command', (e) => e.textContent);
    assert.deepEqual(await web.problemsOf(page), [], what);
    await page.page.close();

    const fresh = await web.openPage(s.browser, link, '');
    await fresh.waitForPause();
    assert.equal(await fresh.shownFrame(), frame, `${what}: ${link} at the same frame`);
    assert.ok(web.identical(await fresh.picture(), shown), `${what}: ${link} shows the canvas`);
    assert.equal(await fresh.page.$eval('#command', (e) => e.textContent), command, what);
    assert.deepEqual(await web.problemsOf(fresh), [], what);
    await fresh.page.close();
    web.assertLooksLike(shown, await web.commandPicture(command), `${what}: ${command}`);
  }
});

test('while the figure moves, the address waits for Copy link or a hidden page', async () => {
  const page = await s.open('#seed=1');
  await page.waitForFrames(5);
  const hash = await page.page.evaluate(() => location.hash);
  await page.waitForFrames(10);
  assert.equal(await page.page.evaluate(() => location.hash), hash, 'no rewrite every frame');
  // The command follows the frames, and hiding the page writes the address it names.
  const other = await s.browser.newPage();
  await other.bringToFront();
  await page.page.waitForFunction(() => document.hidden);
  const written = await page.page.evaluate(() => location.hash);
  const command = await page.page.$eval('#command', (e) => e.textContent);
  const frames = /&frames=(\d+)$/.exec(written);
  assert.ok(frames, written);
  assert.ok(command.endsWith(`--frames ${frames[1]} orbitrel.png`), `${command} names ${written}`);
  await other.close();
  assert.deepEqual(await web.problemsOf(page), []);
});

// 372 far groups and 2zz: the longest keys a link holds, 37,200,000,000 frames to add up.
const FAR = `#seed=1&keys=${'(100000000)'.repeat(372)}2zz`;
const FAR_PROGRESS = /^Computing the link's frames: ([\d,]+) of 37,200,000,000\./;

// The note's texts from now on, as the page writes them.
function watchNotes(page) {
  return page.page.evaluate(() => {
    window.__notes = [];
    new MutationObserver(() => window.__notes.push(document.getElementById('note').textContent))
      .observe(document.getElementById('note'),
               { childList: true, characterData: true, subtree: true });
  });
}

// Until the note has said how far the frames are twice, the second time further on.
async function progressMovesOn(page) {
  const done = async () => {
    await page.page.waitForFunction((pattern) => new RegExp(pattern).test(
      document.getElementById('note').textContent), {}, FAR_PROGRESS.source);
    return Number(FAR_PROGRESS.exec(await page.note())[1].replace(/,/g, ''));
  };
  const first = await done();
  await page.page.waitForFunction((pattern, was) => {
    const match = new RegExp(pattern).exec(document.getElementById('note').textContent);
    return match && Number(match[1].replace(/,/g, '')) > was;
  }, {}, FAR_PROGRESS.source, first);
  return first;
}

test('a link of far frames says how far they are, and a new address ends them at once',
     async () => {
  const page = await s.open(FAR);
  await progressMovesOn(page);
  // In the place of "Loading" too, and nothing drawn meanwhile.
  assert.match(await page.page.$eval('#state', (e) => e.textContent), FAR_PROGRESS);
  assert.equal(await page.frames(), 0);

  await watchNotes(page);
  await page.page.evaluate(() => { location.hash = '#seed=5&keys=2&frames=7'; });
  await page.waitForPause();
  assert.equal(await page.shownFrame(), 7);
  assert.equal(await page.page.$eval('#command', (e) => e.textContent),
               'orbitrel-export --seed 5 --keys 2 --frames 7 orbitrel.png');
  const shown = await page.pixels();
  web.assertLooksLike(shown, await web.nativeExport({ seed: 5, keys: '2', frames: 7 }),
                      'the address after the far one');
  const notes = await page.page.evaluate(() => window.__notes);
  assert.deepEqual(notes.filter((t) => FAR_PROGRESS.test(t)), [],
                   'the far frames ended with the edit');

  // With a figure on the canvas, the far link leaves it and its words there while it counts.
  const link = await page.page.$eval('#link', (e) => e.value);
  const frames = await page.frames();
  await page.page.evaluate((hash) => { location.hash = hash; }, FAR);
  await progressMovesOn(page);
  assert.match(await page.note(), /the picture and the words below are the figure before/);
  assert.equal(await page.page.$eval('#link', (e) => e.value), link);
  assert.match(await page.page.$eval('#command', (e) => e.textContent),
               /--seed 5 --keys 2 --frames 7 /);
  assert.equal(await page.frames(), frames, 'nothing drawn while it counts');
  assert.ok(web.identical(await page.pixels(), shown), 'the figure before stays on the canvas');
  // Copy link meanwhile copies the address being counted and leaves it in the bar: the figure
  // before, which the worker answers with, is an older address's.
  const far = await page.page.evaluate(() => location.hash);
  await page.page.click('#copy-link');
  await page.page.waitForFunction(() => document.getElementById('copy-state').textContent !== '');
  assert.equal(await page.page.evaluate(() => location.hash), far);
  // Start again ends it too: the link's own figure, the seed alone.
  await page.page.click('#start-again');
  await page.page.waitForFunction(() => location.hash === '#seed=1');
  await page.waitForFrames(frames + 2);
  assert.doesNotMatch(await page.note(), FAR_PROGRESS);
  assert.deepEqual(await web.problemsOf(page), []);
});
