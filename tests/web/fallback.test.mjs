// SPDX-License-Identifier: MIT
// Where the page cannot hand its canvas to a worker, or the worker gets no WebGL from it, the
// same viewer draws on the page's own thread: the same picture, keys, link and command.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const s = web.session({ before, after });
const LINK = '#seed=1&frames=60';

const ways = {
  'a canvas that cannot be handed over': (page) => page.evaluateOnNewDocument(() => {
    delete HTMLCanvasElement.prototype.transferControlToOffscreen;
  }),
  'a worker without WebGL': (page) => page.evaluateOnNewDocument(() => {
    window.__orbitrelWorkerSetup =
      'OffscreenCanvas.prototype.getContext = function () { return null; };';
  }),
};

// Whether the page's canvas has a WebGL context of the page's own (a canvas handed over to a
// worker refuses one).
function drawsOnPage(page) {
  return page.page.evaluate(() => {
    try {
      return !!document.getElementById('canvas').getContext('webgl');
    } catch {
      return false;
    }
  });
}

// The frame as Save writes it, decoded.
async function saved(page) {
  const data = await page.page.evaluate(() => new Promise((resolve) => {
    window.Module.viewerSave((blob) => {
      const reader = new FileReader();
      reader.onload = () => resolve({ type: blob.type, url: reader.result });
      reader.readAsDataURL(blob);
    });
  }));
  assert.equal(data.type, 'image/png');
  return web.decodePng(Buffer.from(data.url.replace(/^data:[^,]*,/, ''), 'base64'));
}

let workerPicture = null;
async function pictureInWorker() {
  if (!workerPicture) {
    const page = await web.openPage(s.browser, s.url, LINK);
    await page.waitForPause();
    assert.equal(await drawsOnPage(page), false, 'the usual page draws in its worker');
    workerPicture = await page.picture();
    await page.page.close();
  }
  return workerPicture;
}

for (const [way, arrange] of Object.entries(ways)) {
  test(`with ${way}, the page draws the worker's picture itself, and its keys and link work`,
       async () => {
    const page = await web.openPage(s.browser, s.url, LINK, { before: arrange });
    await page.waitForPause();
    assert.equal(await drawsOnPage(page), true, 'the viewer draws on the page');
    assert.equal(await page.shownFrame(), 60);
    assert.equal(await page.frames(), 1, 'only the frame shown is drawn');
    const picture = await page.picture();
    assert.ok(web.identical(picture, await pictureInWorker()), 'the worker path\'s picture');
    assert.ok(web.identical(await saved(page), await page.pixels()), 'Save writes the frame');

    // A key, a button and the wheel, while paused: each shows at once.
    await page.press('2');
    await page.press(' ');
    await page.waitForFrame(61);
    await page.page.click('button[data-key="z"]');
    await page.settled();
    const canvas = await page.page.$('#canvas');
    const box = await canvas.boundingBox();
    await page.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.page.mouse.wheel({ deltaY: -100 });
    await page.settled();
    const shown = await page.picture();
    web.assertLooksLike(shown, await web.commandPicture(
      await page.page.$eval('#command', (e) => e.textContent)), `${way}: the shown command`);

    // Copy link gives the address of the picture; the usual page opened on it draws it.
    await page.page.click('#copy-link');
    await page.page.waitForFunction(() => document.getElementById('copy-state').textContent !== '');
    const href = await page.page.evaluate(() => location.href);
    assert.equal(new URL(href).hash, '#seed=1&keys=2zz&frames=61', 'the top view, a frame, two zooms');
    const fresh = await web.openPage(s.browser, href, '');
    await fresh.waitForPause();
    assert.equal(await drawsOnPage(fresh), false);
    web.assertLooksLike(await fresh.picture(), shown, `${way}: the link in a worker`);
    assert.deepEqual(await web.problemsOf(fresh), []);
    await fresh.page.close();
    assert.deepEqual(await web.problemsOf(page), []);
    await page.page.close();
  });
}
