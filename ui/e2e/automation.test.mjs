// The automation tabs on the fake host and in the preview: the schedule
// (edit, save, test run, reports folder, last run, the settings event) and the
// updater (check, download and installer start with its 300 ms status polling).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, loadFixture, openApp, pageSuite, settled, until } from './harness.mjs';
import { recordedCalls, setAnswers } from './fakehost.mjs';

const suite = pageSuite();

// Holds the answers of the commands named in window.__hold until the test
// calls window.__release(cmd): the call is recorded and answered at once, but
// the page sees the answer only on release. After a release the command
// answers at once again.
function holdScript() {
  const host = window.__ZOV_HOST__;
  const invoke = host.invoke.bind(host);
  const waiting = new Map();
  window.__hold = new Set();
  window.__release = (cmd) => {
    window.__hold.delete(cmd);
    const list = waiting.get(cmd) ?? [];
    waiting.delete(cmd);
    for (const settle of list) settle();
    return list.length;
  };
  host.invoke = (cmd, args) => {
    const answer = invoke(cmd, args);
    if (!window.__hold.has(cmd)) return answer;
    return new Promise((resolve, reject) => {
      if (!waiting.has(cmd)) waiting.set(cmd, []);
      waiting.get(cmd).push(() => answer.then(resolve, reject));
    });
  };
}

const hold = (page, ...cmds) => page.evaluate((c) => c.forEach((x) => window.__hold.add(x)), cmds);
const release = async (page, cmd) => {
  const n = await page.evaluate((c) => window.__release(c), cmd);
  assert.ok(n > 0, `nothing of ${cmd} was waiting`);
};
const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__emit(e, p), [event, payload]);
const count = async (page, cmd) => (await recordedCalls(page, cmd)).length;
const failWith = (page, fail) => page.evaluate((f) => { window.__fake.fail = f; }, fail);

const open = (config = {}) =>
  openApp(suite, { ...config, initScripts: [holdScript], nav: 'operations', tab: config.tab ?? 'schedule' });

const toast = (page, type, text) => page.locator(`[data-toast="${type}"]`, { hasText: text });
const field = (page, name) => page.locator(`[data-field="${name}"]`);

// A status while the installer arrives: the backend cannot be caught in the
// middle of a download by a capture, so this one is built in the shape of the
// saved statuses.
function downloading(downloadedBytes, totalBytes, message) {
  const progressPercent = totalBytes > 0 ? Math.min(100, (downloadedBytes / totalBytes) * 100) : 0;
  return { state: 'downloading', version: '9.9.9', downloadedBytes, totalBytes, progressPercent, message };
}

