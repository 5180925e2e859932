// SPDX-License-Identifier: MIT
// Writes the picture of the page for the README: frame 60, the canvas and the key line.
//   ORBITREL_WEB_DIR=build-web ORBITREL_NODE_MODULES=DIR node tests/web/page-picture.mjs OUT.png
import * as web from './support.mjs';

const server = await web.startServer();
const chromium = await web.launchBrowser();
try {
  const page = await web.openPage(chromium.browser, server.url, '#frames=60');
  await page.waitForPause();
  const box = await page.page.evaluate(() => {
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    const keys = document.getElementById('keys').getBoundingClientRect();
    return { x: 0, y: 0, width: Math.ceil(canvas.right) + 16, height: Math.ceil(keys.bottom) + 8 };
  });
  await page.page.screenshot({ path: process.argv[2], clip: box, captureBeyondViewport: false });
} finally {
  await chromium.close();
  server.close();
}
