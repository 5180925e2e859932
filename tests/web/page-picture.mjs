// SPDX-License-Identifier: MIT
// Writes the pictures of the page for docs/web.md, in the tests' own browser: the page at frame 60
// on a phone held upright (390 by 844 CSS pixels at ratio 2) and in a laptop's window (1440 by 900).
//   ORBITREL_WEB_DIR=build-web ORBITREL_NODE_MODULES=DIR node tests/web/page-picture.mjs FOLDER
// writes FOLDER/orbitrel-web-phone.png and FOLDER/orbitrel-web-laptop.png.
import path from 'node:path';
import * as web from './support.mjs';

const screens = {
  phone: { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
  laptop: { width: 1440, height: 900, deviceScaleFactor: 1 },
};

const server = await web.startServer();
const chromium = await web.launchBrowser();
try {
  for (const [name, viewport] of Object.entries(screens)) {
    const page = await web.openPage(chromium.browser, server.url, '#seed=1&frames=60',
                                    { viewport, room: null });
    await page.waitForPause();
    await page.page.screenshot({ path: path.join(process.argv[2], `orbitrel-web-${name}.png`),
                                 captureBeyondViewport: false });
    await page.page.close();
  }
} finally {
  await chromium.close();
  server.close();
}
