// SPDX-License-Identifier: MIT
// The site as a host publishes it. A new build reaches a returning visitor whole: a month-old
// site, served as the README serves it (python3 -m http.server: Last-Modified and no
// Cache-Control, so a browser takes its files as fresh for days), is visited; a second build is
// copied over it; the first and second reloads and a new tab run the second build's page,
// scripts and WebAssembly, none of the first's, at the root and under a subpath. A deploy half
// done is not kept for a visit offline, and each file has its .gz and .br beside it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import * as web from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.join(here, '..', '..', 'web');
const LINK = '#seed=1&frames=5';
const MONTH = 31 * 24 * 3600;

function buildOf(site) {
  const text = fs.readFileSync(path.join(site, 'service-worker.js'), 'utf8');
  return /var BUILD = '([0-9a-f]+)';/.exec(text)[1];
}

function run(program, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (chunk) => (errors += chunk));
    child.on('error', reject);
    child.on('exit', (code) =>
      code === 0 ? resolve() : reject(new Error(`${program} exited with ${code}: ${errors}`)));
  });
}

// The second build: the page's own files with a new heading and a mark in two scripts, and the
// viewer's script changed by a comment, written as the build writes a site.
async function secondBuild(work) {
  const sources = path.join(work, 'source');
  const site = path.join(work, 'second');
  fs.cpSync(source, sources, { recursive: true });
  fs.mkdirSync(site);
  const edit = (file, change) => {
    const name = path.join(sources, file);
    const before = fs.readFileSync(name, 'utf8');
    const after = change(before);
    assert.notEqual(after, before, `${file} changed`);
    fs.writeFileSync(name, after);
  };
  edit('index.html',
       (text) => text.replace('<h1>Orbitrel</h1>', '<h1>Orbitrel, second build</h1>'));
  edit('ui.js', (text) => `${text}document.documentElement.dataset.ui = 'second';\n`);
  edit('bridge.js', (text) => `${text}document.documentElement.dataset.bridge = 'second';\n`);
  const first = process.env.ORBITREL_WEB_DIR;
  fs.writeFileSync(path.join(site, 'orbitrel.js'),
                   `${fs.readFileSync(path.join(first, 'orbitrel.js'), 'utf8')}// second build\n`);
  fs.copyFileSync(path.join(first, 'orbitrel.wasm'), path.join(site, 'orbitrel.wasm'));
  await run(process.env.ORBITREL_CMAKE || 'cmake',
            [`-DSOURCE=${sources}`, `-DSITE=${site}`, '-P', path.join(source, 'site.cmake')]);
  return site;
}

// Copies a site's files into the served folder, with the given modification time.
function deploy(site, into, seconds) {
  fs.mkdirSync(into, { recursive: true });
  for (const file of fs.readdirSync(site)) {
    const target = path.join(into, file);
    fs.copyFileSync(path.join(site, file), target);
    fs.utimesSync(target, seconds, seconds);
  }
}

// python3 -m http.server on a port of its own, once it says it listens.
async function pythonServer(root) {
  const args = ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '-d', root];
  const child = spawn('python3', args, { stdio: ['ignore', 'pipe', 'ignore'] });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /port (\d+)/.exec(text);
      if (match) resolve(Number(match[1]));
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`python3 -m http.server exited with ${code}`)));
  });
  return {
    url: `http://127.0.0.1:${port}/`,
    stop: () => new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.on('exit', resolve);
      child.kill('SIGKILL');
    }),
  };
}

// What the page runs: its heading, the marks of the second build's scripts, and the builds that
// every file it and its worker asked for names.
function running(handle) {
  return handle.page.evaluate(() => {
    const urls = performance.getEntriesByType('resource').map((entry) => entry.name);
    if (window.__orbitrel.workerScript) urls.push(window.__orbitrel.workerScript);
    const builds = urls.map((url) => new URL(url).searchParams.get('v')).filter(Boolean);
    return {
      heading: document.querySelector('h1').textContent,
      ui: document.documentElement.dataset.ui || 'first',
      bridge: document.documentElement.dataset.bridge || 'first',
      builds: [...new Set(builds)].sort(),
      worker: !!window.__orbitrel.workerScript,
    };
  });
}

// Until the page shows its paused frame, and its service worker controls it.
async function settledUnderWorker(handle) {
  await handle.waitForPause();
  await handle.page.waitForFunction(() => navigator.serviceWorker.controller !== null);
}