describe('schedule section', () => {
  it('edits the schedule, keeps it across the updater tab and saves the whole copy', async () => {
    const initial = await loadFixture('app_settings.json');
    const saved = await loadFixture('settings_saved_weekly.json');
    const { page, context, errors } = await open({ answers: { save_app_settings: saved } });
    try {
      const card = page.locator('[data-card="schedule"]');
      await card.waitFor();
      // on_boot: neither the time nor the weekdays.
      assert.equal(await page.locator('[data-mode="on_boot"]').getAttribute('aria-pressed'), 'true');
      assert.equal(await page.locator('[data-row="schedule-time"]').count(), 0);
      await page.click('[data-mode="daily"]');
      assert.equal(await page.locator('[data-row="schedule-time"]').count(), 1);
      assert.equal(await page.locator('[data-row="schedule-weekday"]').count(), 0);
      await page.click('[data-mode="weekly"]');
      assert.equal(await page.locator('[data-weekday]').count(), 7);
      assert.equal(await page.locator('[data-row="schedule-weekday"]').innerText(), '요일:\n월\n화\n수\n목\n금\n토\n일');
      await field(page, 'scheduleTime').fill('07:30');
      await page.click('[data-weekday="3"]');
      assert.equal(await page.locator('[data-weekday="3"]').getAttribute('aria-pressed'), 'true');
      assert.equal(await page.locator('[data-weekday="1"]').getAttribute('aria-pressed'), 'false');
      await page.locator('[data-tile="autoStartBlackbox"]').click();
      await page.getByText('예약 점검 사용').click();
      await page.screenshot({ path: join(artefactDir, 'automation_schedule_edit.png'), fullPage: true });

      // The updater tab shows the same copy: its edits and these stay together.
      const loads = await count(page, 'get_app_settings');
      await page.click('[data-tab="updater"]');
      await field(page, 'updateServerUrl').fill('  ');
      await page.locator('[data-tile="autoCheckUpdates"]').click();
      await page.click('[data-tab="schedule"]');
      assert.equal(await count(page, 'get_app_settings'), loads);
      assert.equal(await field(page, 'scheduleTime').inputValue(), '07:30');

      await hold(page, 'save_app_settings');
      await page.locator('[data-card="startup-options"]').getByRole('button', { name: '설정 저장' }).click();
      await page.getByRole('button', { name: '저장 중...' }).waitFor();
      assert.equal(await page.getByRole('button', { name: '저장 중...' }).isDisabled(), true);
      assert.equal(await card.locator('[data-action="save-settings"]').innerText(), '설정 저장');
      assert.equal(await card.locator('[data-action="save-settings"]').isDisabled(), true);
      const sent = (await recordedCalls(page, 'save_app_settings'))[0].args;
      assert.deepEqual(Object.keys(sent), ['settings']);
      assert.deepEqual(sent.settings, {
        ...initial,
        autoStartBlackbox: false,
        scheduleEnabled: true,
        scheduleMode: 'weekly',
        scheduleTime: '07:30',
        scheduleWeekday: 3,
        updateServerUrl: '  ',
        autoCheckUpdates: false,
      });
      assert.equal(Object.keys(sent.settings).length, 15);
      await release(page, 'save_app_settings');
      await toast(page, 'success', '자동 실행 및 예약 점검 설정을 저장했습니다.').waitFor();
      assert.equal(await page.locator('[data-card="startup-options"]').getByRole('button', { name: '설정 저장' }).isEnabled(), true);

      // The answer replaces the copy: the backend's default address is back in the field.
      await page.click('[data-tab="updater"]');
      assert.equal(await field(page, 'updateServerUrl').inputValue(), saved.updateServerUrl);
      await page.click('[data-tab="schedule"]');

      // on_boot hides the time and the day but they stay in the copy.
      await page.click('[data-mode="on_boot"]');
      assert.equal(await page.locator('[data-row="schedule-time"]').count(), 0);
      await card.locator('[data-action="save-settings"]').click();
      await toast(page, 'success', '자동 실행 및 예약 점검 설정을 저장했습니다.').nth(1).waitFor();
      const second = (await recordedCalls(page, 'save_app_settings'))[1].args.settings;
      assert.deepEqual([second.scheduleMode, second.scheduleTime, second.scheduleWeekday], ['on_boot', '07:30', 3]);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('keeps the edits after a refused save and shows the backend sentence', async () => {
    const refused = (await loadFixture('settings_save_refused.json')).error;
    const { page, context } = await open({ fail: { save_app_settings: refused } });
    try {
      await page.click('[data-mode="daily"]');
      await field(page, 'taskSafeClean').check();
      await page.locator('[data-card="schedule"] [data-action="save-settings"]').click();
      // The backend's sentence already names the settings: one prefix, not two.
      await toast(page, 'error', refused).waitFor();
      assert.equal(await page.getByText(`설정 저장 실패: ${refused}`).count(), 0);
      assert.equal(await page.locator('[data-mode="daily"]').getAttribute('aria-pressed'), 'true');
      assert.equal(await field(page, 'taskSafeClean').isChecked(), true);
      // Saving again sends the same copy.
      await failWith(page, {});
      await setAnswers(page, { save_app_settings: (await recordedCalls(page, 'save_app_settings'))[0].args.settings });
      await page.locator('[data-card="schedule"] [data-action="save-settings"]').click();
      await toast(page, 'success', '자동 실행 및 예약 점검 설정을 저장했습니다.').waitFor();
      const calls = await recordedCalls(page, 'save_app_settings');
      assert.deepEqual(calls[1].args, calls[0].args);
    } finally {
      await context.close();
    }
  });

  it('test-runs the scheduled tasks after saving and shows the last run', async () => {
    const run = await loadFixture('settings_after_run.json');
    const saved = await loadFixture('settings_saved_weekly.json');
    const { page, context, errors } = await open({
      answers: { save_app_settings: saved, run_scheduled_tasks_now: run, open_in_explorer: null },
    });
    try {
      await page.locator('[data-card="schedule"]').waitFor();
      assert.equal(await page.locator('[data-card="last-run"]').count(), 0);
      await page.click('[data-mode="weekly"]');
      await hold(page, 'save_app_settings', 'run_scheduled_tasks_now');
      await page.getByRole('button', { name: '지금 예약 작업 테스트 실행' }).click();
      const busy = page.getByRole('button', { name: '실행 중...' });
      await busy.waitFor();
      assert.equal(await busy.isDisabled(), true);
      // The save goes first; the run waits for its answer.
      assert.equal((await recordedCalls(page, 'save_app_settings'))[0].args.settings.scheduleMode, 'weekly');
      assert.equal(await count(page, 'run_scheduled_tasks_now'), 0);
      // A save from the save button may run at the same time.
      assert.equal(await page.locator('[data-card="schedule"] [data-action="save-settings"]').isEnabled(), true);
      await release(page, 'save_app_settings');
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'run_scheduled_tasks_now'));
      assert.deepEqual((await recordedCalls(page, 'run_scheduled_tasks_now'))[0].args, {});
      await release(page, 'run_scheduled_tasks_now');
      await toast(page, 'success', '예약 점검 작업을 즉시 실행했습니다.').waitFor();
      const last = page.locator('[data-card="last-run"]');
      assert.equal(
        await last.locator('h3').innerText(),
        `최근 자동 예약 점검 결과 (${run.lastRunAt})`,
      );
      assert.equal(await last.locator('[data-last-summary]').innerText(), run.lastRunSummary);
      await page.screenshot({ path: join(artefactDir, 'automation_schedule_last_run.png'), fullPage: true });

      await last.getByRole('button', { name: '생성된 리포트 위치 열기' }).click();
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'open_in_explorer'));
      assert.deepEqual((await recordedCalls(page, 'open_in_explorer'))[0].args, { path: run.lastReportPath });
      await page.getByRole('button', { name: '예약 리포트 폴더' }).click();
      await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'open_in_explorer').length === 2);
      assert.deepEqual((await recordedCalls(page, 'open_in_explorer'))[1].args, { path: run.reportsDir });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('reports a refused test run, a refused folder and leaves a refused report opening silent', async () => {
    const runRefused = (await loadFixture('run_refused.json')).error;
    const openRefused = (await loadFixture('open_refused.json')).error;
    const settings = await loadFixture('settings_after_run.json');
    const { page, context } = await open({
      answers: { get_app_settings: { ...settings, lastRunSummary: null }, save_app_settings: settings },
      fail: { run_scheduled_tasks_now: runRefused, open_in_explorer: openRefused },
    });
    try {
      const last = page.locator('[data-card="last-run"]');
      await last.waitFor();
      assert.equal(await last.locator('[data-last-summary]').innerText(), '-');
      await page.getByRole('button', { name: '지금 예약 작업 테스트 실행' }).click();
      await toast(page, 'error', `예약 점검 실행 실패: ${runRefused}`).waitFor();
      assert.equal(await page.getByRole('button', { name: '지금 예약 작업 테스트 실행' }).isEnabled(), true);

      await page.getByRole('button', { name: '예약 리포트 폴더' }).click();
      await page.locator('[data-toast="error"]').filter({ hasText: new RegExp(`^${openRefused}$`) }).waitFor();
      await last.getByRole('button', { name: '생성된 리포트 위치 열기' }).click();
      await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'open_in_explorer').length === 2);
      await settled(page);
      // (the shell's own log analysis has no answer here and raises its toast too)
      const mine = (await page.locator('[data-toast="error"]').allInnerTexts()).filter((t) => !t.startsWith('로그 분석 실패: '));
      assert.deepEqual(mine, [`예약 점검 실행 실패: ${runRefused}`, openRefused]);

      // A refused save before the run is reported under the run's prefix.
      await failWith(page, { save_app_settings: runRefused });
      const runs = await count(page, 'run_scheduled_tasks_now');
      await page.getByRole('button', { name: '지금 예약 작업 테스트 실행' }).click();
      await toast(page, 'error', `예약 점검 실행 실패: ${runRefused}`).nth(1).waitFor();
      assert.equal(await count(page, 'run_scheduled_tasks_now'), runs);
    } finally {
      await context.close();
    }
  });

  it('loads again only when it is shown anew, waits on a failed load and follows the settings event', async () => {
    const run = await loadFixture('settings_after_run.json');
    const { page, context } = await open({ fail: { get_app_settings: '설정 잠금 실패' } });
    try {
      await toast(page, 'error', '설정 조회 실패: 설정 잠금 실패').waitFor();
      assert.equal(await page.locator('[data-panel="automation"]').innerText(), '자동 실행 및 예약 설정을 불러오는 중...');
      await page.click('[data-tab="updater"]');
      assert.equal(await page.locator('[data-panel="automation"]').innerText(), '자동 실행 및 예약 설정을 불러오는 중...');
      // A settings event brings the panel up.
      await emit(page, 'settings-changed', run);
      await page.locator('[data-card="updater"]').waitFor();
      await page.click('[data-tab="schedule"]');
      await page.locator('[data-card="last-run"]').waitFor();

      // The event replaces unsaved edits.
      await page.click('[data-mode="daily"]');
      await field(page, 'taskSaveReport').uncheck();
      await emit(page, 'settings-changed', run);
      await page.locator('[data-mode="weekly"][aria-pressed="true"]').waitFor();
      assert.equal(await field(page, 'taskSaveReport').isChecked(), true);
      // An empty event changes nothing: an edit made after it survives it.
      await page.click('[data-mode="daily"]');
      await page.locator('[data-mode="daily"][aria-pressed="true"]').waitFor();
      await emit(page, 'settings-changed', null);
      await emit(page, 'settings-changed', null);
      await settled(page);
      assert.equal(await page.locator('[data-mode="daily"]').getAttribute('aria-pressed'), 'true');

      // Another tab discards the panel and its listener; coming back loads afresh.
      await failWith(page, {});
      await page.click('[data-mode="daily"]');
      const listeners = await page.evaluate(() => window.__listenerCount());
      const loads = await count(page, 'get_app_settings');
      const listenersAre = (n) => until(async () => (await page.evaluate(() => window.__listenerCount())) === n, `${n} listeners`);
      await page.click('[data-tab="repair"]');
      await listenersAre(listeners - 1);
      await page.click('[data-tab="schedule"]');
      await page.locator('[data-card="schedule"]').waitFor();
      assert.equal(await count(page, 'get_app_settings'), loads + 1);
      assert.equal(await page.locator('[data-mode="on_boot"]').getAttribute('aria-pressed'), 'true');
      await listenersAre(listeners);
      await page.click('[data-nav="overview"]');
      await listenersAre(listeners - 1);
    } finally {
      await context.close();
    }
  });
});

