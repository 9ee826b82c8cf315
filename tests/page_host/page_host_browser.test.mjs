// The page host in Debian's Chromium (the engine of the Windows window):
// the real packaged page over the real bridge loads and calls commands and
// hears events; a page of another loopback origin in the same profile can
// neither call a command nor read an answer, even knowing the launch address;
// the key leaks neither through Referer nor a redirect.
//   ZOV_PAGE_HOST_SERVE=<page_host_serve> node --test tests/page_host/page_host_browser.test.mjs
// ZOV_PAGE_HOST_EMULATOR=wine runs a Windows build of it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { launchBrowser, until, eventually, WAIT_MS } from '../../ui/e2e/harness.mjs';

const serveProgram = process.env.ZOV_PAGE_HOST_SERVE;
const emulator = process.env.ZOV_PAGE_HOST_EMULATOR;

let child;
let launchUrl;
let key;
let origin;
const calls = [];
let browser;
let context;
let sandbox;
let evil;
const evilSeen = []; // every request the other origin's server got: url and headers

before(async () => {
  assert.ok(serveProgram, 'ZOV_PAGE_HOST_SERVE names the page_host_serve program');
  sandbox = mkdtempSync(join(tmpdir(), 'zov-page-host-'));
  const env = { ...process.env };
  for (const [name, sub] of [
    ['LOCALAPPDATA', 'local'],
    ['APPDATA', 'roaming'],
    ['USERPROFILE', 'home'],
    ['XDG_DATA_HOME', 'data'],
    ['XDG_CONFIG_HOME', 'config'],
    ['XDG_CACHE_HOME', 'cache'],
  ]) {
    env[name] = join(sandbox, sub);
    mkdirSync(env[name], { recursive: true });
  }
  env.TEMP = env.TMP = join(sandbox, 'local');
  env.ASAN_OPTIONS = 'detect_leaks=0';
  const argv = emulator ? [emulator, serveProgram] : [serveProgram];
  child = spawn(argv[0], argv.slice(1), { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  launchUrl = await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`page_host_serve ended with ${code}`)));
    lines.on('line', (line) => {
      if (line.startsWith('URL ')) resolve(line.slice(4));
      if (line.startsWith('CALL ')) calls.push(line.slice(5));
    });
  });
  const url = new URL(launchUrl);
  origin = url.origin;
  key = url.pathname.split('/')[1];

  // Another loopback origin: its pages try their worst; it records whatever reaches it.
  evil = createServer((req, res) => {
    evilSeen.push({ url: req.url, headers: req.headers });
    if (req.url.startsWith('/attack')) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end('<!doctype html><title>other</title><p>other</p>');
      return;
    }
    res.writeHead(200, { 'content-type': 'text/plain' }).end('seen');
  });
  await new Promise((resolve) => evil.listen(0, '127.0.0.1', resolve));

  browser = await launchBrowser();
  // One profile for our page and the other origin's, as in one browser.
  context = await browser.newContext({ viewport: { width: 1280, height: 820 }, locale: 'ko-KR' });
  await context.route(/^(?!http:\/\/127\.0\.0\.1[:/]).*/, (route) => route.abort());
});

after(async () => {
  await browser?.close();
  await new Promise((r) => (evil ? evil.close(r) : r()));
  if (child && child.exitCode === null) {
    child.stdin.end('quit\n');
    await new Promise((r) => {
      const t = setTimeout(() => {
        child.kill('SIGKILL');
        r();
      }, WAIT_MS);
      child.once('exit', () => {
        clearTimeout(t);
        r();
      });
    });
  }
  if (sandbox) rmSync(sandbox, { recursive: true, force: true });
});

