// The page inside a (fake) desktop host: answers saved from the backend,
// recorded calls, failures and events.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, eventually, loadFixture, openApp, pageSuite, settled } from './harness.mjs';
import { recordedCalls, setAnswers, telemetrySequence } from './fakehost.mjs';

const suite = pageSuite();

const open = (config = {}) => openApp(suite, config);

const text = (page, sel) => page.locator(sel).first().innerText();

// The disk-job and RAM-test records: the backend does not answer these
// commands yet, so the test builds them in the shape of its field tables.
function job(kind, over = {}) {
  return {
    kind, running: false, cancelled: false, title: '', currentPath: '', completed: 0, total: 0,
    filesProcessed: 0, bytesProcessed: 0, elapsedSeconds: 0, error: null, ...over,
  };
}
function snapshot(over = {}) {
  return {
    scanJob: job('scan_rules'), exploreJob: job('explore_dir'), cleanJob: job('clean'),
    largeFilesJob: job('large_files'), duplicatesJob: job('duplicates'),
    rules: [], explorePath: '', dirEntries: [], largeFiles: [], duplicateGroups: [], cleanResult: null, ...over,
  };
}
function memStatus(state, over = {}) {
  return {
    state, allocatedMb: 1024, threads: 4, currentPass: 1, totalPasses: 2, currentPattern: 'Solid',
    progressPercent: 10, elapsedSeconds: 1, throughputMbS: 900, verifiedBytes: 0, errorCount: 0, errors: [],
    message: '테스트 대기 중', ...over,
  };
}
const rule = (id) => ({
  id, name: id, category: 'c', tier: 1, reasonBadge: '', rawPath: '', resolvedPath: '', action: 'clear_dir',
  safety: 'safe', description: '', exists: true, reclaimableBytes: 1024, targetItemCount: 1, keptNote: null,
});

