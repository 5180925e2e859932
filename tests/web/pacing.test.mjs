// SPDX-License-Identifier: MIT
// The frame loop's pace in the page: at most one frame every 20 ms, and close to that rate.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const s = web.session({ before, after });

test('frames start at least 20 ms apart, with a median under 25 ms', async () => {
  const page = await s.open();
  await page.waitForFrames(5);
  await web.sleep(2000);
  assert.ok(await page.page.evaluate(() => crossOriginIsolated), 'the clock has 5 us resolution');
  // From the fifth frame on, past the page's start-up.
  const starts = (await page.clearTimes()).slice(4);
  assert.ok(starts.length >= 50, `${starts.length} frames in 2 s`);
  const gaps = starts.slice(1).map((t, i) => t - starts[i]).sort((a, b) => a - b);
  // The loop reads the clock just before it draws and the frame's clear follows within
  // microseconds; 0.01 ms covers that and the clock's 5 us steps.
  assert.ok(gaps[0] >= 20 - 0.01, `shortest gap ${gaps[0]} ms`);
  const median = gaps[gaps.length >> 1];
  assert.ok(median < 25, `median gap ${median} ms`);
  assert.deepEqual(await web.problemsOf(page), []);
});
