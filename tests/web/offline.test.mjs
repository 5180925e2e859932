// SPDX-License-Identifier: MIT
// Installable and offline: the manifest names the page and its icon, and after the first visit
// the page works with the network switched off and its server gone.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as web from './support.mjs';

test('the manifest names the site, and after one visit the page works offline', async () => {
  const server = await web.startServer();
  const browser = await web.launchBrowser();
  let serving = true;
  try {
    const page = await web.openPage(browser.browser, server.url, '#seed=3&frames=20',
                                    { serviceWorker: true });
    await page.waitForPause();
    const manifest = await page.page.evaluate(async () => {
      const link = document.querySelector('link[rel=manifest]');
      const response = await fetch(link.href);
      return { type: response.headers.get('content-type'), body: await response.json() };
    });
    assert.match(manifest.type, /^application\/manifest\+json/);
    assert.equal(manifest.body.name, 'Orbitrel');
    assert.equal(manifest.body.start_url, './');
    assert.deepEqual(manifest.body.icons.map((i) => i.src), ['icon.svg']);
    await page.page.evaluate(() => navigator.serviceWorker.ready);
    const online = await page.pixels();

    server.close();
    serving = false;
    await page.page.setOfflineMode(true);
    await page.page.reload({ waitUntil: 'load' });
    await page.waitForPause();
    assert.ok(await page.page.evaluate(() => navigator.serviceWorker.controller !== null),
              'the kept site serves the page');
    assert.equal(await page.shownFrame(), 20);
    assert.ok(web.identical(await page.pixels(), online), 'the same picture offline');
    // A new figure too: the address alone, with no file the first visit did not keep.
    await page.page.evaluate(() => { location.hash = '#seed=5&keys=2&frames=7'; });
    await page.waitForFrame(7);
    web.assertLooksLike(await page.pixels(), await web.nativeExport({ seed: 5, keys: '2', frames: 7 }),
                        'offline, a new link');
    assert.deepEqual(await web.problemsOf(page), []);
  } finally {
    await browser.close();
    if (serving) server.close();
  }
});
