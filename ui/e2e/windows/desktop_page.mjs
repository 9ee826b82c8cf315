// The page that zov-avoduz.exe serves under Wine, driven in Debian's Chromium
// (the engine of Edge) at the address the program handed its stand-in
// browser: the overview with the Wine machine's figures, the live chart, every
// sidebar page, a failing command's Korean sentence, the two events, the tray
// tooltip following the black box, and the quit command. Run by
// tests/win32/desktop_wine_test.sh; not a node --test file.
//   node desktop_page.mjs SETTINGS-JSON
// The settings (JSON): urlFile (the stand-in's record of its command line),
// stateFile (the shell's state), host and totalMemoryBytes (as zov-invoke.exe
// answered them), selfPid (the program's pid), shot (the screenshot's path),
// wine and driver (to click the tray icon).
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { launchBrowser, newPage, until, eventually, settled } from '../harness.mjs';

const settings = JSON.parse(process.argv[2]);
const state = () => JSON.parse(readFileSync(settings.stateFile, 'utf8'));
const launchUrl = () => {
  const m = readFileSync(settings.urlFile, 'utf8').match(/--app=(\S+)/);
  if (!m) throw new Error('the stand-in browser was given no --app address');
  return m[1];
};
const formatGb = (n) => `${(n / 1024 ** 3).toFixed(2)}\u00a0GB`; // kept with its unit, as the page writes it

function check(cond, what) {
  if (!cond) throw new Error(what);
}

