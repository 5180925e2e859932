// SPDX-License-Identifier: MIT
// The page in Debian's Chromium on a phone's screen (390 by 844 at ratio 3, with touch): draw
// calls per frame, the frame loop's pacing, frames a second and the page's main thread's busy
// share (the DevTools protocol's TaskDuration per wall second; the viewer draws in a worker, whose
// timers' share is measured apart), with the CPU slowed as a phone's
// (Emulation.setCPUThrottlingRate 1, 4 and 6), the median of three runs taken in turn. Writes
// JSON for scripts/bench_table.py.
//   ORBITREL_WEB_DIR=PAGE ORBITREL_NODE_MODULES=DIR node bench/web_bench.mjs OUT.json [SECONDS]
import fs from 'node:fs';
import os from 'node:os';
import * as web from '../tests/web/support.mjs';

const output = process.argv[2];
const seconds = Number(process.argv[3] || 10);
const rates = [1, 4, 6];
const runs = 3;
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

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
const result = { seconds, runs, profile: 'phone', rates: [], cpus: os.cpus().length, load: [] };

async function measure(rate) {
  const page = await chromium.browser.newPage();
  await page.setViewport(PHONE);
  // The tests' watch in the viewer's worker notes each clear (a frame starts at its clear) and
  // the draws after it, and keeps them until asked, so that it adds nothing to the page's thread.
  await page.evaluateOnNewDocument(web.hookPage, false);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  await page.goto(server.url, { waitUntil: 'load' });
  // Past the start-up's first frames, then the frames of the measured stretch.
  await page.waitForFunction(async () => (await window.__orbitrel.ask('clears'))?.clears.length >= 10,
                             { timeout: 60000, polling: 200 });
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => metrics.find((m) => m.name === name).value;
    return { busy: get('TaskDuration'), at: get('Timestamp') };
  };
  const before = await metric();
  const { starts, draws, workerBusy } = await page.evaluate(async (ms) => {
    const first = await window.__orbitrel.ask('clears');
    const from = performance.timeOrigin + performance.now();
    await new Promise((resolve) => setTimeout(resolve, ms));
    const to = performance.timeOrigin + performance.now();
    const seen = await window.__orbitrel.ask('clears');
    const inside = [];
    seen.clears.forEach((t, i) => { if (t >= from && t <= to) inside.push(i); });
    // The last frame's draws may still be coming.
    return { starts: inside.map((i) => seen.clears[i] - performance.timeOrigin),
             draws: inside.slice(0, -1).map((i) => seen.draws[i]),
             workerBusy: (seen.busy - first.busy) / (seen.at - first.at) };
  }, seconds * 1000);
  const after = await metric();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  await page.close();
  return { rate, ...summary(starts), drawsPerFrame: Math.max(...draws),
           busy: (after.busy - before.busy) / (after.at - before.at), workerBusy };
}

const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

try {
  const rows = new Map(rates.map((rate) => [rate, []]));
  for (let run = 0; run < runs; run++)
    for (const rate of rates) {
      rows.get(rate).push(await measure(rate));
      result.load.push(os.loadavg()[0]);
    }
  for (const rate of rates) {
    const all = rows.get(rate);
    const row = { rate, drawsPerFrame: Math.max(...all.map((r) => r.drawsPerFrame)),
                  minGap: Math.min(...all.map((r) => r.minGap)) };
    for (const key of ['frames', 'seconds', 'fps', 'meanGap', 'medianGap', 'p99Gap', 'busy',
                       'workerBusy'])
      row[key] = median(all.map((r) => r[key]));
    row.runs = all;
    result.rates.push(row);
    console.log(`web bench: CPU ${rate}x: ${row.fps.toFixed(1)} frames a second, busy ` +
                `${row.busy.toFixed(3)} (the viewer's worker ${row.workerBusy.toFixed(3)}), median gap ${row.medianGap.toFixed(3)} ms, shortest ` +
                `${row.minGap.toFixed(3)} ms, ${row.drawsPerFrame} draws a frame`);
  }
} finally {
  await chromium.close();
  server.close();
}
fs.writeFileSync(output, JSON.stringify(result, null, 2) + '\n');
