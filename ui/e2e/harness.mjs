// Page-test harness: serves the built front end (ui/dist) on 127.0.0.1 and
// drives Debian's Chromium through playwright-core (no browser download).
// A test file calls pageSuite() once at its top and opens each page with
// openApp(suite, …).
import { after, before } from 'node:test';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync, mkdirSync } from 'node:fs';
import { extname, join, normalize, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { capturedAnswers, installFakeHost, loadFixture } from './fakehost.mjs';

export { loadFixture };

const here = dirname(fileURLToPath(import.meta.url));
export const distDir = process.env.ZOV_UI_DIST ?? join(here, '..', 'dist');
export const artefactDir = process.env.ZOV_UI_ARTEFACTS ?? join(here, '..', 'test-results');
const chromiumPath = process.env.ZOV_CHROMIUM ?? '/usr/bin/chromium';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

/** Serves dist on a free loopback port; resolves with { url, close }. */
export async function serveDist() {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`no front-end build at ${distDir}: run "npm run build" in ui/ first`);
  }
  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    const rel = normalize(path === '/' ? '/index.html' : path).replace(/^([/\\])+/, '');
    if (rel.startsWith('..')) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(join(distDir, rel));
      res.writeHead(200, { 'content-type': TYPES[extname(rel)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-sandbox',
    ],
  });
}

/** A fresh context at the window's size with a Korean locale. */
export async function newPage(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, locale: 'ko-KR' });
  // Nothing outside this machine is ever reached.
  await context.route(/^(?!http:\/\/127\.0\.0\.1[:/]).*/, (route) => route.abort());
  const page = await context.newPage();
  // ZOV_UI_CPU_THROTTLE=N runs the page N times slower (to shake out a test
  // that reads before the page has drawn).
  const throttle = Number(process.env.ZOV_UI_CPU_THROTTLE ?? 0);
  if (throttle > 1) await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: throttle });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  return { context, page, errors };
}

/** The page clock, installed and paused: timers run only when a test advances it. */
export async function pausedClock(page) {
  // The installed clock runs until the pause, which must lie ahead of it: a
  // loaded machine may take a while between the two calls.
  await page.clock.install({ time: new Date('2026-12-19T09:00:00') });
  await page.clock.pauseAt(new Date('2026-12-19T09:01:00'));
}

// How long a wait for the page may take before the test fails: it only
// bounds a hang, it measures nothing, so it is generous for a loaded machine.
export const WAIT_MS = 20_000;
const POLL_MS = 25;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Runs an assertion until it holds, and fails with its last failure when it
 * does not hold in time: a read of what the page draws after an event, a
 * release or a clock advance, with the assertion the test means.
 */
export async function eventually(assertion) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    try {
      return await assertion();
    } catch (e) {
      if (Date.now() > deadline) throw e;
    }
    await pause(POLL_MS);
  }
}

/**
 * Polls a condition from the test's side: the page renders after an event or
 * a click on its own schedule, and its timers stand still under the paused
 * clock, so a check right after an action can read the old state.
 */
export function until(check, what) {
  return eventually(async () => {
    if (!(await check())) throw new Error(`timed out waiting for ${what}`);
  });
}

/**
 * Resolves once the page has worked through what it had already queued.
 * React draws and runs its effects in posted-message tasks, which the page
 * runs in order, so a message posted now arrives after them; a few rounds
 * cover a drawing whose effects ask for another. Before a check that
 * something did NOT happen, and before a clock advance that needs a timer an
 * effect sets up after an answer was drawn.
 */
export async function settled(page) {
  await page.evaluate(
    (rounds) =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        let left = rounds;
        channel.port1.onmessage = () => {
          left -= 1;
          if (left > 0) channel.port2.postMessage(null);
          else {
            channel.port1.close();
            resolve();
          }
        };
        channel.port2.postMessage(null);
      }),
    4,
  );
}

/**
 * One server and one browser for the test file: registers its before and
 * after hooks and returns the suite that openApp takes.
 */
export function pageSuite() {
  const suite = { server: null, browser: null };
  before(async () => {
    suite.server = await serveDist();
    suite.browser = await launchBrowser();
    mkdirSync(artefactDir, { recursive: true });
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
  });
  return suite;
}

/**
 * Opens the page with a paused clock and waits for the overview's score and
 * the other start-up answers (so the live telemetry must answer).
 * With `host` (the default) a fake host answers the saved backend answers,
 * overridden by `answers`, with `fail`, `sequences`, `byArgs`, `delays` and
 * `hold` as installFakeHost takes them; without it the page runs in preview mode.
 * `permissions` are granted to the page's origin; `initScripts` run after the
 * fake host is in place, before the page's own script. Then the sidebar item
 * `nav`, the tab `tab`, and a wait for the selector `ready`.
 * Resolves with { context, page, errors }.
 */
export async function openApp(suite, config = {}) {
  const ctx = await newPage(suite.browser);
  if (config.permissions) await ctx.context.grantPermissions(config.permissions, { origin: suite.server.url });
  await pausedClock(ctx.page);
  if (config.host !== false) {
    const answers = { ...(await capturedAnswers()), ...(config.answers ?? {}) };
    const { fail = {}, sequences = {}, byArgs = {}, delays = {}, hold = [] } = config;
    await installFakeHost(ctx.page, { answers, fail, sequences, byArgs, delays, hold });
  }
  for (const script of config.initScripts ?? []) await ctx.page.addInitScript(script);
  await ctx.page.goto(suite.server.url);
  await ctx.page.locator('[data-score-total]').waitFor();
  // The overview's answer is in the first frame; the other start-up answers
  // are drawn together a moment later, with the live chart's first sample.
  await ctx.page.locator('[data-live-count]').filter({ hasNotText: '최근 0샘플' }).waitFor();
  if (config.nav) await ctx.page.click(`[data-nav="${config.nav}"]`);
  if (config.tab) await ctx.page.click(`[data-tab="${config.tab}"]`);
  if (config.ready) await ctx.page.locator(config.ready).waitFor();
  return ctx;
}