describe('fake host', () => {
  it('shows the backend answers, the host controls and no preview text', async () => {
    const { page, context } = await open();
    try {
      const overview = await loadFixture('system_overview.json');
      assert.equal(await text(page, '[data-header-host]'), overview.hostName);
      assert.equal(await text(page, '[data-overview-host]'), overview.hostName);
      assert.equal(await text(page, '[data-host-mode]'), 'ZOV_AVODUZ · 시스템 트레이 상주');
      await page.getByRole('button', { name: '트레이로' }).click();
      await page.getByRole('button', { name: '완전 종료' }).click();
      const cmds = (await recordedCalls(page)).map((c) => c.cmd);
      assert.ok(cmds.includes('hide_to_tray') && cmds.includes('quit_app'));
      // Start-up: the seven loads, then the desktop-only status and settings.
      for (const c of ['get_system_overview', 'analyze_windows_logs', 'get_physical_disks_health', 'get_reliability_history',
        'get_security_posture', 'get_cleaner_snapshot', 'get_memory_test_status', 'get_live_telemetry', 'get_blackbox_status',
        'get_app_settings']) {
        assert.equal((await recordedCalls(page, c)).length >= 1, true, c);
      }
      assert.deepEqual((await recordedCalls(page, 'analyze_windows_logs'))[0].args, { days: 7 });
      // The saved settings ask for an update check against their URL.
      const settings = await loadFixture('app_settings.json');
      assert.deepEqual((await recordedCalls(page, 'check_for_updates'))[0].args, { serverUrl: settings.updateServerUrl });
      assert.equal(await page.evaluate(() => window.__listenerCount()), 1);
      // The disk chip "Unknown" of the saved disk list costs 12 storage points.
      assert.equal(await page.locator('[data-disk-chip]').first().innerText(), 'HDD: Unknown');
    } finally {
      await context.close();
    }
  });

  it('shows a failed overview as the error toast with the backend sentence, gone after 4.5 s', async () => {
    const sentence = (await loadFixture('kill_refused.json')).error;
    const { page, context } = await open({ fail: { get_system_overview: sentence } });
    try {
      const toast = page.locator('[data-toast="error"]', { hasText: '시스템 정보 조회 실패' });
      assert.equal(await toast.innerText(), `시스템 정보 조회 실패: ${sentence}`);
      assert.equal(await text(page, '[data-header-host]'), '연결 중...');
      assert.equal(await text(page, '[data-overview-host]'), '시스템 점검');
      // The log analysis is not answered by the backend yet: its own toast.
      assert.equal(
        await page.locator('[data-toast="error"]', { hasText: '로그 분석 실패' }).innerText(),
        '로그 분석 실패: Command analyze_windows_logs not found',
      );
      await page.clock.runFor(4499);
      await settled(page);
      assert.equal(await toast.count(), 1);
      await page.clock.runFor(1);
      await eventually(async () => assert.equal(await page.locator('[data-toast]').count(), 0));
    } finally {
      await context.close();
    }
  });

  it('keeps at most four toasts, the oldest leaving first', async () => {
    const sentence = (await loadFixture('kill_refused.json')).error;
    // A fixed random part and the paused clock: toasts raised within one
    // millisecond must still be told apart.
    const { page, context } = await open({
      fail: { get_system_overview: sentence },
      initScripts: [() => { Math.random = () => 0.5; }],
    });
    try {
      // two toasts from start-up; three refreshes add three overview failures
      const refresh = page.getByRole('button', { name: '상태 새로고침' });
      for (let i = 0; i < 3; i++) {
        await refresh.click();
        await page.clock.runFor(10);
      }
      // The button is off while a refresh runs: on again, its toasts are drawn.
      await eventually(async () => assert.equal(await refresh.isEnabled(), true));
      const toasts = page.locator('[data-toast]');
      assert.equal(await toasts.count(), 4);
      assert.equal(await toasts.first().innerText(), `시스템 정보 조회 실패: ${sentence}`);
      await page.locator('[data-toast]').first().getByRole('button', { name: '닫기' }).click();
      assert.equal(await toasts.count(), 3);
      // each of the three left leaves at its own time-out, not with another's
      await page.clock.runFor(4500);
      await eventually(async () => assert.equal(await toasts.count(), 0));
    } finally {
      await context.close();
    }
  });

  it('draws the live chart from the telemetry answers', async () => {
    const samples = await telemetrySequence();
    const { page, context } = await open({ sequences: { get_live_telemetry: samples } });
    try {
      await page.clock.runFor(1500 * 3);
      await eventually(async () => assert.equal(await text(page, '[data-live-count]'), '최근 4샘플 (1.5초 간격)'));
      const y = (v) => (132 - (Math.min(100, Math.max(0, v)) / 100) * 116).toFixed(1);
      const xs = ['28.0', '196.0', '364.0', '532.0'];
      const expect = (key) => samples.map((s, i) => `${xs[i]},${y(s[key])}`).join(' ');
      assert.equal(await page.locator('[data-line="cpu"]').getAttribute('points'), expect('cpuUsagePercent'));
      assert.equal(await page.locator('[data-line="ram"]').getAttribute('points'), expect('memoryPercent'));
      assert.equal(await text(page, '[data-live-ram]'), `${samples[3].memoryPercent.toFixed(1)}%`);
      await page.screenshot({ path: join(artefactDir, 'fakehost_overview.png') });
    } finally {
      await context.close();
    }
  });

  it('polls the cleanup snapshot every 300 ms only while a job runs, then announces its end', async () => {
    const running = snapshot({ scanJob: job('scan_rules', { running: true, completed: 1, total: 15, filesProcessed: 1234, elapsedSeconds: 0.5 }) });
    const { page, context } = await open({ answers: { get_cleaner_snapshot: running } });
    try {
      const polls = async () => (await recordedCalls(page, 'get_cleaner_snapshot')).length;
      assert.equal(await polls(), 1);
      assert.equal(await text(page, '[data-job="scan"]'), '디스크 규칙 스캔\n1/15 · 1,234파일 · 0.5s');
      // The poll's timer is set up in an effect of that drawing.
      await settled(page);
      await page.clock.runFor(900);
      assert.equal(await polls(), 4);
      await setAnswers(page, { get_cleaner_snapshot: snapshot({ rules: [rule('a'), rule('b'), rule('c')] }) });
      await page.clock.runFor(300);
      assert.equal(await polls(), 5);
      assert.equal(await page.locator('[data-toast="success"]').innerText(), '규칙 스캔 완료 (3개 항목)');
      assert.equal(await page.locator('[data-jobs]').count(), 0);
      await settled(page);
      await page.clock.runFor(3000);
      assert.equal(await polls(), 5);
      assert.equal(await page.getByText('규칙 스캔 완료 (3개 항목)').count(), 1);
    } finally {
      await context.close();
    }
  });

  it('polls the RAM test every 400 ms only while it runs', async () => {
    const { page, context } = await open({ answers: { get_memory_test_status: memStatus('running', { progressPercent: 42.4 }) } });
    try {
      const polls = async () => (await recordedCalls(page, 'get_memory_test_status')).length;
      assert.equal(await text(page, '[data-job="memtest"]'), 'RAM 테스트 (1024\u00a0MB)\nPass 1/2 · 42%');
      await settled(page);
      await page.clock.runFor(800);
      assert.equal(await polls(), 3);
      await setAnswers(page, { get_memory_test_status: memStatus('completed', { message: '메모리 오류 없음', progressPercent: 100 }) });
      await page.clock.runFor(400);
      assert.equal(await page.locator('[data-toast="success"]').innerText(), '메모리 오류 없음');
      await settled(page);
      await page.clock.runFor(2000);
      assert.equal(await polls(), 4);
    } finally {
      await context.close();
    }
  });

  it('lists a duplicate scan with its detail and cancels it from the sidebar', async () => {
    const dups = snapshot({ duplicatesJob: job('duplicates', { running: true, completed: 2, total: 3, filesProcessed: 12345, elapsedSeconds: 4.2 }) });
    const { page, context } = await open({ answers: { get_cleaner_snapshot: dups, cancel_duplicate_scan: null } });
    try {
      const row = page.locator('[data-job="dups"]');
      assert.equal(await row.innerText(), '중복 파일 정밀 검사\n2/3 · 12,345파일 · 4.2s');
      assert.match(await text(page, '[data-jobs]'), /백그라운드 작업 \(1\)/);
      await row.getByRole('button', { name: '작업 중단' }).click();
      assert.deepEqual(await recordedCalls(page, 'cancel_duplicate_scan'), [{ cmd: 'cancel_duplicate_scan', args: {} }]);
      await row.getByRole('button', { name: '중복 파일 정밀 검사' }).click();
      assert.equal(await page.locator('[data-card="duplicates"]').count(), 1);
    } finally {
      await context.close();
    }
  });

  it('follows the black box event and shows an available update', async () => {
    const settings = await loadFixture('app_settings.json');
    const update = {
      currentVersion: '1.3.1', latestVersion: '1.4.0', updateAvailable: true, releaseDate: '2026-12-18', notes: '',
      downloadUrl: 'http://127.0.0.1:9/setup.exe', sha256: '', sizeBytes: 0, checkedUrl: settings.updateServerUrl,
    };
    const { page, context } = await open({ answers: { check_for_updates: update } });
    try {
      await page.getByRole('button', { name: '업데이트 v1.4.0' }).waitFor();
      assert.equal(await page.locator('[data-nav="operations"]').getByText('NEW', { exact: true }).count(), 1);
      assert.equal(await page.getByText('트레이 블랙박스 감시 중').count(), 0);
      await page.evaluate(() => window.__emit('blackbox-changed', true));
      await page.getByText('트레이 블랙박스 감시 중').waitFor();
      await page.evaluate(() => window.__emit('blackbox-changed', false));
      await page.getByText('트레이 블랙박스 감시 중').waitFor({ state: 'detached' });
      await page.getByRole('button', { name: '업데이트 v1.4.0' }).click();
      assert.equal(await page.locator('[data-panel="automation"]').count(), 1);
      assert.equal(await page.locator('[role="tab"][aria-selected="true"]').innerText(), '프로그램 업데이트\nv1.4.0');
    } finally {
      await context.close();
    }
  });

  it('runs the full check-up in its order: 7 days of logs, the rule scan, large files of 50 MB', async () => {
    const { page, context } = await open({ answers: { start_cleaner_scan: null, start_large_files_scan: null, get_cleaner_snapshot: snapshot() } });
    try {
      await page.getByRole('button', { name: '원클릭 종합검진' }).click();
      await page.getByRole('button', { name: '원클릭 종합검진' }).waitFor();
      const calls = (await recordedCalls(page)).map((c) => c.cmd);
      const from = calls.lastIndexOf('analyze_windows_logs');
      const scan = calls.indexOf('start_cleaner_scan');
      const large = calls.indexOf('start_large_files_scan');
      assert.ok(from >= 0 && from < scan && scan < large && large < calls.lastIndexOf('get_cleaner_snapshot'));
      assert.deepEqual((await recordedCalls(page, 'analyze_windows_logs')).at(-1).args, { days: 7 });
      assert.deepEqual((await recordedCalls(page, 'start_large_files_scan'))[0].args, { minMb: 50 });
    } finally {
      await context.close();
    }
  });
});
