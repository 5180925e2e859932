// SPDX-License-Identifier: MIT
// The page in Debian's Chromium: draw calls per frame, the frame loop's pacing, and frames a
// second with the CPU slowed as a phone's (Emulation.setCPUThrottlingRate 1, 4 and 6). Writes
// JSON for scripts/bench_table.py.
//   ORBITREL_WEB_DIR=PAGE ORBITREL_NODE_MODULES=DIR node bench/web_bench.mjs OUT.json [SECONDS]
import fs from 'node:fs';
import os from 'node:os';
import * as web from '../tests/web/support.mjs';

const output = process.argv[2];
const seconds = Number(process.argv[3] || 10);
const rates = [1, 4, 6];

// Runs before the page: counts the draws of every frame, a frame being what lies between two
// clears, as the viewer clears once at the start of each.
function countDraws() {
  const state = { draws: [] };
  window.__orbitrelDraws = state;
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = proto[name];
      proto[name] = function (...args) {
        if (state.draws.length) state.draws[state.draws.length - 1]++;
        return draw.apply(this, args);
      };
    }
    const clear = proto.clear;
    proto.clear = function (mask) {
      state.draws.push(0);
      return clear.call(this, mask);
    };
  }
}

function summary(starts) {
  const gaps = starts.slice(1).map((t, i) => t - starts[i]);
  const sorted = gaps.slice().sort((a, b) => a - b);
  const mean = gaps.reduce((a, b) => a + b, 0) / gaps.length;
  return {
    frames: starts.length,
    seconds: (starts[starts.length - 1] - starts[0]) / 1000,
    fps: (1000 * gaps.length) / (starts[starts.length - 1] - starts[0]),
    meanGap: mean,
    minGap: sorted[0],
    medianGap: sorted[sorted.length >> 1],
    p99Gap: sorted[Math.min(sorted.length - 1, Math.floor(0.99 * sorted.length))],
  };
}

const server = await web.startServer();
const chromium = await web.launchBrowser();
const result = { seconds, rates: [], cpus: os.cpus().length, load: [] };
try {
  for (const rate of rates) {
    const page = await chromium.browser.newPage();
    await page.setViewport({ width: 800, height: 700, deviceScaleFactor: 1 });
    await page.evaluateOnNewDocument(countDraws);
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await page.goto(server.url, { waitUntil: 'load' });
    // Past the start-up's first frames, then the frames of the measured stretch.
    await page.waitForFunction(() => window.__orbitrelDraws.draws.length >= 10, { timeout: 60000 });
    const from = await page.evaluate(() => window.__orbitrelDraws.draws.length);
    const starts = await page.evaluate(async (ms) => {
      const times = [];
      const proto = WebGLRenderingContext.prototype;
      const clear = proto.clear;
      proto.clear = function (mask) {
        times.push(performance.now());
        return clear.call(this, mask);
      };
      await new Promise((resolve) => setTimeout(resolve, ms));
      proto.clear = clear;
      return times;
    }, seconds * 1000);
    const draws = await page.evaluate((n) => window.__orbitrelDraws.draws.slice(n, -1), from);
    const row = { rate, ...summary(starts), drawsPerFrame: Math.max(...draws) };
    result.load.push(os.loadavg()[0]);
    result.rates.push(row);
    console.log(`web bench: CPU ${rate}x: ${row.fps.toFixed(1)} frames a second, mean gap ` +
                `${row.meanGap.toFixed(3)} ms, shortest ${row.minGap.toFixed(3)} ms, ` +
                `${row.drawsPerFrame} draws a frame`);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await page.close();
  }
} finally {
  await chromium.close();
  server.close();
}
fs.writeFileSync(output, JSON.stringify(result, null, 2) + '\n');
