// SPDX-License-Identifier: MIT
// The frame loop's pace in the page: never more than one frame every 20 ms. How close it comes
// to that rate is a figure of the web benchmark (make bench), not a test.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const s = web.session({ before, after });

test('frames start at least 20 ms apart', async () => {
  const page = await s.open();
  // From the fifth frame on, past the page's start-up.
  await page.waitForFrames(5 + 100, 60000);
  assert.ok(await page.page.evaluate(() => crossOriginIsolated), 'the clock has 5 us resolution');
  const starts = (await page.clearTimes()).slice(4);
  const gaps = starts.slice(1).map((t, i) => t - starts[i]).sort((a, b) => a - b);
  // The loop reads the clock just before it draws and the frame's clear follows within
  // microseconds; 0.01 ms covers that and the clock's 5 us steps.
  assert.ok(gaps[0] >= 20 - 0.01, `shortest gap ${gaps[0]} ms`);
  assert.deepEqual(await web.problemsOf(page), []);
});