test('the packaged page loads over the host, calls commands and hears events', async () => {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(launchUrl);
  assert.equal(await page.title(), 'ZOV_AVODUZ — Windows PC 진단 및 유지보수');
  // The overview asks the backend for the system summary and the live figures.
  await until(() => calls.includes('get_system_overview') && calls.includes('get_live_telemetry'), 'the overview calls');
  const settings = await page.evaluate(() => window.__ZOV_HOST__.invoke('get_app_settings', {}));
  assert.equal(typeof settings, 'object');
  assert.ok('update_server_url' in settings || Object.keys(settings).length > 0);
  // A failing command rejects with its sentence.
  const failure = await page.evaluate(() =>
    window.__ZOV_HOST__.invoke('kill_process_by_pid', { pid: 'x' }).then(
      () => 'resolved',
      (e) => (e instanceof Error ? e.message : String(e)),
    ),
  );
  assert.notEqual(failure, 'resolved');
  assert.ok(failure.length > 0);
  const unknown = await page.evaluate(() =>
    window.__ZOV_HOST__.invoke('format_disk', {}).then(() => 'resolved', (e) => e.message),
  );
  assert.equal(unknown, 'Command format_disk not found');
  // A refusal of the host itself reaches the page as its sentence too.
  const refused = await page.evaluate(() =>
    window.__ZOV_HOST__.invoke('Not-A-Name', {}).then(() => 'resolved', (e) => e.message),
  );
  assert.equal(refused, 'Command Not-A-Name not found');
  // Events are pushed to the page as they happen.
  await page.evaluate(() => {
    window.__seen = [];
    window.__ZOV_HOST__.listen('settings-changed', (e) => window.__seen.push(e));
  });
  await eventually(async () => {
    child.stdin.write('emit settings-changed {"theme":"light"}\n');
    const seen = await page.evaluate(() => window.__seen);
    assert.deepEqual(seen[0], { event: 'settings-changed', payload: { theme: 'light' } });
  });
  // The address bar's document and everything under it stays with the key.
  const host = await page.evaluate(() => Object.getOwnPropertyDescriptor(window, '__ZOV_HOST__'));
  assert.equal(host.writable, false);
  assert.equal(host.configurable, false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a page of another loopback origin can neither call a command nor read an answer', async () => {
  const attacker = await context.newPage();
  await attacker.goto(`http://127.0.0.1:${evil.address().port}/attack`);
  const before = calls.length;
  // The worst case: it even knows the launch address.
  const outcome = await attacker.evaluate(async ({ launchUrl, key, origin }) => {
    const invoke = `${origin}/${key}/__zov/invoke/quit_app`;
    const result = {};
    const settle = (p) =>
      p.then(
        (v) => `read: ${typeof v === 'string' ? v.slice(0, 80) : 'value'}`,
        (e) => `refused: ${e.name}`,
      );
    // A call with the key header: the preflight meets no CORS headers.
    result.withHeader = await settle(
      fetch(invoke, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Zov-Key': key },
        body: '{}',
      }).then((r) => r.text()),
    );
    // A simple request, which needs no preflight: sent (and refused for its
    // Origin), and its answer withheld from the page (Cross-Origin-Resource-Policy).
    result.simple = await settle(
      fetch(invoke, { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body: '{}' }).then(
        (r) => r.text(),
      ),
    );
    result.simpleJson = await settle(fetch(invoke, { method: 'POST', body: '{}' }).then((r) => r.text()));
    result.page = await settle(fetch(launchUrl).then((r) => r.text()));
    result.noKeyPage = await settle(fetch(`${origin}/index.html`).then((r) => r.text()));
    // The host script included as a script of this page.
    result.hostScript = await new Promise((resolve) => {
      const s = document.createElement('script');
      s.src = `${origin}/${key}/__zov/host.js`;
      s.onload = () => resolve(window.__ZOV_HOST__ ? 'host installed' : 'loaded, no host');
      s.onerror = () => resolve('refused');
      document.head.append(s);
    });
    result.events = await new Promise((resolve) => {
      const es = new EventSource(`${origin}/${key}/__zov/events`);
      es.onopen = () => {
        es.close();
        resolve('open');
      };
      es.onerror = () => {
        es.close();
        resolve('refused');
      };
    });
    // A form post, the oldest cross-origin request of all.
    result.form = await new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.name = 'sink';
      document.body.append(frame);
      const form = document.createElement('form');
      form.method = 'POST';
      form.action = invoke;
      form.target = 'sink';
      form.enctype = 'text/plain';
      const input = document.createElement('input');
      input.name = '{"a":"';
      input.value = '"}';
      form.append(input);
      document.body.append(form);
      frame.onload = () => resolve('sent');
      // The refused answer may not load into the frame at all.
      setTimeout(() => resolve('sent'), 3000);
      form.submit();
    });
    // Our page in a frame of this one.
    result.frame = await new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.src = launchUrl;
      frame.onload = () => {
        try {
          resolve(frame.contentWindow.__ZOV_HOST__ ? 'host reachable' : 'no host');
        } catch (e) {
          resolve(`refused: ${e.name}`);
        }
      };
      document.body.append(frame);
    });
    result.hostHere = typeof window.__ZOV_HOST__;
    return result;
  }, { launchUrl, key, origin });

  assert.match(outcome.withHeader, /^refused/);
  assert.match(outcome.simple, /^refused/);
  assert.match(outcome.simpleJson, /^refused/);
  assert.match(outcome.page, /^refused/);
  assert.match(outcome.noKeyPage, /^refused/);
  assert.equal(outcome.hostScript, 'refused');
  assert.equal(outcome.events, 'refused');
  assert.equal(outcome.form, 'sent');
  assert.match(outcome.frame, /^refused|^no host/);
  assert.equal(outcome.hostHere, 'undefined');
  // Nothing reached the bridge, and the program runs on.
  assert.deepEqual(calls.slice(before).filter((c) => c === 'quit_app'), []);
  assert.equal(child.exitCode, null);
  const page = await context.newPage();
  await page.goto(launchUrl);
  assert.equal(typeof (await page.evaluate(() => window.__ZOV_HOST__.invoke('get_app_settings', {}))), 'object');
  await page.close();
  await attacker.close();
});