for (const subpath of ['', 'apps/orbitrel/']) {
  const where = subpath ? ' under a subpath' : '';
  test(`a build deployed over a month-old one runs whole on the next load${where}`, async () => {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orbitrel-deploy-'));
    let server = null;
    let browser = null;
    try {
      const firstSite = process.env.ORBITREL_WEB_DIR;
      const secondSite = await secondBuild(work);
      const first = buildOf(firstSite), second = buildOf(secondSite);
      assert.notEqual(first, second);
      const root = path.join(work, 'served');
      const served = path.join(root, subpath);
      deploy(firstSite, served, Date.now() / 1000 - MONTH);
      server = await pythonServer(root);
      browser = await web.launchBrowser();
      const url = server.url + subpath;

      const firstRun = { heading: 'Orbitrel', ui: 'first', bridge: 'first', builds: [first],
                         worker: true };
      const page = await web.openPage(browser.browser, url, LINK, { serviceWorker: true });
      await settledUnderWorker(page);
      assert.deepEqual(await running(page), firstRun, 'the first visit');
      await page.page.reload({ waitUntil: 'load' });
      await settledUnderWorker(page);
      assert.deepEqual(await running(page), firstRun, 'a return before the deploy');

      deploy(secondSite, served, Date.now() / 1000);
      const secondRun = { heading: 'Orbitrel, second build', ui: 'second', bridge: 'second',
                          builds: [second], worker: true };
      for (const load of ['the first reload', 'the second reload']) {
        await page.page.reload({ waitUntil: 'load' });
        await settledUnderWorker(page);
        assert.deepEqual(await running(page), secondRun, load);
      }
      const tab = await web.openPage(browser.browser, url, LINK, { serviceWorker: true });
      await settledUnderWorker(tab);
      assert.deepEqual(await running(tab), secondRun, 'a new tab');
      // The second build's worker keeps the second build alone.
      await tab.page.waitForFunction(async (name) => {
        const names = await caches.keys();
        return names.length === 1 && names[0] === name;
      }, {}, `orbitrel-${second}`);
      assert.deepEqual(await web.problemsOf(page), []);
      assert.deepEqual(await web.problemsOf(tab), []);
    } finally {
      await browser?.close();
      await server?.stop();
      fs.rmSync(work, { recursive: true, force: true });
    }
  });
}

// Asks the page's registration for the newest worker, and waits until one has taken over or
// failed to install: the worker's state and the builds kept.
function updateWorker(handle) {
  return handle.page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    await registration.update().catch(() => {});
    const worker = registration.installing || registration.waiting;
    if (worker) {
      await new Promise((resolve) => {
        const done = () => ['activated', 'redundant'].includes(worker.state) && resolve();
        worker.addEventListener('statechange', done);
        done();
      });
    }
    return { state: worker ? worker.state : 'none', caches: (await caches.keys()).sort() };
  });
}

test('a deploy half done is not kept: the build before stays whole for a visit offline',
     async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orbitrel-deploy-'));
  let server = null;
  let browser = null;
  try {
    const firstSite = process.env.ORBITREL_WEB_DIR;
    const secondSite = await secondBuild(work);
    const first = buildOf(firstSite), second = buildOf(secondSite);
    const served = path.join(work, 'served');
    deploy(firstSite, served, Date.now() / 1000 - MONTH);
    server = await pythonServer(served);
    browser = await web.launchBrowser();
    const page = await web.openPage(browser.browser, server.url, LINK, { serviceWorker: true });
    await settledUnderWorker(page);
    // The second build's files, but for bridge.js, which is still the first's.
    deploy(secondSite, served, Date.now() / 1000);
    fs.copyFileSync(path.join(firstSite, 'bridge.js'), path.join(served, 'bridge.js'));
    assert.deepEqual(await updateWorker(page),
                     { state: 'redundant', caches: [`orbitrel-${first}`] });

    // Offline, the page is the first build's, whole.
    await server.stop();
    server = null;
    await page.page.setOfflineMode(true);
    await page.page.reload({ waitUntil: 'load' });
    await settledUnderWorker(page);
    assert.deepEqual(await running(page), { heading: 'Orbitrel', ui: 'first', bridge: 'first',
                                            builds: [first], worker: true });
    assert.notEqual(first, second);
  } finally {
    await browser?.close();
    await server?.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('beside each file of the site are its .gz and .br, of the same bytes', () => {
  const site = process.env.ORBITREL_WEB_DIR;
  const files = fs.readdirSync(site).filter((file) => !/\.(gz|br)$/.test(file));
  assert.ok(files.includes('orbitrel.wasm') && files.includes('index.html'), `${files}`);
  for (const file of files) {
    const bytes = fs.readFileSync(path.join(site, file));
    const gz = fs.readFileSync(path.join(site, `${file}.gz`));
    const br = fs.readFileSync(path.join(site, `${file}.br`));
    assert.ok(zlib.gunzipSync(gz).equals(bytes), `${file}.gz`);
    assert.ok(zlib.brotliDecompressSync(br).equals(bytes), `${file}.br`);
    assert.ok(gz.length < bytes.length && br.length < bytes.length, `${file} compressed`);
  }
});
