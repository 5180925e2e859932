// SPDX-License-Identifier: MIT
// The page's address: the words of orbitrel-export make the tool's picture, r and hash edits
// keep the address true, bad parts get a note, and nothing in an address runs as markup or as a
// command.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { createRequire } from 'node:module';
import * as web from './support.mjs';

const address = createRequire(import.meta.url)('../../web/address.js');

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

// The page's picture against the tool's for the words given, and against any other words that
// name the same figure.
async function assertMakesToolPicture(page, what, ...alternatives) {
  const picture = await page.picture();
  const own = await words(page);
  for (const w of [own, ...alternatives])
    web.assertLooksLike(picture, await web.nativeExport(w), `${what} as ${JSON.stringify(w)}`);
}

test('three links make what orbitrel-export makes with the same words', async () => {
  // seed with keys=r: the frequencies drawn from seed 7.
  const drawn = await web.openPaused(s, 30, '&seed=7&keys=r');
  assert.equal(await drawn.shownFrame(), 30);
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
  assert.equal(await zoomed.shownFrame(), 40);
  assert.match((await words(zoomed)).seed, /^\d+$/);
  await assertMakesToolPicture(zoomed, 'keys=2zz&frames=40');
  // Spaces typed first draw and count frames, as the tool's do; a does not stop the 3 frames.
  const typed = await s.open('#seed=3&keys=%20a%20&frames=3');
  await typed.waitForPause();
  assert.equal(await typed.shownFrame(), 2 + 3);
  await assertMakesToolPicture(typed, 'keys=" a "&frames=3');
  for (const page of [drawn, given, zoomed, typed]) assert.deepEqual(await web.problemsOf(page), []);
});

