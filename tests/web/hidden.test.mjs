// SPDX-License-Identifier: MIT
// A hidden page draws nothing, with the browser's background throttling on as a visitor's is, and
// shown again it goes on one frame at a time, with no burst to catch up.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const s = web.session({ before, after }, { backgroundThrottling: true });

test('a hidden page draws no frame and resumes without a burst', async () => {
  const page = await s.open();
  await page.waitForFrames(10);
  const other = await s.browser.newPage();
  await other.bringToFront();
  await page.page.waitForFunction(() => document.hidden, { polling: 50 });
  // The viewer hears of it in its worker and answers with the address of its last frame.
  await page.page.waitForFunction(() => /frames=/.test(location.hash), { polling: 50 });
  const hidden = await page.frames();
  // Throttled timers still fire about once a second; this is several of them.
  await page.pageTimePasses(3000);
  assert.equal(await page.frames(), hidden, 'frames drawn while hidden');
  await page.page.bringToFront();
  await page.page.waitForFunction(() => !document.hidden, { polling: 50 });
  await page.waitForFrames(hidden + 30);
  const starts = (await page.clearTimes()).slice(hidden - 1);
  const gaps = starts.slice(1).map((t, i) => t - starts[i]);
  // The first gap spans the hidden time; from then on the usual pace, never closer.
  assert.ok(gaps[0] > 3000, `the first frame after showing follows the hidden time: ${gaps[0]} ms`);
  const after = gaps.slice(1);
  assert.ok(Math.min(...after) >= 20 - 0.01, `shortest gap after showing ${Math.min(...after)} ms`);
  await other.close();
  assert.deepEqual(await web.problemsOf(page), []);
});
