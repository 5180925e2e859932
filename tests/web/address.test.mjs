// SPDX-License-Identifier: MIT
// The page's address: the words of orbitrel-export make the tool's picture, r and hash edits
// keep the address true, bad parts get a note, and nothing in an address runs as markup or as a
// command.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const s = web.session({ before, after });

// The address's parts as the page now has them.
async function words(page) {
  return page.page.evaluate(() => {
    const out = {};
    for (const part of location.hash.slice(1).split('&')) {
      const equals = part.indexOf('=');
      if (equals > 0) out[part.slice(0, equals)] = decodeURIComponent(part.slice(equals + 1));
    }
    return out;
  });
}

async function shownFrequencies(page) {
  const text = await page.page.$eval('#figure', (element) => element.textContent);
  const match = /Frequencies (\d+), (\d+), (\d+)/.exec(text);
  assert.ok(match, `the frequencies are shown: ${text}`);
  return match.slice(1).join(',');
}

const toolTakesFreq = (() => {
  try {
    return /--freq/.test(execFileSync(process.env.ORBITREL_NATIVE_EXPORT, ['--help']).toString());
  } catch {
    return false;
  }
})();

// The page's picture against the tool's for the words given, and against any other words that
// name the same figure.
async function assertMakesToolPicture(page, what, ...alternatives) {
  const picture = await page.picture();
  const own = await words(page);
  const all = [own, ...alternatives].filter((w) => toolTakesFreq || w.freq === undefined);
  assert.ok(all.length > 0);
  for (const w of all)
    web.assertLooksLike(picture, await web.nativeExport(w), `${what} as ${JSON.stringify(w)}`);
}

test('three links make what orbitrel-export makes with the same words', async () => {
  // seed with keys=r: the frequencies drawn from seed 7.
  const drawn = await web.openPaused(s, 30, '&seed=7&keys=r');
  assert.equal(await drawn.frames(), 31);
  await assertMakesToolPicture(drawn, 'seed=7&keys=r&frames=30');
  const freq = await shownFrequencies(drawn);
  assert.notEqual(freq, '5,3,7', 'r drew new frequencies, and the page shows them');
  // freq: those frequencies given outright are the same figure.
  const given = await web.openPaused(s, 30, `&freq=${freq}`);
  assert.equal(await shownFrequencies(given), freq);
  await assertMakesToolPicture(given, `freq=${freq}`, { seed: 7, keys: 'r', frames: 30 });
  // keys=2zz&frames=40: from above, zoomed in twice; the page chose a seed and wrote it in.
  const zoomed = await s.open('#keys=2zz&frames=40');
  await zoomed.waitForPause();
  assert.equal(await zoomed.frames(), 41);
  assert.match((await words(zoomed)).seed, /^\d+$/);
  await assertMakesToolPicture(zoomed, 'keys=2zz&frames=40');
  // Spaces typed first draw and count frames, as the tool's do; a does not stop the 3 frames.
  const typed = await s.open('#seed=3&keys=%20a%20&frames=3');
  await typed.waitForPause();
  assert.equal(await typed.frames(), 2 + 3 + 1);
  await assertMakesToolPicture(typed, 'keys=" a "&frames=3');
  for (const page of [drawn, given, zoomed, typed]) assert.deepEqual(await web.problemsOf(page), []);
});

