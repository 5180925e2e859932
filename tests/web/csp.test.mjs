// SPDX-License-Identifier: MIT
// Under the Content-Security-Policy careful hosts send, the page is styled and draws, in its
// worker and on its own thread alike, with no refusal; under one that refuses WebAssembly, the
// page names the policy as the cause.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import * as web from './support.mjs';

const STRICT = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
const NO_WASM = "default-src 'self'; script-src 'self'";
const FRAMES = 20;

const servers = {};
let browser;
before(async () => {
  for (const [name, policy] of Object.entries({ strict: STRICT, noWasm: NO_WASM }))
    servers[name] = await web.startServer({ headers: { 'Content-Security-Policy': policy } });
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
  for (const server of Object.values(servers)) server.close();
});

// Every refusal the policy makes on the page, as the browser reports it to the page. The watch
// of the other tests stays out: its worker is a blob, which this policy refuses.
async function open(server, arrange) {
  return web.openPage(browser.browser, server.url, `#seed=1&frames=${FRAMES}`, {
    watch: false,
    before: async (page) => {
      await page.evaluateOnNewDocument(() => {
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (event) => {
          window.__violations.push(`${event.effectiveDirective} ${event.blockedURI}`);
        });
      });
      if (arrange) await arrange(page);
    },
  });
}

function looks(page) {
  return page.page.evaluate(() => {
    const button = getComputedStyle(document.querySelector('#controls button'));
    return {
      violations: window.__violations,
      state: getComputedStyle(document.getElementById('state')).display,
      canvas: getComputedStyle(document.getElementById('canvas')).visibility,
      buttonHeight: button.minHeight,
      font: getComputedStyle(document.body).fontFamily,
    };
  });
}

const ways = {
  'in its worker': null,
  'on its own thread': (page) => page.evaluateOnNewDocument(() => {
    delete HTMLCanvasElement.prototype.transferControlToOffscreen;
  }),
};

for (const [way, arrange] of Object.entries(ways)) {
  test(`under a strict policy the page is styled and draws ${way}, with no refusal`, async () => {
    const page = await open(servers.strict, arrange);
    await page.waitForPause();
    assert.equal(await page.shownFrame(), FRAMES);
    assert.deepEqual(await looks(page), {
      violations: [], state: 'none', canvas: 'visible', buttonHeight: '44px', font: 'sans-serif',
    });
    web.assertLooksLike(await page.picture(), await web.nativeFrame(FRAMES),
                        `strict policy, ${way}`);
    assert.deepEqual(await web.problemsOf(page), []);
    await page.page.close();
  });
}

test('a policy that refuses WebAssembly is named as the cause', async () => {
  const page = await open(servers.noWasm);
  await page.page.waitForFunction(() => document.getElementById('stage').className === 'refused');
  const state = await page.page.$eval('#state', (element) => element.textContent);
  assert.ok(state.startsWith("The site's Content-Security-Policy does not let this page run its " +
                             "WebAssembly. The page needs script-src 'self' 'wasm-unsafe-eval'"),
            state);
  assert.doesNotMatch(state, /could not be loaded/);
  await page.page.close();
});