test('after r the address holds the frames before it, and a fresh page on it shows the same',
     async () => {
  const page = await web.openPaused(s, 5, '&seed=11&keys=z');
  const before = await page.page.evaluate(() => location.hash);
  await page.press('r');
  await page.page.waitForFunction((old) => location.hash !== old, {}, before);
  // Five frames at the old frequencies' step, then the new ones at the same time.
  assert.deepEqual(await words(page), { seed: '11', keys: 'z(5)r', frames: '0' });
  const freq = await shownFrequencies(page);
  assert.notEqual(freq, '5,3,7');
  assert.equal(await page.page.$eval('#link', (e) => e.value), await page.page.evaluate(() => location.href));
  const command = await page.page.$eval('#command', (element) => element.textContent);
  assert.equal(command, "orbitrel-export --seed 11 --keys 'z(5)r' --frames 0 orbitrel.png");
  // Taken before the fresh page's tab hides this one.
  const shown = await page.picture();
  const fresh = await s.open('#seed=11&keys=z(5)r&frames=0');
  await fresh.waitForPause();
  assert.equal(await shownFrequencies(fresh), freq);
  assert.ok(web.identical(await fresh.picture(), shown), 'the fresh page after r');
  await assertMakesToolPicture(fresh, 'after r', { seed: 11, keys: 'z(4) r', frames: 0 });
  // The generator goes on alike: the next r draws in both what it draws here.
  // The viewer answers from its worker: each page's link, which r lengthens, says when (polled,
  // since a hidden page has no animation frames).
  for (const p of [page, fresh]) {
    const link = await p.page.$eval('#link', (e) => e.value);
    await p.press('r');
    await p.page.waitForFunction((old) => document.getElementById('link').value !== old,
                                 { polling: 20 }, link);
  }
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
  await page.waitForFrame(3);
  assert.ok(await page.page.evaluate(() => window.__sameDocument), 'no reload');
  assert.equal(await page.frames(), frames + 1);
  await assertMakesToolPicture(page, 'the edited hash');

  // Firefox's driver cannot grant the test a reading of the clipboard: there the page's word
  // that it copied, and the address, stand for what was copied.
  if (!web.FIREFOX)
    await s.browser.defaultBrowserContext().overridePermissions(s.url, ['clipboard-read', 'clipboard-write']);
  await page.page.click('#copy-link');
  await page.page.waitForFunction(() => document.getElementById('copy-state').textContent !== '');
  assert.equal(await page.page.$eval('#copy-state', (e) => e.textContent), 'Copied.');
  const copied = await page.page.evaluate(
    (firefox) => (firefox ? location.href : navigator.clipboard.readText()), Boolean(web.FIREFOX));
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
  ['keys=x', /keys: unknown key 'x' \(known: space 2 3 z Z a r, and \(N\) for N frames\)/],
  ['keys=%C3%A9', /keys: unknown key U\+00E9 \(known/],
  ['keys=2(12', /keys: a count of frames is \(N\), N a whole number from 0 to 100000000, not '\(12'/],
  ['keys=(100000001)', /keys: a count of frames is \(N\).* not '\(100000001\)'/],
  ['keys=2q', /keys: 'q' would quit the viewer/],
  ['frames=99999999999', /frames wants a whole number from 0 to 100000000, not '99999999999'/],
  ['freq=0,0,0', /freq wants three whole numbers/],
  ['freq=1%0A2%5C', /freq wants three whole numbers .* not '1\\n2\\\\'/],
  [`freq=${'7'.repeat(100000)}`, new RegExp(`not '${'7'.repeat(40)}\u2026'; the page uses`)],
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
    const [word, encoded] = part.split('=');
    const value = encoded === undefined ? undefined : decodeURIComponent(encoded);
    // The command holds only what the page uses.
    const command = await page.page.$eval('#command', (element) => element.textContent);
    const refused = word === 'keys' || word === 'freq' ? `--${word}` : `--${word} ${value}`;
    assert.ok(!command.includes(refused), `${part}: ${command}`);
    assert.ok(notes.length < 300, `${part}: the note is ${notes.length} characters`);
    if (value !== undefined && word !== 'colour' && value.length <= 40) {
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

test('empty parts get their notes, and the command holds none of them', async () => {
  const page = await s.open('#&&freq&seed=&keys=&frames=');
  await page.waitForFrames(3);
  const notes = await page.page.$eval('#address-notes', (element) => element.textContent);
  assert.match(notes, /'freq' has no readable value/);
  assert.match(notes, /seed wants a whole number from 0 to 4294967295, not ''/);
  assert.match(notes, /frames wants a whole number from 0 to 100000000, not ''/);
  const command = await page.page.$eval('#command', (element) => element.textContent);
  assert.match(command, /^orbitrel-export --seed \d+ --frames \d+ orbitrel\.png$/);
  assert.deepEqual(await web.problemsOf(page), []);
});

test('frames=0 shows the start-up figure, paused', async () => {
  const page = await web.openPaused(s, 0, '&seed=1');
  assert.equal(await page.shownFrame(), 0);
  await assertMakesToolPicture(page, 'frames=0');
  await page.pageTimePasses(200);
  assert.equal(await page.frames(), 1);
  assert.deepEqual(await web.problemsOf(page), []);
});

test('an address is shown as text, never run as markup', async () => {
  let dialogs = 0;
  const markup = '<img src=x onerror=alert(1)>';
  const page = await s.open(`#freq=${encodeURIComponent(markup)}`, {
    before: (p) => p.on('dialog', async (dialog) => {
      dialogs++;
      await dialog.dismiss();
    }),
  });
  await page.waitForFrames(3);
  const shown = await page.page.evaluate(() => ({
    notes: document.getElementById('address-notes').textContent,
    images: document.querySelectorAll('#address img, #note img').length,
  }));
  assert.ok(shown.notes.includes('<img'), shown.notes);
  assert.equal(shown.images, 0);
  assert.equal(dialogs, 0);
  assert.deepEqual(await web.problemsOf(page), [], 'no request for x either');
});

// The page's quoting, on words that the address cannot bring to the command (which takes only
// the keys the page uses) but that the quoting must still carry whole.
test('a quoted word, pasted into a shell, passes as it is, runs nothing and shows no control',
     async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orbitrel-shell-'));
  try {
    const marker = path.join(work, 'ran');
    const nasty = `$(touch ${marker})\`touch ${marker}\`'"\\ ;touch ${marker}\n' ${'\t'}\x01end` +
                  '\x7f\u0085\u009b31m\u202eevil\u2066\u200f\ufeff\u{1F600}é';
    const words = [nasty, ' 2', 'a b', '(60)r', '+', 'x*', '~', '-', "'", ''];
    const line = words.map(address.quote).join(' ');
    // Nothing a terminal would act on or reorder reaches it as itself.
    assert.doesNotMatch(line, /[\x00-\x09\x0b-\x1f\x7f-\x9f\u061c\u200b-\u200f\u2028-\u202e\u2060-\u2069\ufeff]/u);
    // A stand-in for the tool that writes the arguments it got, each ended by a NUL.
    const bin = path.join(work, 'bin');
    fs.mkdirSync(bin);
    fs.writeFileSync(path.join(bin, 'orbitrel-export'),
                     `#!/bin/sh\nfor a in "$@"; do printf '%s\\0' "$a"; done >"${work}/args"\n`,
                     { mode: 0o755 });
    for (const shell of ['sh', 'bash']) {
      fs.rmSync(path.join(work, 'args'), { force: true });
      const run = spawnSync(shell, ['-c', `orbitrel-export ${line}`], {
        cwd: work, env: { ...process.env, PATH: `${bin}:${process.env.PATH}` }, encoding: 'utf8',
      });
      assert.equal(run.status, 0, `${shell}: ${run.stderr}`);
      assert.ok(!fs.existsSync(marker), `${shell} ran a command from the address`);
      const args = fs.readFileSync(path.join(work, 'args'), 'utf8').split('\0').slice(0, -1);
      assert.deepEqual(args, words, shell);
    }
    // Plain words stay plain; any other is quoted.
    for (const word of ['5,3,7', '100000000', 'orbitrel.png', 'a=b:c/d_e.f+g-h'])
      assert.equal(address.quote(word), word);
    for (const word of [' 2', 'a b', '(1)', 'x*', '~', '#', '$x', 'é'])
      assert.notEqual(address.quote(word), word, word);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// The words at their bounds and in their spellings, as the address reads them.
test('the address reads the bounds, + as a space and the last of a word', () => {
  const cases = [
    ['#seed=4294967295', { seed: 4294967295 }],
    ['#seed=0', { seed: 0 }],
    ['#frames=100000000', { frames: 100000000 }],
    ['#frames=0', { frames: 0 }],
    ['#freq=1,99,7', { freq: [1, 99, 7] }],
    ['#keys=+2+', { keys: ' 2 ' }],
    ['#keys=%202%20', { keys: ' 2 ' }],
    ['#keys=(100000000)(0)', { keys: '(100000000)(0)' }],
    ['#keys=z&keys=r', { keys: 'zr' }],
    ['#seed=1&seed=2', { seed: 2 }],
    ['#frames=007', { frames: 7 }],
  ];
  for (const [hash, values] of cases) {
    const parsed = address.parse(hash);
    assert.deepEqual([parsed.values, parsed.notes], [values, []], hash);
  }
  for (const hash of ['#seed=4294967296', '#frames=100000001', '#freq=1,100,7', '#freq=0,3,7',
                      '#keys=(100000001)', '#keys=()'])
    assert.equal(address.parse(hash).notes.length, 1, hash);
  // Written back, every part encoded: a value never spills into the next part.
  const written = address.format({ freq: '&seed=5', seed: '1', keys: ' (2)r&frames=9' });
  assert.equal(written, '#freq=%26seed%3D5&seed=1&keys=%20(2)r%26frames%3D9');
  assert.deepEqual(address.parse(written).words,
                   { freq: '&seed=5', seed: '1', keys: ' (2)r&frames=9' });
});