test('after r the address holds the new figure, and a fresh page on it shows the same', async () => {
  const page = await web.openPaused(s, 5, '&seed=11&keys=z');
  const before = await page.page.evaluate(() => location.hash);
  await page.press('r');
  await page.page.waitForFunction((old) => location.hash !== old, {}, before);
  const now = await words(page);
  const freq = await shownFrequencies(page);
  assert.equal(now.freq, freq, 'the address and the page show the same frequencies');
  assert.equal(now.frames, '5');
  assert.equal(now.keys, 'z', 'the view stays in the address');
  assert.equal(await page.page.$eval('#link', (e) => e.value), await page.page.evaluate(() => location.href));
  const command = await page.page.$eval('#command', (element) => element.textContent);
  assert.equal(command, `orbitrel-export --freq ${freq} --seed ${now.seed} --keys z --frames 5 orbitrel.png`);
  // The fresh page draws the new figure from its start, as the tool with those words, which is
  // also what seed 11 gives after 2 and r.
  const fresh = await s.open(`#freq=${now.freq}&seed=${now.seed}&keys=z&frames=5`);
  await fresh.waitForPause();
  await assertMakesToolPicture(fresh, 'after r', { seed: 11, keys: 'zr', frames: 5 });
  // The seed is the generator's state: the next r draws in both what it draws here.
  await page.press('r');
  await fresh.press('r');
  assert.equal(await shownFrequencies(fresh), await shownFrequencies(page));
  assert.deepEqual(await web.problemsOf(page), []);
  assert.deepEqual(await web.problemsOf(fresh), []);
});

test('an edited hash applies without a reload, and Copy link copies the address', async () => {
  const page = await web.openPaused(s, 10, '&seed=5');
  const frames = await page.frames();
  await page.page.evaluate(() => {
    window.__sameDocument = true;
    location.hash = '#seed=5&keys=2&frames=3';
  });
  await page.page.waitForFunction(() => /^Paused at frames=3/.test(document.getElementById('note').textContent));
  assert.ok(await page.page.evaluate(() => window.__sameDocument), 'no reload');
  assert.equal(await page.frames(), frames + 4);
  await assertMakesToolPicture(page, 'the edited hash');

  await s.browser.defaultBrowserContext().overridePermissions(s.url, ['clipboard-read', 'clipboard-write']);
  await page.page.click('#copy-link');
  await page.page.waitForFunction(() => document.getElementById('copy-state').textContent !== '');
  const copied = await page.page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, await page.page.evaluate(() => location.href));
  const other = await web.openPage(s.browser, copied, '');
  await other.waitForPause();
  const b = await other.picture();
  // The new tab hid the first page; the click scrolled the button into view there.
  await page.page.bringToFront();
  await page.page.evaluate(() => window.scrollTo(0, 0));
  const a = await page.picture();
  assert.ok(web.identical(a, b), 'the copied link shows the same picture');
  assert.deepEqual(await web.problemsOf(page), []);
});

// Each bad part, the note it gets, and the page going on with that part's default.
const badParts = [
  ['frames=-1', /frames wants a whole number from 0 to 100000000, not '-1'.*no pause/],
  ['frames=abc', /frames wants a whole number from 0 to 100000000, not 'abc'/],
  ['frames=60.5', /frames wants a whole number from 0 to 100000000, not '60\.5'/],
  ['frames=4294967356', /frames wants a whole number from 0 to 100000000, not '4294967356'/],
  ['freq=1,1', /freq wants three whole numbers from 1 to 99 separated by commas, such as 5,3,7, not '1,1'.*5, 3, 7/],
  ['freq=0,3,7', /freq wants three whole numbers from 1 to 99 .*not '0,3,7'/],
  ['freq=5,3,100', /freq wants three whole numbers from 1 to 99 .*not '5,3,100'/],
  ['seed=4294967296', /seed wants a whole number from 0 to 4294967295, not '4294967296'.*fresh seed/],
  ['keys=q', /keys: 'q' would quit the viewer; it is refused.*no keys/],
  ['keys=x', /keys: unknown key 'x' \(known: space 2 3 z Z a r\)/],
  ['colour=red', /'colour' is unknown: the address takes freq, seed, keys and frames/],
  ['frames', /'frames' has no readable value/],
];

