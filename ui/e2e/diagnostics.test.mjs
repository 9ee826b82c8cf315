// The diagnostics page and its black box tab, on the fake host with answers
// saved from real zov-invoke runs (capture-diagnostics.sh): a made-up drive
// C: with Kernel-Power 41 incidents, synthetic crash dumps, a stand-in
// Ollama and a recorded black box session; and in preview mode.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, eventually, loadFixture, openApp, pageSuite, settled } from './harness.mjs';
import { recordedCalls, setAnswers } from './fakehost.mjs';

const suite = pageSuite();
const fx = {};
before(async () => {
  for (const name of [
    'logs_1', 'logs_7', 'logs_30', 'dump_kernel', 'dump_app', 'dump_missing', 'ollama_models', 'ollama_empty', 'ollama_down',
    'ollama_pull', 'ai_result', 'ai_refused', 'blackbox_status_unclosed', 'blackbox_sessions', 'blackbox_detail_crash',
    'blackbox_detail_missing', 'sensor_sample', 'blackbox_started', 'blackbox_recording_1', 'blackbox_recording_2',
    'blackbox_sessions_recording', 'blackbox_stopped', 'blackbox_sessions_stopped', 'blackbox_cleared',
    'blackbox_sessions_cleared', 'blackbox_status_cleared',
  ]) {
    fx[name] = await loadFixture(`${name}.json`);
  }
});

function diagnosticsAnswers() {
  return {
    get_blackbox_status: fx.blackbox_status_unclosed,
    list_blackbox_sessions: fx.blackbox_sessions,
    get_live_sensor_snapshot: fx.sensor_sample,
    get_blackbox_session_detail: fx.blackbox_detail_crash,
    check_ollama_status: fx.ollama_down,
    launch_ollama_pull: fx.ollama_pull,
    run_local_ai_diagnosis: fx.ai_result,
    open_in_explorer: null,
  };
}

const logsByDays = () => [1, 7, 30].map((days) => ({ args: { days }, answer: fx[`logs_${days}`] }));

function open(config = {}) {
  const answers = { ...diagnosticsAnswers(), ...(config.answers ?? {}) };
  const byArgs = { analyze_windows_logs: logsByDays(), analyze_dump_file: [{ args: { path: fx.dump_kernel.path }, answer: fx.dump_kernel }] };
  return openApp(suite, {
    answers, byArgs, fail: config.fail, delays: config.delays, permissions: ['clipboard-read', 'clipboard-write'],
    nav: 'diagnostics', tab: config.tab,
  });
}

const count = async (page, cmd) => (await recordedCalls(page, cmd)).length;
const text = (page, sel) => page.locator(sel).innerText();