describe('updater section', () => {
  it('saves, then checks the address as typed, and shows the result with its install button', async () => {
    const settings = await loadFixture('app_settings.json');
    const result = await loadFixture('update_check_available.json');
    const refused = (await loadFixture('update_check_refused.json')).error;
    const current = await loadFixture('update_check_current.json');
    const { page, context, errors } = await open({
      tab: 'updater',
      answers: { save_app_settings: settings, check_for_updates: result },
    });
    try {
      const card = page.locator('[data-card="updater"]');
      await card.waitFor();
      assert.equal(await card.locator('[data-current-version]').innerText(), '현재 버전 v1.3.1');
      assert.equal(await field(page, 'updateServerUrl').inputValue(), settings.updateServerUrl);
      await field(page, 'updateServerUrl').fill('');
      assert.equal(await field(page, 'updateServerUrl').getAttribute('placeholder'), settings.updateServerUrl);
      const typed = ` ${result.checkedUrl} `;
      await field(page, 'updateServerUrl').fill(typed);
      assert.equal(await page.locator('[data-update-result]').count(), 0);

      const before = await count(page, 'check_for_updates');
      await hold(page, 'check_for_updates');
      await page.getByRole('button', { name: '업데이트 확인' }).click();
      const busy = page.getByRole('button', { name: '확인 중...' });
      await busy.waitFor();
      assert.equal(await busy.isDisabled(), true);
      await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === 'check_for_updates').length > n, before);
      const calls = await recordedCalls(page);
      const save = calls.findLastIndex((c) => c.cmd === 'save_app_settings');
      const check = calls.findLastIndex((c) => c.cmd === 'check_for_updates');
      assert.ok(save >= 0 && save < check);
      assert.equal(calls[save].args.settings.updateServerUrl, typed);
      assert.deepEqual(calls[check].args, { serverUrl: typed });
      await release(page, 'check_for_updates');
      await toast(page, 'info', `새 버전 v${result.latestVersion}이 있습니다.`).waitFor();

      const box = page.locator('[data-update-result="available"]');
      assert.equal(await box.locator('[data-result-title]').innerText(), `새 버전 v${result.latestVersion} 출시 (${result.releaseDate})`);
      assert.equal(await box.locator('[data-result-size]').innerText(), `용량 ${result.sizeBytes}\u00a0B`);
      assert.equal(await box.locator('[data-result-notes]').textContent(), result.notes);
      assert.equal(await box.locator('[data-result-sha]').innerText(), `SHA-256: ${result.sha256.slice(0, 16)}...`);
      assert.equal(await box.getByRole('button', { name: `v${result.latestVersion} 다운로드 및 설치` }).count(), 1);
      await page.screenshot({ path: join(artefactDir, 'automation_updater_available.png'), fullPage: true });

      // A later failure shows above the earlier result, which stays.
      await failWith(page, { check_for_updates: refused });
      await page.getByRole('button', { name: '업데이트 확인' }).click();
      await toast(page, 'error', refused).waitFor();
      const errorBox = page.locator('[data-update-error]');
      assert.equal(await errorBox.innerText(), refused);
      assert.equal(await box.count(), 1);
      const order = await page.evaluate(() => {
        const e = document.querySelector('[data-update-error]');
        const r = document.querySelector('[data-update-result]');
        return !!(e.compareDocumentPosition(r) & Node.DOCUMENT_POSITION_FOLLOWING);
      });
      assert.equal(order, true);
      await page.screenshot({ path: join(artefactDir, 'automation_updater_refused.png'), fullPage: true });

      // The next check clears the box; the program's own version has no
      // install button, though the manifest names a download.
      await failWith(page, {});
      await setAnswers(page, { check_for_updates: current });
      assert.notEqual(current.downloadUrl, '');
      await page.getByRole('button', { name: '업데이트 확인' }).click();
      await toast(page, 'success', '현재 최신 버전(v1.3.1)을 사용 중입니다.').waitFor();
      assert.equal(await errorBox.count(), 0);
      const same = page.locator('[data-update-result="current"]');
      assert.equal(await same.locator('[data-result-title]').innerText(), '최신 버전입니다 (현재 v1.3.1 / 서버 v1.3.1)');
      assert.equal(await same.getByRole('button').count(), 0);
      // Available but without a download address: no button; no date, no
      // size; notes keep their line breaks and spaces.
      const notes = '- 블랙박스 기록 안정화\n- 예약 점검  리포트 개선';
      await setAnswers(page, { check_for_updates: { ...result, downloadUrl: '', releaseDate: '', sizeBytes: 0, notes } });
      await page.getByRole('button', { name: '업데이트 확인' }).click();
      await toast(page, 'info', `새 버전 v${result.latestVersion}이 있습니다.`).nth(1).waitFor();
      assert.equal(await page.locator('[data-result-title]').innerText(), `새 버전 v${result.latestVersion} 출시 (최신)`);
      assert.equal(await page.locator('[data-result-size]').count(), 0);
      assert.equal(await page.locator('[data-result-notes]').innerText(), notes);
      assert.equal(await page.locator('[data-update-result] button').count(), 0);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('downloads and starts the installer, polling its status every 300 ms from 300 ms after the click', async () => {
    const settings = await loadFixture('app_settings.json');
    const result = await loadFixture('update_check_available.json');
    const launching = await loadFixture('update_status_launching.json');
    const mb = (n) => (n / 1048576).toFixed(1);
    const halfway = downloading(22282240, 52428800, `다운로드 중... (${mb(22282240)} MB)`);
    const { page, context, errors } = await open({
      tab: 'updater',
      answers: { save_app_settings: settings, check_for_updates: result, download_and_install_update: await loadFixture('update_installed.json') },
      sequences: { get_update_status: [halfway, halfway, launching] },
    });
    try {
      await page.getByRole('button', { name: '업데이트 확인' }).click();
      const install = page.getByRole('button', { name: `v${result.latestVersion} 다운로드 및 설치` });
      await install.waitFor();
      const polls0 = await count(page, 'get_update_status');
      await hold(page, 'download_and_install_update');
      await install.click();
      const busy = page.getByRole('button', { name: '설치 파일 다운로드 중...' });
      await busy.waitFor();
      assert.equal(await busy.isDisabled(), true);
      assert.equal(await page.getByRole('button', { name: '업데이트 확인' }).isDisabled(), true);
      assert.deepEqual((await recordedCalls(page, 'download_and_install_update'))[0].args, {
        downloadUrl: result.downloadUrl,
        expectedSha256: result.sha256,
        version: result.latestVersion,
      });
      // No status line before the first poll.
      assert.equal(await page.locator('[data-install-progress]').count(), 0);
      await page.clock.runFor(299);
      assert.equal(await count(page, 'get_update_status'), polls0);
      await page.clock.runFor(1);
      assert.equal(await count(page, 'get_update_status'), polls0 + 1);
      const line = page.locator('[data-install-progress]');
      await line.waitFor();
      assert.equal(await line.locator('[data-install-message]').innerText(), halfway.message);
      assert.equal(await line.locator('[data-install-percent]').innerText(), '43%');
      assert.equal(await line.locator('[data-install-bar]').getAttribute('style'), 'width: 42.5%;');
      await page.screenshot({ path: join(artefactDir, 'automation_updater_installing.png'), fullPage: true });

      // The schedule tab keeps the panel, so the polling goes on there.
      await page.click('[data-tab="schedule"]');
      await page.clock.runFor(300);
      assert.equal(await count(page, 'get_update_status'), polls0 + 2);
      await page.click('[data-tab="updater"]');
      await page.clock.runFor(300);
      assert.equal(await count(page, 'get_update_status'), polls0 + 3);
      await line.locator('[data-install-message]', { hasText: launching.message }).waitFor();
      assert.equal(await line.locator('[data-install-percent]').innerText(), '100%');
      assert.equal(await line.locator('[data-install-bar]').getAttribute('style'), 'width: 100%;');

      // A failed poll is skipped: the last status stays.
      await failWith(page, { get_update_status: '상태 조회 실패' });
      await page.clock.runFor(300);
      assert.equal(await count(page, 'get_update_status'), polls0 + 4);
      await settled(page);
      assert.equal(await line.locator('[data-install-message]').innerText(), launching.message);
      await failWith(page, {});

      // Started: the button stays busy and the polling goes on until the program ends.
      await release(page, 'download_and_install_update');
      await toast(page, 'success', '업데이트 설치 프로그램을 실행했습니다. 잠시 후 앱이 재시작됩니다.').waitFor();
      assert.equal(await busy.isDisabled(), true);
      await page.clock.runFor(300);
      assert.equal(await count(page, 'get_update_status'), polls0 + 5);

      // Leaving the page stops the polling.
      await page.click('[data-nav="overview"]');
      await page.clock.runFor(1200);
      assert.equal(await count(page, 'get_update_status'), polls0 + 5);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('shows a failed installation in the rose box, stops polling and lets it start again', async () => {
    const settings = await loadFixture('app_settings.json');
    const noHash = await loadFixture('update_check_nohash.json');
    const verifyFailed = (await loadFixture('update_verify_refused.json')).error;
    const { page, context } = await open({
      tab: 'updater',
      answers: {
        save_app_settings: settings,
        check_for_updates: noHash,
        get_update_status: await loadFixture('update_status_error.json'),
      },
      fail: { download_and_install_update: verifyFailed },
    });
    try {
      await page.getByRole('button', { name: '업데이트 확인' }).click();
      const install = page.getByRole('button', { name: `v${noHash.latestVersion} 다운로드 및 설치` });
      await install.waitFor();
      assert.equal(await page.locator('[data-result-sha]').count(), 0);
      const polls0 = await count(page, 'get_update_status');
      await hold(page, 'download_and_install_update');
      await install.click();
      await page.clock.runFor(300);
      assert.equal(await count(page, 'get_update_status'), polls0 + 1);
      await page.locator('[data-install-message]', { hasText: verifyFailed }).waitFor();
      await release(page, 'download_and_install_update');
      await toast(page, 'error', verifyFailed).waitFor();
      assert.equal(await page.locator('[data-update-error]').innerText(), verifyFailed);
      assert.equal(await install.isEnabled(), true);
      assert.deepEqual((await recordedCalls(page, 'download_and_install_update'))[0].args, {
        downloadUrl: noHash.downloadUrl,
        expectedSha256: '',
        version: noHash.latestVersion,
      });
      // The poll stops in an effect of the drawing that shows the failure.
      await settled(page);
      await page.clock.runFor(900);
      assert.equal(await count(page, 'get_update_status'), polls0 + 1);
      assert.equal(await page.locator('[data-install-progress]').count(), 0);
      await page.screenshot({ path: join(artefactDir, 'automation_updater_failed.png'), fullPage: true });
      // A new attempt clears the box and shows the last run's status until its first poll answers.
      await hold(page, 'download_and_install_update');
      await setAnswers(page, { get_update_status: downloading(0, 0, '업데이트 서버에서 설치 파일을 받는 중...') });
      await install.click();
      await page.getByRole('button', { name: '설치 파일 다운로드 중...' }).waitFor();
      assert.equal(await page.locator('[data-update-error]').count(), 0);
      assert.equal(await page.locator('[data-install-message]').innerText(), verifyFailed);
      await page.clock.runFor(300);
      await page.locator('[data-install-message]', { hasText: '업데이트 서버에서 설치 파일을 받는 중...' }).waitFor();
      assert.equal(await page.locator('[data-install-percent]').innerText(), '0%');
    } finally {
      await context.close();
    }
  });
});

describe('automation in the preview', () => {
  async function openPreview(tab) {
    return openApp(suite, { host: false, nav: 'operations', tab });
  }

  it('test-runs with the preview sample and checks without an install button', async () => {
    const { page, context, errors } = await openPreview('schedule');
    try {
      await page.locator('[data-card="schedule"]').waitFor();
      await page.getByRole('button', { name: '지금 예약 작업 테스트 실행' }).click();
      await toast(page, 'success', '예약 점검 작업을 즉시 실행했습니다.').waitFor();
      assert.equal(
        await page.locator('[data-card="last-run"] h3').innerText(),
        '최근 자동 예약 점검 결과 (2026-12-15 09:00:00)',
      );
      assert.equal(await page.locator('[data-last-summary]').innerText(), '미리보기 모드 실행 예시');
      assert.equal(await page.getByRole('button', { name: '생성된 리포트 위치 열기' }).count(), 0);
      await page.screenshot({ path: join(artefactDir, 'automation_preview_schedule.png'), fullPage: true });

      await page.click('[data-tab="updater"]');
      await page.getByRole('button', { name: '업데이트 확인' }).click();
      await toast(page, 'success', '현재 최신 버전(v1.3.1)을 사용 중입니다.').waitFor();
      assert.equal(await page.locator('[data-result-title]').innerText(), '최신 버전입니다 (현재 v1.3.1 / 서버 v1.3.1)');
      assert.equal(await page.locator('[data-update-result] button').count(), 0);
      await page.screenshot({ path: join(artefactDir, 'automation_preview_updater.png'), fullPage: true });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