test('each bad part gets a note naming it and what is accepted, and the figure runs on', async () => {
  for (const [part, note] of badParts) {
    const page = await s.open(`#${part}`);
    // Running: no frames part to pause at (4294967356 is no 60 in disguise).
    await page.waitForFrames(part.startsWith('frames=4') ? 70 : 3);
    const notes = await page.page.$eval('#address-notes', (element) => element.textContent);
    assert.match(notes, note, part);
    // In the tool's own words: what orbitrel-export says to the same option.
    const [word, value] = part.split('=');
    if (value !== undefined && word !== 'colour') {
      const tool = spawnSync(process.env.ORBITREL_NATIVE_EXPORT, [`--${word}`, value, 'x.png'],
                             { encoding: 'utf8', cwd: os.tmpdir() });
      assert.equal(tool.status, 2, `${part}: the tool refuses it too`);
      const said = tool.stderr.trim().replace(/^orbitrel-export: --/, '');
      assert.ok(notes.includes(`Address part ${said}`), `${part}: "${said}" in "${notes}"`);
    }
    assert.equal(await page.note(), '', `${part}: not paused`);
    if (part.startsWith('freq')) assert.equal(await shownFrequencies(page), '5,3,7');
    const picture = await page.picture();
    let ribbon = 0;
    for (let i = 0; i < picture.data.length; i += 4)
      if (picture.data[i] > 200 && picture.data[i + 1] < 60 && picture.data[i + 2] < 60) ribbon++;
    assert.ok(ribbon > 100, `${part}: the ribbon's red outline is drawn (${ribbon} pixels)`);
    assert.deepEqual(await web.problemsOf(page), [], part);
    await page.page.close();
  }
});

test('frames=0 shows the start-up figure, paused', async () => {
  const page = await web.openPaused(s, 0, '&seed=1');
  assert.equal(await page.frames(), 1);
  await assertMakesToolPicture(page, 'frames=0');
  await page.pageTimePasses(200);
  assert.equal(await page.frames(), 1);
  assert.deepEqual(await web.problemsOf(page), []);
});

test('an address is shown as text, never run as markup', async () => {
  let dialogs = 0;
  const markup = '<img src=x onerror=alert(1)>';
  const page = await s.open(`#keys=${encodeURIComponent(markup)}`, {
    before: (p) => p.on('dialog', async (dialog) => {
      dialogs++;
      await dialog.dismiss();
    }),
  });
  await page.waitForFrames(3);
  const shown = await page.page.evaluate(() => ({
    command: document.getElementById('command').textContent,
    images: document.querySelectorAll('#address img, #note img').length,
  }));
  assert.ok(shown.command.includes(markup), shown.command);
  assert.equal(shown.images, 0);
  assert.equal(dialogs, 0);
  assert.deepEqual(await web.problemsOf(page), [], 'no request for x either');
});

test('the command line shown, pasted into a shell, passes the keys as they are and runs nothing else',
     async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orbitrel-shell-'));
  try {
    const marker = path.join(work, 'ran');
    const keys = `$(touch ${marker})\`touch ${marker}\`'"\\ ;touch ${marker}\n' ${'\t'}\x01end`;
    const page = await s.open(`#seed=9&keys=${encodeURIComponent(keys)}&frames=2`);
    await page.waitForPause();
    const command = await page.page.$eval('#command', (element) => element.textContent);
    // A stand-in for the tool that writes the arguments it got, each ended by a NUL.
    const bin = path.join(work, 'bin');
    fs.mkdirSync(bin);
    fs.writeFileSync(path.join(bin, 'orbitrel-export'),
                     `#!/bin/sh\nfor a in "$@"; do printf '%s\\0' "$a"; done >"${work}/args"\n`,
                     { mode: 0o755 });
    for (const shell of ['sh', 'bash']) {
      fs.rmSync(path.join(work, 'args'), { force: true });
      const run = spawnSync(shell, ['-c', command], {
        cwd: work, env: { ...process.env, PATH: `${bin}:${process.env.PATH}` }, encoding: 'utf8',
      });
      assert.equal(run.status, 0, `${shell}: ${run.stderr}`);
      assert.ok(!fs.existsSync(marker), `${shell} ran a command from the address`);
      const args = fs.readFileSync(path.join(work, 'args'), 'utf8').split('\0').slice(0, -1);
      assert.deepEqual(args, ['--seed', '9', '--keys', keys, '--frames', '2', 'orbitrel.png'], shell);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
