// SPDX-License-Identifier: MIT
// Lighthouse's mobile run on the page (its default: a phone's screen, a slowed CPU and network),
// served as the tests serve it, in Debian's Chromium; adds the scores to the benchmark's JSON.
//   ORBITREL_WEB_DIR=PAGE ORBITREL_NODE_MODULES=DIR ORBITREL_LIGHTHOUSE=DIR \
//     node bench/web_lighthouse.mjs OUT.json
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as web from '../tests/web/support.mjs';

const output = process.argv[2];
const cli = path.join(process.env.ORBITREL_LIGHTHOUSE, 'node_modules', 'lighthouse', 'cli',
                      'index.js');
const version = JSON.parse(fs.readFileSync(
  path.join(process.env.ORBITREL_LIGHTHOUSE, 'node_modules', 'lighthouse', 'package.json'))).version;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orbitrel-lighthouse-'));
const server = await web.startServer();
try {
  const report = path.join(work, 'report.json');
  const flags = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                 '--disable-background-networking', '--disable-component-update', '--no-first-run'];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  // Run beside the server, which answers from this process.
  await new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [
      cli, server.url, '--quiet', '--output=json', `--output-path=${report}`,
      '--only-categories=performance,accessibility,best-practices',
      `--chrome-flags=${flags.join(' ')}`,
    ], { env: { ...process.env, CHROME_PATH: process.env.ORBITREL_CHROMIUM },
         stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (chunk) => (errors += chunk));
    child.on('error', reject);
    child.on('exit', (code) =>
      code === 0 ? resolve() : reject(new Error(`lighthouse exited with ${code}: ${errors}`)));
  });
  const result = JSON.parse(fs.readFileSync(report, 'utf8'));
  const score = (name) => Math.round(100 * result.categories[name].score);
  const metric = (name) => result.audits[name].numericValue;
  const lighthouse = {
    version, load: os.loadavg()[0],
    performance: score('performance'), accessibility: score('accessibility'),
    bestPractices: score('best-practices'),
    firstContentfulPaint: metric('first-contentful-paint'),
    largestContentfulPaint: metric('largest-contentful-paint'),
    totalBlockingTime: metric('total-blocking-time'),
  };
  const json = JSON.parse(fs.readFileSync(output, 'utf8'));
  json.lighthouse = lighthouse;
  fs.writeFileSync(output, JSON.stringify(json, null, 2) + '\n');
  console.log(`web bench: Lighthouse ${version}: performance ${lighthouse.performance}, ` +
              `accessibility ${lighthouse.accessibility}, best practices ${lighthouse.bestPractices}`);
} finally {
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