describe('diagnostics page header', () => {
  it('shows the tabs with their badges and reloads for the chosen range', async () => {
    const { page, context, errors } = await open();
    try {
      const logs = fx.logs_7;
      const badge = async (id) => {
        const b = page.locator(`[data-tab="${id}"] span`);
        return (await b.count()) ? b.innerText() : null;
      };
      assert.equal(await text(page, 'h1'), '장애 · 돌연사 추적');
      assert.equal(await badge('blackbox'), String(logs.suddenReboot.kp41Count));
      assert.equal(await badge('summary'), String(logs.appRankings.length));
      assert.equal(await badge('timeline'), String(logs.timeline.length));
      assert.equal(await badge('dumps_ai'), String(logs.minidumps.length));
      assert.match(await page.locator('[data-tab="dumps_ai"] span').getAttribute('class'), /amber/);
      assert.equal(await page.locator('[data-days="7"]').getAttribute('aria-pressed'), 'true');
      assert.equal(await page.locator('[data-warnings]').count(), 0);

      await page.click('[data-days="30"]');
      await page.locator(`[data-tab="timeline"] span:text-is("${fx.logs_30.timeline.length}")`).waitFor();
      assert.deepEqual((await recordedCalls(page, 'analyze_windows_logs')).at(-1).args, { days: 30 });
      assert.equal(await page.locator('[data-days="30"]').getAttribute('aria-pressed'), 'true');
      const analyses = await count(page, 'analyze_windows_logs');
      await page.getByRole('button', { name: '새로고침', exact: true }).click();
      assert.equal(await count(page, 'analyze_windows_logs'), analyses + 1);
      assert.deepEqual((await recordedCalls(page, 'analyze_windows_logs')).at(-1).args, { days: 30 });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('disables the range and refresh buttons while an analysis runs', async () => {
    const { page, context } = await open({ delays: { analyze_windows_logs: 2000 } });
    try {
      await page.clock.runFor(2000);
      await page.locator(`[data-tab="timeline"] span:text-is("${fx.logs_7.timeline.length}")`).waitFor();
      await page.click('[data-days="1"]');
      for (const sel of ['[data-days="1"]', '[data-days="7"]', '[data-days="30"]']) assert.equal(await page.locator(sel).isDisabled(), true);
      assert.equal(await page.getByRole('button', { name: '새로고침', exact: true }).isDisabled(), true);
      // The previous analysis stays until the new one arrives.
      assert.equal(await text(page, '[data-tab="timeline"] span'), String(fx.logs_7.timeline.length));
      await page.clock.runFor(2000);
      await page.locator(`[data-tab="timeline"] span:text-is("${fx.logs_1.timeline.length}")`).waitFor();
      assert.equal(await page.locator('[data-days="1"]').isDisabled(), false);
    } finally {
      await context.close();
    }
  });
});

describe('black box tab', () => {
  it('shows the Kernel-Power 41 verdict, the incidents and the recorder', async () => {
    const { page, context, errors } = await open();
    try {
      const sr = fx.logs_7.suddenReboot;
      const verdict = page.locator('[data-card="verdict"]');
      await verdict.waitFor();
      assert.equal(await text(page, `[data-verdict="${sr.verdictLevel}"]`), sr.verdictTitle);
      assert.match(await page.locator('[data-verdict]').getAttribute('class'), /rose/);
      assert.equal(await text(page, '[data-verdict-summary]'), sr.verdictSummary);
      assert.match(await text(page, '[data-counter="silent"]'), new RegExp(`^돌연사 \\(Bugcheck=0\\)\\s+${sr.silentPowerCutCount}\\s*건$`));
      assert.match(await text(page, '[data-counter="badblock"]'), new RegExp(`${sr.badBlockEvents} / ${sr.gpuTdrEvents}\\s*건$`));
      assert.equal(await text(page, '[data-readout="autoReboot"]'), 'BSOD 자동 재부팅: 켜짐 (AutoReboot=1)');
      assert.equal(await text(page, '[data-readout="fastStartup"]'), 'Windows 빠른 시작: 켜짐 (Hiberboot=1)');

      const rows = page.locator('[data-table="incidents"] tbody tr');
      assert.equal(await rows.count(), Math.min(8, sr.incidents.length));
      for (let i = 0; i < (await rows.count()); i++) {
        const inc = sr.incidents[i];
        const cells = await rows.nth(i).locator('td').allInnerTexts();
        assert.deepEqual(cells, [
          inc.timestamp,
          inc.bugcheckHex,
          String(inc.powerButtonTimestamp),
          String(inc.sleepInProgress),
          inc.classificationLabel,
          inc.lastActiveEvent ?? '-',
        ]);
        const chip = await rows.nth(i).locator('td:nth-child(5) span').getAttribute('class');
        assert.match(chip, inc.classification === 'hardware_power_cut' ? /rose/ : /amber/);
      }
      assert.ok(sr.incidents.some((i) => i.lastActiveEvent === null), 'the fixture has an incident without a last event');

      // The recorder: the unclosed session, the sample of the measurement, the saved sessions.
      const crashed = fx.blackbox_status_unclosed.unclosedCrashSession;
      const banner = page.locator('[data-banner="unclosed"]');
      await banner.waitFor();
      assert.match(await banner.innerText(), new RegExp(`비정상 종료 직전 블랙박스 기록 발견 \\(${crashed.lastSampleAt}\\)`));
      // The session id is set apart by its type face, not by Markdown backticks.
      assert.match(await banner.innerText(), new RegExp(`세션 ${crashed.sessionId}이 정상 종료 표식 없이 끊겼습니다 \\(${crashed.sampleCount}초 분량\\)\\.`));
      assert.equal(await banner.locator('code').innerText(), crashed.sessionId);
      const s = fx.sensor_sample;
      assert.match(await text(page, '[data-tile="cpu"]'), new RegExp(`${s.cpuUsagePct.toFixed(1)}%\\s+${s.cpuFreqMhz} MHz`));
      assert.match(await text(page, '[data-tile="thermal"]'), s.thermalZoneC === null ? /미지원\/대기/ : new RegExp(`${s.thermalZoneC.toFixed(1)} °C`));
      if (s.gpuName === null && s.gpuTempC === null && s.gpuUtilPct === null) {
        assert.match(await text(page, '[data-tile="gpu"]'), /-\s+그래픽 어댑터 확인 중/);
      }
      assert.match(await text(page, '[data-tile="mem"]'), new RegExp(`${s.memUsedPct.toFixed(1)}%\\s+${s.memUsedMb.toLocaleString('ko-KR')} MB`));
      assert.match(await text(page, '[data-tile="mem"]'), new RegExp(s.topProcess.replace(/[()]/g, '\\$&')));
      assert.match(
        await text(page, '[data-sessions]'),
        new RegExp(`저장된 블랙박스 세션 \\(${fx.blackbox_sessions.length}개 · 클릭 시 직전 60초 타임라인 표시\\)`),
      );
      const first = page.locator(`[data-session="${crashed.sessionId}"]`);
      assert.match(await first.innerText(), /돌연사 의심/);
      assert.match(await first.getAttribute('class'), /border-rose/);

      // The banner opens the session's last seconds, newest first.
      await banner.getByRole('button', { name: '직전 60초 원인 분석 보기' }).click();
      const detail = page.locator(`[data-detail="${crashed.sessionId}"]`);
      await detail.waitFor();
      const d = fx.blackbox_detail_crash;
      assert.deepEqual((await recordedCalls(page, 'get_blackbox_session_detail')).at(-1).args, { sessionId: crashed.sessionId });
      assert.match(await detail.innerText(), new RegExp(`블랙박스 세션 상세: ${crashed.sessionId} \\(직전 ${d.tailSamples.length}초 · 최신순\\)`));
      for (const note of d.diagnosisNotes) assert.ok((await text(page, '[data-notes]')).includes(`• ${note}`));
      const tail = detail.locator('[data-table="tail"] tbody tr');
      assert.equal(await tail.count(), d.tailSamples.length);
      const newest = d.tailSamples.at(-1);
      assert.equal(await tail.first().locator('td').first().innerText(), newest.timestamp);
      assert.equal(await tail.first().getAttribute('data-newest'), 'true');
      assert.equal(await tail.last().locator('td').first().innerText(), d.tailSamples[0].timestamp);
      await page.screenshot({ path: join(artefactDir, 'diagnostics_blackbox.png'), fullPage: true });
      await detail.getByRole('button', { name: '닫기' }).click();
      assert.equal(await detail.count(), 0);

      // No poll while the recorder is stopped.
      const status = await count(page, 'get_blackbox_status');
      const lists = await count(page, 'list_blackbox_sessions');
      await page.clock.runFor(6000);
      assert.equal(await count(page, 'get_blackbox_status'), status);
      // A window focus reloads the status and the sessions.
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      assert.equal(await count(page, 'get_blackbox_status'), status + 1);
      assert.equal(await count(page, 'list_blackbox_sessions'), lists + 1);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('sends the two setting buttons to the repair tab', async () => {
    for (const [label, dialogTitle] of [
      ['BSOD 자동 재부팅 끄기', 'BSOD 자동 재부팅 끄기 실행'],
      ['빠른 시작 끄기', 'Windows 빠른 시작 끄기 실행'],
    ]) {
      const { page, context } = await open();
      try {
        await page.getByRole('button', { name: label }).click();
        assert.equal(await page.locator('main').getAttribute('data-page'), 'operations');
        assert.equal(await page.locator('[role="tab"][aria-selected="true"]').innerText(), '원클릭 복구 · SFC');
        // The repair tab asks first; cancelling runs nothing.
        const dialog = page.getByRole('dialog', { name: dialogTitle });
        await dialog.waitFor();
        assert.match(await dialog.innerText(), /Windows UAC 권한 확인 창이 표시됩니다\./);
        await dialog.getByRole('button', { name: '취소' }).click();
        assert.equal(await dialog.count(), 0);
        assert.equal((await recordedCalls(page, 'run_repair_action')).length, 0);
      } finally {
        await context.close();
      }
    }
  });

  it('polls the status every 1.5 s only while recording and while the tab is shown', async () => {
    const { page, context } = await open({ answers: { get_blackbox_status: fx.blackbox_status_cleared, list_blackbox_sessions: [] } });
    try {
      const toggle = page.locator('[data-toggle]');
      await toggle.waitFor();
      assert.equal(await toggle.innerText(), '블랙박스 1초 기록 시작');
      await setAnswers(page, { start_blackbox_recording: fx.blackbox_started, list_blackbox_sessions: fx.blackbox_sessions_recording });
      await toggle.click();
      await page.locator('[data-toast="success"]', { hasText: '돌연사 블랙박스 1초 상시 기록을 시작했습니다.' }).waitFor();
      assert.equal(await toggle.innerText(), `기록 중지 (00:00 · ${fx.blackbox_started.samplesWritten}줄)`);
      assert.match(await toggle.getAttribute('class'), /btn-danger/);

      const rec = fx.blackbox_recording_2;
      await setAnswers(page, { get_blackbox_status: rec });
      // The poll's timer is set up in an effect of the drawing of the started recorder.
      await settled(page);
      const status0 = await count(page, 'get_blackbox_status');
      const lists0 = await count(page, 'list_blackbox_sessions');
      await page.clock.runFor(1499);
      assert.equal(await count(page, 'get_blackbox_status'), status0);
      await page.clock.runFor(1);
      assert.equal(await count(page, 'get_blackbox_status'), status0 + 1);
      const mmss = `${String(Math.floor(rec.elapsedSeconds / 60)).padStart(2, '0')}:${String(rec.elapsedSeconds % 60).padStart(2, '0')}`;
      await eventually(async () => assert.equal(await toggle.innerText(), `기록 중지 (${mmss} · ${rec.samplesWritten}줄)`));
      // The tiles follow the recording's own sample.
      assert.match(await text(page, '[data-tile="cpu"]'), new RegExp(`^CPU 부하 · 클럭\\s+${rec.latestSample.cpuUsagePct.toFixed(1)}%`));
      await page.clock.runFor(3000);
      assert.equal(await count(page, 'get_blackbox_status'), status0 + 3);
      assert.equal(await count(page, 'list_blackbox_sessions'), lists0, 'the poll never reloads the sessions');

      // Another tab: the panel is gone and so is its poll.
      await page.click('[data-tab="summary"]');
      const hidden = await count(page, 'get_blackbox_status');
      await page.clock.runFor(6000);
      assert.equal(await count(page, 'get_blackbox_status'), hidden);

      // Back: a fresh load, and the poll again since the recorder still runs.
      await page.click('[data-tab="blackbox"]');
      assert.equal(await count(page, 'get_blackbox_status'), hidden + 1);
      await page.locator('[data-panel="blackbox"][data-recording="true"]').waitFor();
      await settled(page);
      await page.clock.runFor(1500);
      assert.equal(await count(page, 'get_blackbox_status'), hidden + 2);

      // Stopped from the tray: the event reloads, the button turns emerald, the poll ends.
      await setAnswers(page, { get_blackbox_status: fx.blackbox_stopped, list_blackbox_sessions: fx.blackbox_sessions_stopped });
      await page.evaluate(() => window.__emit('blackbox-changed', false));
      await eventually(async () => assert.equal(await toggle.innerText(), '블랙박스 1초 기록 시작'));
      assert.match(await toggle.getAttribute('class'), /btn-primary/);
      await settled(page);
      const stopped = await count(page, 'get_blackbox_status');
      await page.clock.runFor(6000);
      assert.equal(await count(page, 'get_blackbox_status'), stopped);

      // Another page while recording: no poll either.
      await setAnswers(page, { get_blackbox_status: rec });
      await page.evaluate(() => window.__emit('blackbox-changed', true));
      await page.locator('[data-panel="blackbox"][data-recording="true"]').waitFor();
      await settled(page);
      await page.clock.runFor(1500);
      assert.equal(await count(page, 'get_blackbox_status'), stopped + 2);
      await page.click('[data-nav="hardware"]');
      const away = await count(page, 'get_blackbox_status');
      await page.clock.runFor(6000);
      assert.equal(await count(page, 'get_blackbox_status'), away);
    } finally {
      await context.close();
    }
  });

  it('stops, clears the finished sessions, opens the folder and reports failures as the backend words them', async () => {
    const { page, context } = await open({
      answers: {
        get_blackbox_status: fx.blackbox_recording_2,
        list_blackbox_sessions: fx.blackbox_sessions_recording,
        stop_blackbox_recording: fx.blackbox_stopped,
        clear_blackbox_sessions: fx.blackbox_cleared,
      },
    });
    try {
      const toggle = page.locator('[data-toggle]');
      await page.locator('[data-sessions]').waitFor();
      assert.match(await toggle.innerText(), /^기록 중지/);
      await setAnswers(page, { list_blackbox_sessions: fx.blackbox_sessions_stopped });
      await toggle.click();
      await page.locator('[data-toast="info"]', { hasText: '돌연사 블랙박스 1초 기록을 중지하고 저장했습니다.' }).waitFor();
      assert.equal(await toggle.innerText(), '블랙박스 1초 기록 시작');
      assert.match(await text(page, '[data-sessions]'), new RegExp(`\\(${fx.blackbox_sessions_stopped.length}개 ·`));
      for (const s of fx.blackbox_sessions_stopped.slice(0, 6)) {
        const chip = s.suspectedCrash ? '돌연사 의심' : s.cleanlyClosed ? '정상 종료' : '기록 중';
        assert.match(await page.locator(`[data-session="${s.sessionId}"]`).innerText(), new RegExp(chip));
      }

      await page.getByRole('button', { name: '로그 폴더' }).click();
      assert.deepEqual((await recordedCalls(page, 'open_in_explorer')).at(-1).args, { path: fx.blackbox_stopped.storageDir });

      await setAnswers(page, { list_blackbox_sessions: fx.blackbox_sessions_cleared, get_blackbox_status: fx.blackbox_status_cleared });
      await page.getByRole('button', { name: '완료 세션 정리' }).click();
      await page.locator('[data-toast="success"]', { hasText: `이전 블랙박스 세션 ${fx.blackbox_cleared}개를 정리했습니다.` }).waitFor();
      assert.equal(await page.locator('[data-sessions]').count(), 0);
      assert.equal(await page.locator('[data-banner="unclosed"]').count(), 0);

      // A failing detail and a failing start: the backend's sentence alone; the held status stays.
      await page.evaluate((m) => {
        window.__fake.fail = { start_blackbox_recording: m };
      }, '블랙박스 시작 오류: 저장 폴더를 만들 수 없습니다');
      await toggle.click();
      await page.locator('[data-toast="error"]', { hasText: '블랙박스 시작 오류: 저장 폴더를 만들 수 없습니다' }).waitFor();
      assert.equal(await toggle.innerText(), '블랙박스 1초 기록 시작');
      await page.evaluate(() => {
        window.__fake.fail = { get_live_sensor_snapshot: '실시간 센서 측정 오류: 시간 초과' };
      });
      await page.getByRole('button', { name: '센서 즉시 측정' }).click();
      await page.locator('[data-toast="error"]', { hasText: '센서 측정 실패: 실시간 센서 측정 오류: 시간 초과' }).waitFor();
    } finally {
      await context.close();
    }
  });

  it('shows the detail failure as the backend words it', async () => {
    const { page, context } = await open({ fail: { get_blackbox_session_detail: fx.blackbox_detail_missing.error } });
    try {
      await page.locator(`[data-session="${fx.blackbox_sessions[0].sessionId}"]`).click();
      await page.locator('[data-toast="error"]', { hasText: fx.blackbox_detail_missing.error }).waitFor();
      assert.equal(await text(page, '[data-toast="error"]'), fx.blackbox_detail_missing.error);
    } finally {
      await context.close();
    }
  });
});

describe('summary tab', () => {
  it('shows the counters, the daily chart, the guide and the ranking', async () => {
    const { page, context, errors } = await open({ tab: 'summary' });
    try {
      const logs = fx.logs_7;
      for (const [id, n] of [['bsod', logs.bsodCount], ['hang', logs.appHangCount], ['crash', logs.appCrashCount], ['precursor', logs.precursorCount]]) {
        assert.match(await text(page, `[data-counter="${id}"]`), new RegExp(`\\s${n}\\s*건$`));
      }
      // One slot per date of the timeline (at most 14), the busiest filling the plot.
      const dates = [...new Set(logs.timeline.map((e) => e.timestamp.slice(0, 10)))].sort().slice(-14);
      const days = page.locator('[data-chart="daily"] [data-day]');
      assert.equal(await days.count(), dates.length);
      assert.deepEqual(await page.locator('[data-chart="daily"] text').allTextContents(), dates.map((d) => d.slice(5)));
      const heights = await page.$$eval('[data-chart="daily"] [data-day]', (groups) =>
        groups.map((g) => [...g.querySelectorAll('rect')].reduce((s, r) => s + Number(r.getAttribute('height')), 0)),
      );
      assert.ok(Math.abs(Math.max(...heights) - 90) < 1e-6, `tallest stack ${Math.max(...heights)}`);

      const cards = page.locator('[data-recommendation]');
      assert.equal(await cards.count(), logs.recommendations.length);
      for (let i = 0; i < logs.recommendations.length; i++) {
        const r = logs.recommendations[i];
        const card = cards.nth(i);
        assert.equal(await card.getAttribute('data-recommendation'), r.id);
        const chip = r.severity === 'critical' ? '긴급 조치' : r.severity === 'warning' ? '권장 조치' : '양호';
        assert.equal(await card.locator('[data-chip="severity"]').innerText(), chip);
        assert.equal(await card.locator('ol li').count(), r.steps.length);
        assert.equal(await card.locator('[data-command]').count(), r.commands.length);
        assert.equal(await card.getByRole('button', { name: '앱에서 바로 복구' }).count(), r.repairActionId ? 1 : 0);
      }
      const ranking = page.locator('[data-table="rankings"] tbody tr');
      assert.equal(await ranking.count(), logs.appRankings.length);
      const top = logs.appRankings[0];
      assert.deepEqual(await ranking.first().locator('td').allInnerTexts(), [
        top.appName, String(top.hangCount), String(top.crashCount), top.topModule ?? '-', top.latestTimestamp,
      ]);
      await page.screenshot({ path: join(artefactDir, 'diagnostics_summary.png'), fullPage: true });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('copies a command with a check mark for 1.8 s from the first copy', async () => {
    const { page, context } = await open({ tab: 'summary' });
    try {
      const cmd = fx.logs_7.recommendations.flatMap((r) => r.commands)[0];
      const button = page.locator(`[data-command="${cmd}"]`).first();
      await button.click();
      await page.locator('[data-toast="success"]', { hasText: `명령어가 복사되었습니다: ${cmd}` }).waitFor();
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), cmd);
      assert.equal(await button.locator('[data-copied]').count(), 1);
      await page.clock.runFor(1000);
      await button.click(); // a second copy does not extend the first one's time
      await page.locator('[data-toast="success"]', { hasText: `명령어가 복사되었습니다: ${cmd}` }).nth(1).waitFor();
      await page.clock.runFor(799);
      await settled(page);
      assert.equal(await button.locator('[data-copied]').count(), 1);
      await page.clock.runFor(1);
      await eventually(async () => assert.equal(await button.locator('[data-copied]').count(), 0));

      await page.evaluate(() => {
        navigator.clipboard.writeText = () => Promise.reject(new Error('denied'));
      });
      await button.click();
      await page.locator('[data-toast="error"]', { hasText: '클립보드 복사에 실패했습니다.' }).waitFor();
      assert.equal(await button.locator('[data-copied]').count(), 0);
    } finally {
      await context.close();
    }
  });

  it('sends a repair to the repair tab and the suggested tabs to their pages', async () => {
    const logs = fx.logs_7;
    const withAction = logs.recommendations.find((r) => r.repairActionId);
    const memtest = logs.recommendations.find((r) => r.suggestedTab === 'memtest');
    const cleaner = logs.recommendations.find((r) => r.suggestedTab && r.suggestedTab !== 'memtest');
    assert.ok(withAction && memtest && cleaner, 'the fixture has all three kinds of buttons');
    for (const [rec, label, pageId, tabText] of [
      [withAction, '앱에서 바로 복구', 'operations', '원클릭 복구 · SFC'],
      [memtest, '메모리 테스트로 이동', 'hardware', '메모리 정밀 테스트'],
      [cleaner, '디스크 클리너로 이동', 'maintenance', null],
    ]) {
      const { page, context } = await open({ tab: 'summary' });
      try {
        await page.locator(`[data-recommendation="${rec.id}"]`).getByRole('button', { name: label }).click();
        assert.equal(await page.locator('main').getAttribute('data-page'), pageId);
        if (tabText) assert.equal(await page.locator('[role="tab"][aria-selected="true"]').innerText(), tabText);
        else assert.equal(await page.locator('[data-card="rules"]').count(), 1);
        if (pageId === 'operations') {
          // A repair asked for from here always opens the repair tab's confirmation.
          const dialog = page.getByRole('dialog');
          await dialog.waitFor();
          assert.match(await dialog.getAttribute('aria-label'), / 실행$/);
          assert.equal((await recordedCalls(page, 'run_repair_action')).length, 0);
        }
      } finally {
        await context.close();
      }
    }
  });

  it('opens the timeline filtered by a ranking row and clears the filter', async () => {
    const { page, context } = await open({ tab: 'summary' });
    try {
      const app = fx.logs_7.appRankings.find((a) => a.hangCount > 0 && a.crashCount > 0);
      await page.locator(`[data-table="rankings"] tr[data-app="${app.appName}"]`).click();
      assert.equal(await page.locator('[data-tab="timeline"]').getAttribute('aria-selected'), 'true');
      assert.equal(await page.locator('input[placeholder="프로세스, DLL, 키워드"]').inputValue(), app.appName);
      const term = app.appName.toLowerCase();
      const expected = fx.logs_7.timeline.filter((e) =>
        [e.summary, e.provider, e.appName ?? '', e.faultingModule ?? '', e.rawDetails].some((f) => f.toLowerCase().includes(term)),
      );
      assert.equal(await page.locator('[data-list="timeline"] > li').count(), Math.min(50, expected.length));
      assert.ok(expected.length >= app.hangCount + app.crashCount);
      // With the BSOD chip the same search finds nothing.
      await page.click('[data-filter="bsod"]');
      assert.equal(await text(page, '[data-timeline-empty]'), '조건에 맞는 이벤트가 없습니다.');
      await page.click('[data-tab="summary"]');
      await page.getByRole('button', { name: '필터 해제' }).click();
      assert.equal(await page.getByRole('button', { name: '필터 해제' }).count(), 0);
      await page.click('[data-tab="timeline"]');
      assert.equal(await page.locator('input[placeholder="프로세스, DLL, 키워드"]').inputValue(), '');
      assert.equal(await page.locator('[data-filter="bsod"]').getAttribute('aria-pressed'), 'true');
    } finally {
      await context.close();
    }
  });
});

describe('timeline tab', () => {
  it('pages by 50, keeps the count on a refresh and starts again on a change', async () => {
    const { page, context, errors } = await open({ tab: 'timeline' });
    try {
      const rows = page.locator('[data-list="timeline"] > li');
      const total = fx.logs_7.timeline.length;
      assert.ok(total > 50 && total <= 100, `the 7-day fixture has ${total} events`);
      assert.equal(await rows.count(), 50);
      assert.equal(await text(page, '[data-more]'), `${total - 50}개 더 보기 (남은 ${total - 50}건)`);
      // Newest first, as delivered.
      assert.deepEqual(
        await rows.locator('[data-summary]').evaluateAll((els) => els.slice(0, 3).map((e) => e.textContent)),
        fx.logs_7.timeline.slice(0, 3).map((e) => e.summary),
      );
      await page.click('[data-more]');
      assert.equal(await rows.count(), total);
      assert.equal(await page.locator('[data-more]').count(), 0);
      await page.screenshot({ path: join(artefactDir, 'diagnostics_timeline.png'), fullPage: true });

      const analyses = await count(page, 'analyze_windows_logs');
      const refresh = page.getByRole('button', { name: '새로고침', exact: true });
      await refresh.click();
      assert.equal(await count(page, 'analyze_windows_logs'), analyses + 1);
      // Off while the analysis runs: on again once its answer is drawn.
      await eventually(async () => assert.equal(await refresh.isEnabled(), true));
      assert.equal(await rows.count(), total);

      const total30 = fx.logs_30.timeline.length;
      await page.click('[data-days="30"]');
      await page.locator(`[data-tab="timeline"] span:text-is("${total30}")`).waitFor();
      assert.equal(await rows.count(), 50);
      const r = total30 - 50;
      assert.equal(await text(page, '[data-more]'), `${Math.min(50, r)}개 더 보기 (남은 ${r}건)`);
      await page.click('[data-more]');
      assert.equal(await rows.count(), Math.min(100, total30));

      // A chip change starts again at 50, and so does a search.
      await page.click('[data-filter="app_crash"]');
      const crashes = fx.logs_30.timeline.filter((e) => e.category === 'app_crash');
      assert.equal(await rows.count(), Math.min(50, crashes.length));
      await page.click('[data-filter="all"]');
      assert.equal(await rows.count(), 50);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('filters by chip and searches the summary, provider, application, module and details', async () => {
    const { page, context } = await open({ tab: 'timeline' });
    try {
      const tl = fx.logs_7.timeline;
      const rows = page.locator('[data-list="timeline"] > li');
      const labels = await page.locator('[data-filter]').allInnerTexts();
      assert.deepEqual(labels, ['전체', 'BSOD/비정상 종료', '앱 먹통', '앱 충돌', 'GPU 리셋', '디스크/SSD', '하드웨어', '서비스']);
      for (const cat of ['bsod', 'app_hang', 'gpu_reset', 'storage', 'hardware', 'service']) {
        await page.click(`[data-filter="${cat}"]`);
        const n = tl.filter((e) => e.category === cat).length;
        assert.equal(await rows.count(), Math.min(50, n), cat);
        assert.equal(await page.locator(`[data-filter="${cat}"]`).getAttribute('aria-pressed'), 'true');
      }
      await page.click('[data-filter="all"]');
      const search = page.locator('input[placeholder="프로세스, DLL, 키워드"]');
      const module = tl.find((e) => e.faultingModule === 'ntdll.dll');
      assert.ok(module, 'the fixture has an ntdll.dll crash');
      await search.fill('NTDLL');
      const ntdll = tl.filter((e) => [e.summary, e.provider, e.appName ?? '', e.faultingModule ?? '', e.rawDetails].some((f) => f.toLowerCase().includes('ntdll')));
      assert.equal(await rows.count(), ntdll.length);
      await search.fill('   ');
      assert.equal(await rows.count(), 50);
      await search.fill('nvlddmkm');
      assert.ok((await rows.count()) >= 1);
      await page.click('[data-filter="storage"]');
      assert.equal(await text(page, '[data-timeline-empty]'), '조건에 맞는 이벤트가 없습니다.');
    } finally {
      await context.close();
    }
  });

  it('opens one row at a time with its provider, id, exception and details', async () => {
    const { page, context } = await open({ tab: 'timeline' });
    try {
      const tl = fx.logs_7.timeline;
      const crash = tl.find((e) => e.exceptionCode);
      const other = tl.find((e) => e.id !== crash.id && !e.rawDetails);
      await page.locator('input[placeholder="프로세스, DLL, 키워드"]').fill('');
      await page.click('[data-more]');
      const row = page.locator(`[data-event="${crash.id}"]`);
      await row.locator('button').click();
      assert.equal(
        await row.locator('[data-details] div').first().innerText(),
        `Provider: ${crash.provider} | EventID: ${crash.eventId} | Exception: ${crash.exceptionCode}`,
      );
      assert.equal(await row.locator('[data-details] div').nth(1).innerText(), crash.rawDetails || '(세부 데이터 없음)');
      assert.match(await row.innerText(), new RegExp(`${crash.channel} #${crash.eventId}`));
      if (other) {
        const o = page.locator(`[data-event="${other.id}"]`);
        await o.locator('button').click();
        assert.equal(await row.locator('[data-details]').count(), 0);
        assert.equal(await o.locator('[data-details] div').nth(1).innerText(), '(세부 데이터 없음)');
        await o.locator('button').click();
        assert.equal(await page.locator('[data-details]').count(), 0);
      }
    } finally {
      await context.close();
    }
  });
});

describe('dumps and local AI tab', () => {
  it('lists the dumps newest first and analyses one, disabling the list meanwhile', async () => {
    const { page, context, errors } = await open({ tab: 'dumps_ai', delays: { analyze_dump_file: 800 } });
    try {
      const dumps = fx.logs_7.minidumps;
      const buttons = page.locator('[data-list="dumps"] button');
      assert.deepEqual(await buttons.evaluateAll((b) => b.map((x) => x.dataset.dump)), dumps.map((d) => d.fileName));
      await page.locator(`[data-dump="${fx.dump_kernel.fileName}"]`).click();
      assert.deepEqual((await recordedCalls(page, 'analyze_dump_file')).at(-1).args, { path: fx.dump_kernel.path });
      for (let i = 0; i < (await buttons.count()); i++) assert.equal(await buttons.nth(i).isDisabled(), true);
      await page.clock.runFor(800);
      const box = page.locator('[data-dump-result]');
      await box.waitFor();
      const d = fx.dump_kernel;
      const boxText = await box.innerText();
      for (const line of [`유형: ${d.dumpKind}`, `OS/CPU: ${d.osInfo} · ${d.cpuInfo}`, `예외 원인: ${d.crashReason}`, `예외 주소: ${d.crashAddress} · 스레드 ${d.threadCount}개`]) {
        assert.ok(boxText.includes(line), line);
      }
      assert.deepEqual(await box.locator('[data-module]').allInnerTexts(), d.modules);
      assert.equal(await buttons.first().isDisabled(), false);
      await page.screenshot({ path: join(artefactDir, 'diagnostics_dumps.png'), fullPage: true });
      await box.getByRole('button', { name: '닫기' }).click();
      assert.equal(await box.count(), 0);

      // A dump that has gone meanwhile.
      await page.evaluate((m) => {
        window.__fake.fail = { analyze_dump_file: m };
        window.__fake.delays = {};
      }, fx.dump_missing.error);
      await page.locator(`[data-dump="${dumps[1].fileName}"]`).click();
      // The backend's sentence already names the dump: one prefix, not two.
      await eventually(async () => assert.deepEqual(await page.locator('[data-toast="error"]').allInnerTexts(), [fx.dump_missing.error]));
      const unreadable = '덤프 파싱 실패: MDMP 서명이 없습니다 (미니덤프 파일이 아닙니다)';
      await page.evaluate((m) => {
        window.__fake.fail = { analyze_dump_file: m };
      }, unreadable);
      await page.locator(`[data-dump="${dumps[0].fileName}"]`).click();
      await eventually(async () => assert.deepEqual(await page.locator('[data-toast="error"]').allInnerTexts(), [fx.dump_missing.error, unreadable]));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('follows the Ollama flow: not running, no model and the pull, then the models and the diagnosis', async () => {
    const { page, context } = await open({ tab: 'dumps_ai', delays: { run_local_ai_diagnosis: 1000 } });
    try {
      const ai = page.locator('[data-card="ai"]');
      await ai.locator('[data-ollama="down"]').waitFor();
      assert.match(await ai.innerText(), /로컬 Ollama 미실행/);
      assert.deepEqual((await recordedCalls(page, 'check_ollama_status'))[0].args, {});
      assert.ok(!(await ai.innerText()).includes(fx.ollama_down.error), 'the status error is not shown');

      await setAnswers(page, { check_ollama_status: fx.ollama_empty });
      await ai.getByRole('button', { name: '연결 재확인' }).click();
      await ai.locator('[data-ollama="no-models"]').waitFor();
      assert.match(await ai.innerText(), /Ollama 실행 중 · 설치된 모델 없음/);
      await ai.getByRole('button', { name: 'qwen2.5:3b 모델 받기' }).click();
      await page.locator('[data-toast="info"]', { hasText: fx.ollama_pull }).waitFor();
      assert.deepEqual((await recordedCalls(page, 'launch_ollama_pull')).at(-1).args, { model: 'qwen2.5:3b' });

      // After the download: a check selects the first model and checks once more.
      await setAnswers(page, { check_ollama_status: fx.ollama_models });
      const before = await count(page, 'check_ollama_status');
      await ai.getByRole('button', { name: '연결 확인' }).click();
      const select = ai.locator('select');
      await select.waitFor();
      assert.equal(await select.inputValue(), fx.ollama_models.models[0]);
      // The second check comes from an effect of the drawing of the selection.
      await eventually(async () => assert.equal(await count(page, 'check_ollama_status'), before + 2));
      assert.deepEqual(await select.locator('option').allInnerTexts(), fx.ollama_models.models);
      await select.selectOption(fx.ollama_models.models[1]);
      assert.equal(await count(page, 'check_ollama_status'), before + 3);
      await select.selectOption(fx.ollama_models.models[0]);
      await settled(page);

      // The diagnosis over the range in the header, the button busy meanwhile.
      await page.click('[data-days="1"]');
      await settled(page);
      const run = ai.getByRole('button', { name: '로컬 AI 심층 분석' });
      await run.click();
      assert.deepEqual((await recordedCalls(page, 'run_local_ai_diagnosis')).at(-1).args, { model: fx.ollama_models.models[0], days: 1 });
      const busy = ai.getByRole('button', { name: '로컬 AI 추론 중...' });
      assert.equal(await busy.isDisabled(), true);
      assert.equal(await select.isDisabled(), true);
      await page.clock.runFor(1000);
      const secs = (fx.ai_result.durationMs / 1000).toFixed(1);
      await page.locator('[data-toast="success"]', { hasText: `로컬 AI 분석 완료 (${secs}초)` }).waitFor();
      const result = ai.locator('[data-ai-result]');
      assert.match(await result.innerText(), new RegExp(`모델: ${fx.ai_result.model.replace('.', '\\.')}`));
      assert.match(await result.innerText(), new RegExp(`${secs}초 소요`));
      // Line breaks and runs of spaces are kept.
      assert.equal(await result.locator('div.whitespace-pre-wrap').evaluate((e) => e.textContent), fx.ai_result.analysis);
      assert.equal(await result.locator('div.whitespace-pre-wrap').evaluate((e) => getComputedStyle(e).whiteSpace), 'pre-wrap');
      await page.screenshot({ path: join(artefactDir, 'diagnostics_ai.png'), fullPage: true });

      // A failed run keeps the earlier result and shows the backend's sentence.
      await page.evaluate((m) => {
        window.__fake.fail = { run_local_ai_diagnosis: m };
        window.__fake.delays = {};
      }, fx.ai_refused.error);
      await run.click();
      await page.locator('[data-toast="error"]', { hasText: fx.ai_refused.error }).waitFor();
      assert.equal(await result.count(), 1);
    } finally {
      await context.close();
    }
  });
});

describe('diagnostics in preview mode', () => {
  it('shows the preview samples in every tab', async () => {
    const { page, context, errors } = await openApp(suite, { host: false, nav: 'diagnostics' });
    try {
      assert.match(await text(page, '[data-warnings]'), /현재 브라우저 미리보기 모드입니다/);
      const badges = await page.$$eval('[data-tab]', (tabs) => tabs.map((t) => t.querySelector('span')?.textContent ?? null));
      assert.deepEqual(badges, [null, '1', '1', '0']);

      // Black box: the clean verdict in emerald, the preview sensor sample.
      assert.match(await page.locator('[data-verdict="clean"]').getAttribute('class'), /emerald/);
      assert.match(await text(page, '[data-tile="cpu"]'), /12\.0%\s+3696 MHz/);
      assert.match(await text(page, '[data-tile="thermal"]'), /29\.9 °C/);
      assert.match(await text(page, '[data-tile="gpu"]'), /24 °C\s*11\.2 W\s+Preview GPU · 팬 33%/);
      assert.match(await text(page, '[data-tile="mem"]'), /45\.0%\s*14,745 MB\s+chrome\.exe \(4% · 640 MB\)/);
      assert.equal(await page.getByRole('button', { name: '빠른 시작 끄기' }).count(), 1);
      await page.locator('[data-toggle]').click();
      await page.locator('[data-toast="success"]', { hasText: '돌연사 블랙박스 1초 상시 기록을 시작했습니다.' }).waitFor();
      assert.equal(await text(page, '[data-toggle]'), '블랙박스 1초 기록 시작');
      await page.screenshot({ path: join(artefactDir, 'preview_diagnostics_blackbox.png'), fullPage: true });

      await page.click('[data-tab="summary"]');
      const counters = await page.$$eval('[data-counter]', (cs) => cs.map((c) => c.textContent.match(/(\d+)\s*건/)[1]));
      assert.deepEqual(counters, ['0', '2', '1', '1']);
      const bars = page.locator('[data-chart="daily"] rect');
      assert.equal(await bars.count(), 1);
      assert.equal(await bars.getAttribute('height'), '90');
      assert.equal(await page.locator('[data-chart="daily"] text').textContent(), '12-11');

      await page.click('[data-tab="dumps_ai"]');
      assert.match(await text(page, '[data-card="dumps"]'), /감지된 \.dmp 덤프 파일이 없습니다\./);
      assert.match(await text(page, '[data-card="ai"]'), /로컬 Ollama 미실행/);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