const browser = await launchBrowser();
let failed = false;
try {
  const { page, errors } = await newPage(browser);
  // Which address failed, with the launch's key left out.
  const missing = [];
  page.on('response', (r) => {
    if (r.status() >= 400) missing.push(`${r.status()} ${new URL(r.url()).pathname.replace(/^\/[^/]+/, '/<key>')}`);
  });
  const url = launchUrl();
  const origin = new URL(url).origin;
  check(/^http:\/\/127\.0\.0\.1:\d+$/.test(origin), `the page is served from ${origin}, not the loopback address`);
  await page.goto(url);

  // The overview: the Wine machine's host name, as zov-invoke.exe answers it.
  await until(async () => (await page.locator('[data-overview-host]').innerText()).trim() === settings.host,
    `the overview to show the host name ${settings.host}`);
  // The live chart moves with the 1.5 s telemetry.
  const samples = async () => Number((await page.locator('[data-live-count]').innerText()).match(/(\d+)/)?.[1] ?? 0);
  const first = await samples();
  await until(async () => (await samples()) > first, 'the live chart to take a new sample');

  // The two events, seen by the page's own host object.
  await page.evaluate(() => {
    window.__seen = [];
    for (const name of ['blackbox-changed', 'settings-changed'])
      window.__ZOV_HOST__.listen(name, (e) => window.__seen.push({ event: e.event, payload: e.payload }));
  });
  const seen = (name) => page.evaluate((n) => window.__seen.filter((e) => e.event === n), name);

  // Every sidebar page loads; the hardware page's RAM test shows the total memory.
  const navs = await page.locator('[data-nav]').evaluateAll((els) => els.map((e) => e.dataset.nav));
  check(navs.length === 5, `the sidebar has ${navs.length} pages`);
  for (const id of navs) {
    await page.locator(`[data-nav="${id}"]`).click();
    await page.locator(`main[data-page="${id}"]`).waitFor();
    await until(async () => (await page.locator('main').innerText()).trim().length > 40, `the page ${id} to draw`);
    // Every tab of the page as well.
    const tabs = await page.locator('main [data-tab]').evaluateAll((els) => els.map((e) => e.dataset.tab));
    for (const tab of tabs) {
      await page.locator(`main [data-tab="${tab}"]`).first().click();
      await settled(page);
    }
  }
  await page.locator('[data-nav="hardware"]').click();
  await page.locator('main [data-tab="memtest"]').first().click();
  await until(async () => (await page.locator('main').innerText()).includes(`전체 ${formatGb(settings.totalMemoryBytes)}`),
    `the RAM test to show the total memory ${formatGb(settings.totalMemoryBytes)}`);

  // A failing command rejects with its Korean sentence: the program itself
  // is protected from being ended.
  const reason = await page.evaluate((pid) =>
    window.__ZOV_HOST__.invoke('kill_process_by_pid', { pid }).then(() => 'answered', (e) => String(e?.message ?? e)), Number(settings.selfPid));
  check(reason.includes('보호된 Windows 핵심 프로세스입니다'), `the refusal reads: ${reason}`);
  // The host refuses an unknown name with 404, which Chromium reports on the console.
  const before = errors.length;
  const unknown = await page.evaluate(() =>
    window.__ZOV_HOST__.invoke('no_such_command', {}).then(() => 'answered', (e) => String(e?.message ?? e)));
  check(unknown === 'Command no_such_command not found', `an unknown command: ${unknown}`);
  await settled(page);
  if (errors.slice(before).every((e) => e.includes('404'))) errors.splice(before);

  // The black box toggle: blackbox-changed true and the recording tooltip.
  await page.locator('[data-nav="diagnostics"]').click();
  await page.locator('main [data-tab="blackbox"]').first().click();
  await page.locator('[data-toggle]').click();
  await until(async () => (await seen('blackbox-changed')).some((e) => e.payload === true), 'blackbox-changed true');
  await until(async () => state().tooltip === 'ZOV_AVODUZ — 돌연사 블랙박스 1초 감시 중', 'the recording tooltip');
  check(state().menu.find((m) => m.id === 'toggle_blackbox')?.text === '블랙박스 1초 기록 중지', 'the menu text while recording');
  await until(async () => !(await page.locator('[data-toggle]').isDisabled()), 'the toggle to be ready');
  await page.locator('[data-toggle]').click();
  await until(async () => (await seen('blackbox-changed')).some((e) => e.payload === false), 'blackbox-changed false');
  await until(async () => state().tooltip === 'ZOV_AVODUZ — 트레이 상주 대기 중 (클릭하여 열기)', 'the standby tooltip');

  // hide_to_tray hides the app window; the tray's left click shows it again.
  await page.evaluate(() => window.__ZOV_HOST__.invoke('hide_to_tray', {}));
  await until(async () => state().browser.visible === false, 'the window to hide');
  check(state().browser.launches === 1, 'hiding started another window');
  execFileSync(settings.wine, [settings.driver, 'tray', String(state().window), 'lup'], { stdio: 'ignore', timeout: 60_000 });
  await until(async () => state().browser.visible === true, 'the tray click to show the window');
  check(state().browser.launches === 1, 'showing a hidden window started another one');

  // A settings save raises settings-changed with the stored record.
  await page.locator('[data-nav="operations"]').click();
  await page.locator('main [data-tab="schedule"]').first().click();
  await page.getByRole('button', { name: '설정 저장' }).first().click();
  await until(async () => (await seen('settings-changed')).length > 0, 'settings-changed');
  const record = (await seen('settings-changed'))[0].payload;
  check(record.updateServerUrl === 'http://127.0.0.1:9/latest.json', `the event carries ${JSON.stringify(record)}`);

  // The overview as the Windows build serves it.
  await page.locator('[data-nav="overview"]').click();
  await page.locator('main[data-page="overview"]').waitFor();
  await eventually(async () => check((await samples()) > first, 'samples'));
  await page.waitForTimeout(5000); // the start-up toasts fade (4.5 s) before the picture
  await page.screenshot({ path: settings.shot });

  check(errors.length === 0, `the page reported errors: ${errors.join(' | ')} (${missing.join(', ')})`);

  // quit_app ends the program (the test checks its exit code).
  await page.evaluate(() => window.__ZOV_HOST__.invoke('quit_app', {}).catch(() => null));
  console.log(`page: host ${settings.host}, ${navs.length} pages, events and tooltip ok, screenshot ${settings.shot}`);
} catch (e) {
  failed = true;
  console.error(`FAIL: ${e?.stack ?? e}`);
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