test('the key leaks neither through Referer nor a redirect', async () => {
  const page = await context.newPage();
  await page.goto(launchUrl);
  await until(() => calls.includes('get_live_telemetry'), 'the overview calls');
  const evilOrigin = `http://127.0.0.1:${evil.address().port}`;
  // A link followed from our page, and a new window opened from it.
  const seenBefore = evilSeen.length;
  await page.evaluate((to) => {
    const a = document.createElement('a');
    a.href = `${to}/followed`;
    a.textContent = 'x';
    document.body.append(a);
    a.click();
  }, evilOrigin);
  await until(() => evilSeen.slice(seenBefore).some((r) => r.url === '/followed'), 'the followed link');
  const followed = evilSeen.slice(seenBefore).find((r) => r.url === '/followed');
  assert.equal(followed.headers.referer, undefined);
  for (const r of evilSeen) assert.ok(!JSON.stringify(r).includes(key), `the key reached ${r.url}`);

  // The host never redirects, whatever it is asked: with the key, without it, near it.
  for (const path of ['/', '/index.html', `/${key}`, `/${key}/`, `/${key}/assets`, `/${key}/index.html/`, `/${key}//index.html`]) {
    const r = await fetch(`${origin}${path}`, { redirect: 'manual' });
    assert.ok(r.status < 300 || r.status >= 400, `${path}: ${r.status}`);
    assert.equal(r.headers.get('location'), null, path);
    assert.equal(r.headers.get('access-control-allow-origin'), null, path);
  }
  const first = await fetch(launchUrl);
  assert.equal(first.headers.get('referrer-policy'), 'no-referrer');
  assert.equal(first.headers.get('cache-control'), 'no-store');
  assert.equal(first.headers.get('x-content-type-options'), 'nosniff');
  assert.match(first.headers.get('content-security-policy'), /script-src 'self';/);
  await page.close();
});
