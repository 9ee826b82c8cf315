// The repair tab on the fake host, from real answers: the SFC summary of a
// CBS log, immediate and elevated runs with their confirmation, the console,
// the history, the repair report and its copy; requests from the overview
// through pendingActionId; and the tab in the browser preview.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, loadFixture, openApp, pageSuite, settled } from './harness.mjs';
import { recordedCalls, release, setAnswers } from './fakehost.mjs';

const suite = pageSuite();

async function open(config = {}) {
  const answers = {
    parse_sfc_cbs_log: await loadFixture('sfc_summary.json'),
    get_repair_history: await loadFixture('repair_history_empty.json'),
    ...(config.answers ?? {}),
  };
  const where = config.stayOnOverview ? {} : { nav: 'operations', ready: '[data-panel="repair"]' };
  return openApp(suite, { ...config, answers, permissions: ['clipboard-read', 'clipboard-write'], ...where });
}

const toast = (page, type, text) => page.locator(`[data-toast="${type}"]`, { hasText: text });
const card = (page, id) => page.locator(`[data-action="${id}"]`);
const consoleBlock = (page) => page.locator('[data-console]').innerText();
const runButtons = (page) => page.locator('[data-action] button');

describe('SFC card', () => {
  it('shows the summary of the CBS log with its files and the folded [SR] lines', async () => {
    const sfc = await loadFixture('sfc_summary.json');
    const { page, context, errors } = await open();
    try {
      const box = page.locator('[data-cbs-box]');
      await box.waitFor();
      assert.equal((await recordedCalls(page, 'parse_sfc_cbs_log')).length, 1);
      assert.deepEqual((await recordedCalls(page, 'get_repair_history')).map((c) => c.args), [{}]);
      // The command is set apart by its type face, not by Markdown backticks.
      assert.match(await page.locator('[data-card="sfc"] h3').innerText(), /^SFC \(sfc \/scannow\) \/ CBS\.log 자동 분석 및 복구 리포트$/);
      assert.equal(await page.locator('[data-card="sfc"] h3 code').innerText(), 'sfc /scannow');
      assert.equal(await box.locator('span').first().innerText(), '복구 실패 항목 있음');
      assert.equal(await page.locator('[data-cbs-summary]').innerText(), sfc.summary);
      assert.equal(await page.locator('[data-cbs-session]').innerText(), `${sfc.sessionStart} ~ ${sfc.sessionEnd} · ${sfc.verifiedBatches}배치 검증`);
      assert.deepEqual(
        (await page.locator('[data-cbs-repaired]').innerText()).split('\n').filter(Boolean),
        [`복구된 파일 (${sfc.repairedFiles.length}개)`, ...sfc.repairedFiles.map((f) => `• ${f}`)],
      );
      assert.equal(
        await page.locator('[data-cbs-unrepairable] p').innerText(),
        `복구 불가 파일 (${sfc.unrepairableFiles.length}개) — DISM 복구 후 SFC 재실행 권장`,
      );
      const toggle = page.getByRole('button', { name: `CBS.log 핵심 [SR] 원문 보기 (${sfc.keySrLines.length}줄)` });
      assert.equal(await page.locator('[data-sr-lines]').count(), 0);
      await toggle.click();
      assert.equal(await page.locator('[data-sr-lines]').innerText(), sfc.keySrLines.join('\n'));
      // No history yet: no history card. Ten cards, four immediate.
      assert.equal(await page.locator('[data-card="history"]').count(), 0);
      assert.equal(await page.locator('[data-card="immediate"] [data-action]').count(), 4);
      assert.equal(await page.locator('[data-card="elevated"] [data-action]').count(), 6);
      assert.equal(await page.getByText('즉시 실행', { exact: true }).count(), 4);
      assert.equal(await page.getByText('관리자 콘솔', { exact: true }).count(), 6);
      assert.match(await card(page, 'net_diag').innerText(), /외부 핑\(1\.1\.1\.1\) 상태를 점검합니다\./);
      await page.screenshot({ path: join(artefactDir, 'repair_sfc.png'), fullPage: true });

      // A failed reload keeps what is shown.
      await page.evaluate(() => {
        window.__fake.fail = { get_repair_history: '복구 이력 조회 실패' };
      });
      await page.getByRole('button', { name: 'CBS.log 새로고침' }).click();
      await toast(page, 'error', 'CBS.log 조회 실패: 복구 이력 조회 실패').waitFor();
      assert.equal(await page.locator('[data-cbs-summary]').innerText(), sfc.summary);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('saves the repair report as MD and HTML and copies its Markdown', async () => {
    const report = await loadFixture('repair_report_md.json');
    const { page, context } = await open({ answers: { export_repair_report: report }, hold: ['export_repair_report'] });
    try {
      const md = page.getByRole('button', { name: 'MD 저장' });
      const html = page.getByRole('button', { name: '복구 리포트 저장 (HTML)' });
      await md.click();
      // While it runs both export buttons are off: no second press.
      assert.equal(await md.isDisabled(), true);
      assert.equal(await html.isDisabled(), true);
      await release(page, 'export_repair_report');
      await toast(page, 'success', `복구 결과 리포트 저장 완료: ${report.savedPath}`).waitFor();
      assert.deepEqual((await recordedCalls(page, 'export_repair_report')).map((c) => c.args), [{ format: 'md' }]);
      assert.equal(await page.locator('[data-saved-path]').innerText(), report.savedPath);

      await page.getByRole('button', { name: 'Markdown 복사' }).click();
      await page.getByRole('button', { name: '복사됨' }).waitFor();
      await toast(page, 'success', '복구 리포트 Markdown이 클립보드에 복사되었습니다.').waitFor();
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), report.previewMarkdown);
      await page.clock.runFor(1799);
      await settled(page);
      assert.equal(await page.getByRole('button', { name: '복사됨' }).count(), 1);
      await page.clock.runFor(2);
      await page.getByRole('button', { name: 'Markdown 복사' }).waitFor();

      // A failed export: the sentence alone; the strip stays.
      await page.evaluate(() => {
        window.__fake.fail = { export_repair_report: '복구 리포트 저장 실패: Not a directory (os error 20)' };
      });
      await html.click();
      await release(page, 'export_repair_report');
      await toast(page, 'error', '복구 리포트 저장 실패: Not a directory (os error 20)').waitFor();
      assert.equal((await recordedCalls(page, 'export_repair_report'))[1].args.format, 'html');
      assert.equal(await page.locator('[data-saved-path]').innerText(), report.savedPath);
    } finally {
      await context.close();
    }
  });
});

describe('repair actions', () => {
  it('runs an immediate action without asking, shows the console and reloads the history', async () => {
    const ok = await loadFixture('repair_flush_dns.json');
    const history = await loadFixture('repair_history.json');
    const { page, context, errors } = await open({ answers: { run_repair_action: ok }, hold: ['run_repair_action'] });
    try {
      assert.equal(await consoleBlock(page), '위에서 복구 항목을 실행하거나 아래 실행 이력을 클릭하면 결과가 이곳에 표시됩니다.');
      await card(page, 'flush_dns').getByRole('button', { name: '지금 실행' }).click();
      assert.equal(await page.getByRole('dialog').count(), 0);
      await card(page, 'flush_dns').getByRole('button', { name: '실행 중...' }).waitFor();
      assert.equal(await page.locator('[data-action] button:not([disabled])').count(), 0);
      assert.deepEqual((await recordedCalls(page, 'run_repair_action')).map((c) => c.args), [{ actionId: 'flush_dns' }]);
      await setAnswers(page, { get_repair_history: history });
      await release(page, 'run_repair_action');
      await toast(page, 'success', 'DNS 캐시 초기화 실행 완료').waitFor();
      assert.equal(await consoleBlock(page), `[${ok.title}]\n${ok.stdout}`);
      assert.equal(await page.locator('[data-console-status]').innerText(), '성공 (Exit 0)');
      assert.equal(await page.locator('[data-console-ms]').innerText(), `${ok.durationMs} ms`);
      assert.equal(await page.locator('[data-action] button:not([disabled])').count(), 10);

      // The history, newest first, with its chips.
      const rows = page.locator('[data-card="history"] [data-history]');
      assert.equal(await page.locator('[data-card="history"] h3').innerText(), `최근 복구 실행 이력 (${history.length}건)`);
      assert.deepEqual(
        await rows.evaluateAll((els) => els.map((e) => e.querySelector('span').textContent)),
        history.map((h) => ({ completed: '완료', failed: '실패' })[h.status] ?? '콘솔 실행 중'),
      );
      await page.screenshot({ path: join(artefactDir, 'repair_ran.png'), fullPage: true });

      // A launched row: success, exit 0 and 0 ms, its preview in the block.
      const at = (status) => history.findIndex((h) => h.status === status);
      const launched = history[at('launched')];
      await page.locator(`[data-history-index="${at('launched')}"]`).click();
      assert.equal(await page.locator('[data-console-status]').innerText(), '성공 (Exit 0)');
      assert.equal(await page.locator('[data-console-ms]').innerText(), '0 ms');
      assert.equal(await consoleBlock(page), `[${launched.title}]\n${launched.outputPreview}`);
      // A failed row: 실패, still exit 0.
      await page.locator(`[data-history-index="${at('failed')}"]`).click();
      assert.equal(await page.locator('[data-console-status]').innerText(), '실패 (Exit 0)');

      // "트랜스크립트 갱신" reloads both.
      const before = (await recordedCalls(page, 'parse_sfc_cbs_log')).length;
      await page.getByRole('button', { name: '트랜스크립트 갱신' }).click();
      await page.locator('[data-card="history"]').waitFor();
      assert.equal((await recordedCalls(page, 'parse_sfc_cbs_log')).length, before + 1);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('shows a failed run with its exit code, its stderr and a warning', async () => {
    const { page, context } = await open({ sequences: { run_repair_action: [await loadFixture('repair_flush_dns_failed.json'), await loadFixture('repair_flush_dns_exit1.json')] } });
    try {
      const fd = await loadFixture('repair_flush_dns_failed.json');
      await card(page, 'flush_dns').getByRole('button', { name: '지금 실행' }).click();
      await toast(page, 'warning', 'DNS 캐시 초기화 종료 (코드 -1)').waitFor();
      assert.equal(await page.locator('[data-console-status]').innerText(), '실패 (Exit -1)');
      assert.equal(await consoleBlock(page), `[DNS 캐시 초기화]\n(표준 출력 없음)\n\n[STDERR]\n${fd.stderr}`);
      await card(page, 'flush_dns').getByRole('button', { name: '지금 실행' }).click();
      await toast(page, 'warning', 'DNS 캐시 초기화 종료 (코드 1)').waitFor();
      // A command failure: the toast and the console keeps its last result.
      await page.evaluate(() => {
        window.__fake.fail = { run_repair_action: '지원하지 않는 복구 작업입니다: flush_dns' };
      });
      await card(page, 'flush_dns').getByRole('button', { name: '지금 실행' }).click();
      await toast(page, 'error', '복구 실행 실패: 지원하지 않는 복구 작업입니다: flush_dns').waitFor();
      assert.equal(await page.locator('[data-console-status]').innerText(), '실패 (Exit 1)');
      assert.equal(await card(page, 'flush_dns').getByRole('button', { name: '지금 실행' }).isDisabled(), false);
    } finally {
      await context.close();
    }
  });

  it('asks before an elevated action: cancel sends nothing, a refusal and a start', async () => {
    const refused = await loadFixture('repair_elevated_refused.json');
    const started = await loadFixture('repair_elevated_started.json');
    const { page, context, errors } = await open({ answers: { run_repair_action: refused } });
    try {
      await card(page, 'sfc_scan').getByRole('button', { name: '관리자 권한으로 실행' }).click();
      const dialog = page.getByRole('dialog', { name: '시스템 파일 무결성 복구 실행' });
      assert.match(await dialog.innerText(), /명령어 "sfc \/scannow"를 실행합니다\. Windows UAC 권한 확인 창이 표시됩니다\./);
      await page.screenshot({ path: join(artefactDir, 'repair_confirm.png') });
      await dialog.getByRole('button', { name: '취소' }).click();
      assert.equal(await dialog.count(), 0);
      await card(page, 'sfc_scan').getByRole('button', { name: '관리자 권한으로 실행' }).click();
      await dialog.getByRole('button', { name: '닫기' }).click();
      assert.equal((await recordedCalls(page, 'run_repair_action')).length, 0);

      // The elevation declined.
      await card(page, 'sfc_scan').getByRole('button', { name: '관리자 권한으로 실행' }).click();
      await dialog.getByRole('button', { name: '실행', exact: true }).click();
      await toast(page, 'warning', '시스템 파일 무결성 복구 종료 (코드 -1)').waitFor();
      assert.equal(await page.locator('[data-console-status]').innerText(), '실패 (Exit -1)');
      assert.match(await consoleBlock(page), new RegExp(`\\[STDERR\\]\\n${refused.stderr.replace(/[()]/g, '\\$&')}$`));

      // The console started: the launch message with the transcript path.
      await setAnswers(page, { run_repair_action: started });
      await card(page, 'disable_auto_reboot').getByRole('button', { name: '관리자 권한으로 실행' }).click();
      await page.getByRole('dialog', { name: 'BSOD 자동 재부팅 끄기 실행' }).getByRole('button', { name: '실행', exact: true }).click();
      await toast(page, 'success', 'BSOD 자동 재부팅 끄기 실행 완료').waitFor();
      assert.match(await consoleBlock(page), /트랜스크립트 경로: .*repair_disable_auto_reboot_\d{8}_\d{6}\.log$/);
      assert.deepEqual((await recordedCalls(page, 'run_repair_action')).map((c) => c.args.actionId), ['sfc_scan', 'disable_auto_reboot']);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('requests from other pages', () => {
  // The real log analysis of this machine, with its one recommendation made an
  // actionable warning that asks for the given repair.
  async function logsAsking(actionId) {
    const logs = await loadFixture('logs_week.json');
    logs.recommendations = logs.recommendations.map((r) => ({ ...r, severity: 'warning', repairActionId: actionId }));
    return logs;
  }

  it('asks for an immediate action too, without the UAC sentence, and leaves nothing pending', async () => {
    const { page, context } = await open({
      stayOnOverview: true,
      answers: { analyze_windows_logs: await logsAsking('flush_dns'), run_repair_action: await loadFixture('repair_flush_dns.json') },
    });
    try {
      await page.getByRole('button', { name: '원클릭 복구', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'DNS 캐시 초기화 실행' });
      await dialog.waitFor();
      assert.equal(await page.locator('[role="tab"][aria-selected="true"]').innerText(), '원클릭 복구 · SFC');
      const text = await dialog.innerText();
      assert.match(text, /명령어 "ipconfig \/flushdns"를 실행합니다\./);
      assert.doesNotMatch(text, /UAC/);
      await dialog.getByRole('button', { name: '취소' }).click();
      // Leaving and coming back opens nothing: the request was cleared.
      await page.click('[data-tab="report"]');
      await page.click('[data-tab="repair"]');
      // The panel is drawn anew: a request left pending would open with its loads.
      await page.locator('[data-cbs-box]').waitFor();
      assert.equal(await page.getByRole('dialog').count(), 0);
      assert.equal((await recordedCalls(page, 'run_repair_action')).length, 0);
      // Confirming a second request runs it.
      await page.click('[data-nav="overview"]');
      await page.getByRole('button', { name: '원클릭 복구', exact: true }).click();
      await dialog.getByRole('button', { name: '실행', exact: true }).click();
      await toast(page, 'success', 'DNS 캐시 초기화 실행 완료').waitFor();
      assert.deepEqual((await recordedCalls(page, 'run_repair_action')).map((c) => c.args), [{ actionId: 'flush_dns' }]);
    } finally {
      await context.close();
    }
  });

  it('drops an id outside the catalogue without a message', async () => {
    const { page, context } = await open({ stayOnOverview: true, answers: { analyze_windows_logs: await logsAsking('Flush_DNS') } });
    try {
      await page.getByRole('button', { name: '원클릭 복구', exact: true }).click();
      await page.locator('[data-panel="repair"]').waitFor();
      await page.locator('[data-cbs-box]').waitFor();
      assert.equal(await page.getByRole('dialog').count(), 0);
      assert.equal(await page.locator('[data-toast]', { hasText: '복구' }).count(), 0);
    } finally {
      await context.close();
    }
  });
});

describe('repair tab in the browser preview', () => {
  it('reads 로그 없음, has no history and runs come back failed', async () => {
    const { page, context, errors } = await openApp(suite, { host: false });
    try {
      await page.click('[data-nav="operations"]');
      await page.locator('[data-cbs-box]').waitFor();
      assert.equal(await page.locator('[data-cbs-box] span').first().innerText(), '로그 없음');
      assert.equal(await page.locator('[data-cbs-session]').count(), 0);
      assert.equal(await page.locator('[data-card="history"]').count(), 0);
      await card(page, 'flush_dns').getByRole('button', { name: '지금 실행' }).click();
      await toast(page, 'warning', 'DNS 캐시 초기화 종료 (코드 -1)').waitFor();
      assert.equal(await page.locator('[data-console-status]').innerText(), '실패 (Exit -1)');
      assert.equal(await consoleBlock(page), '[flush_dns]\n(표준 출력 없음)\n\n[STDERR]\n미리보기 모드에서는 실행할 수 없습니다.');
      await page.screenshot({ path: join(artefactDir, 'preview_repair.png'), fullPage: true });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
