// The report tab on the fake host, from real answers: the default request
// and its keys, the choices, the saved path and the Markdown preview, the
// copy to the clipboard, a failed save after a good one, and the defaults
// again after leaving the tab; and the tab in the browser preview.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, loadFixture, openApp, pageSuite, settled } from './harness.mjs';
import { recordedCalls, release } from './fakehost.mjs';

const suite = pageSuite();

async function openReportTab(page) {
  await page.click('[data-nav="operations"]');
  await page.click('[data-tab="report"]');
  await page.locator('[data-panel="report"]').waitFor();
}

async function open(config = {}) {
  const answers = {
    parse_sfc_cbs_log: await loadFixture('sfc_not_found.json'),
    get_repair_history: [],
    export_diagnostic_report: await loadFixture('report_html.json'),
    ...(config.answers ?? {}),
  };
  const ctx = await openApp(suite, { answers, hold: config.hold, permissions: ['clipboard-read', 'clipboard-write'] });
  await openReportTab(ctx.page);
  return ctx;
}

const saveButton = (page) => page.locator('[data-card="report-export"] button', { hasText: /바탕화면에 리포트 저장|리포트 생성 중\.\.\./ });
const requests = async (page) => (await recordedCalls(page, 'export_diagnostic_report')).map((c) => c.args);
const checkedFlags = (page) =>
  page.locator('[data-include]').evaluateAll((boxes) => boxes.filter((b) => b.checked).map((b) => b.dataset.include));

describe('report tab', () => {
  it('saves with the defaults, shows the path and the Markdown, and copies it', async () => {
    const html = await loadFixture('report_html.json');
    const { page, context, errors } = await open({ hold: ['export_diagnostic_report'] });
    try {
      assert.deepEqual(await page.locator('[data-card="report-export"] label').allInnerTexts(), [
        '시스템 사양 · 드라이브 · RAM 현황',
        'Windows 장애 · 이벤트 로그 분석 및 해결방안',
        '디스크 정리 가능 항목 스캔',
        '메모리(RAM) 테스트 최신 결과',
        '시스템 복구 및 SFC(CBS.log) 처리 결과',
      ]);
      assert.equal((await checkedFlags(page)).length, 5);
      assert.equal(await page.getByRole('button', { name: 'HTML (보기/인쇄용)' }).getAttribute('aria-pressed'), 'true');
      assert.equal(await page.locator('[data-report-days] option:checked').innerText(), '최근 7일');
      assert.equal(await page.locator('[data-card="report-preview"]').count(), 0);

      await saveButton(page).click();
      assert.equal(await saveButton(page).innerText(), '리포트 생성 중...');
      assert.equal(await saveButton(page).isDisabled(), true);
      await release(page, 'export_diagnostic_report');
      await page.locator('[data-report-saved]').waitFor();
      const sent = await requests(page);
      assert.equal(sent.length, 1);
      // The keys in their order, and no outputPath: the backend saves on the Desktop.
      assert.equal(
        JSON.stringify(sent[0]),
        '{"request":{"format":"html","includeOverview":true,"includeLogs":true,"includeCleaner":true,"includeMemtest":true,"includeRepairs":true,"logDays":7}}',
      );
      assert.equal(await page.locator('[data-report-saved]').innerText(), `저장 완료: ${html.savedPath}`);
      assert.equal(await page.locator('[data-report-preview]').innerText(), html.previewMarkdown);
      // No toast from this tab.
      assert.equal(await page.locator('[data-toast]', { hasText: '리포트' }).count(), 0);
      await page.screenshot({ path: join(artefactDir, 'report_saved.png'), fullPage: true });

      await page.getByRole('button', { name: 'Markdown 복사' }).click();
      await page.getByRole('button', { name: '복사됨' }).waitFor();
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), html.previewMarkdown);
      await page.clock.runFor(1800);
      await page.getByRole('button', { name: 'Markdown 복사' }).waitFor();
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('sends the chosen format, range and sections', async () => {
    const md = await loadFixture('report_md_1day.json');
    const { page, context } = await open({ answers: { export_diagnostic_report: md } });
    try {
      await page.getByRole('button', { name: 'Markdown (.md)' }).click();
      assert.equal(await page.getByRole('button', { name: 'Markdown (.md)' }).getAttribute('aria-pressed'), 'true');
      await page.selectOption('[data-report-days]', { label: '최근 24시간' });
      for (const flag of ['includeOverview', 'includeCleaner', 'includeMemtest', 'includeRepairs']) await page.click(`[data-include="${flag}"]`);
      assert.deepEqual(await checkedFlags(page), ['includeLogs']);
      // Nothing is sent before the button.
      assert.equal((await requests(page)).length, 0);
      await saveButton(page).click();
      await page.locator('[data-report-saved]').waitFor();
      assert.deepEqual(await requests(page), [
        {
          request: {
            format: 'md', includeOverview: false, includeLogs: true, includeCleaner: false, includeMemtest: false,
            includeRepairs: false, logDays: 1,
          },
        },
      ]);
      assert.match(await page.locator('[data-report-saved]').innerText(), /^저장 완료: .*\.md$/);
      assert.match(await page.locator('[data-report-preview]').innerText(), /## 2\. Windows 장애·로그 분석 \(최근 1일\)/);
    } finally {
      await context.close();
    }
  });

  it('shows a failed save in the rose box and keeps the earlier result; leaving resets', async () => {
    const html = await loadFixture('report_html.json');
    const failed = await loadFixture('report_save_failed.json');
    const { page, context } = await open();
    try {
      await saveButton(page).click();
      await page.locator('[data-report-saved]').waitFor();
      await page.evaluate((sentence) => {
        window.__fake.fail = { export_diagnostic_report: sentence };
      }, failed.error);
      await saveButton(page).click();
      await page.locator('[data-report-error]').waitFor();
      assert.equal(await page.locator('[data-report-error]').innerText(), failed.error);
      assert.equal(await page.locator('[data-report-saved]').innerText(), `저장 완료: ${html.savedPath}`);
      assert.equal(await page.locator('[data-report-preview]').innerText(), html.previewMarkdown);
      await page.screenshot({ path: join(artefactDir, 'report_failed.png'), fullPage: true });
      // The next save clears the box when it starts.
      await page.evaluate(() => {
        window.__fake.fail = {};
      });
      await saveButton(page).click();
      await page.locator('[data-report-error]').waitFor({ state: 'detached' });

      // Change the choices, leave and come back: the defaults, no result.
      await page.getByRole('button', { name: 'Markdown (.md)' }).click();
      await page.click('[data-include="includeLogs"]');
      await page.click('[data-tab="repair"]');
      await page.click('[data-tab="report"]');
      assert.equal(await page.getByRole('button', { name: 'HTML (보기/인쇄용)' }).getAttribute('aria-pressed'), 'true');
      assert.equal((await checkedFlags(page)).length, 5);
      assert.equal(await page.locator('[data-report-days]').inputValue(), '7');
      assert.equal(await page.locator('[data-report-saved]').count(), 0);
      assert.equal(await page.locator('[data-card="report-preview"]').count(), 0);
    } finally {
      await context.close();
    }
  });

  it('does nothing on copy when the Markdown is empty', async () => {
    const html = await loadFixture('report_html.json');
    const { page, context } = await open({ answers: { export_diagnostic_report: { ...html, previewMarkdown: '' } } });
    try {
      await page.evaluate(() => navigator.clipboard.writeText('before'));
      await saveButton(page).click();
      await page.locator('[data-card="report-preview"]').waitFor();
      await page.getByRole('button', { name: 'Markdown 복사' }).click();
      await settled(page);
      assert.equal(await page.getByRole('button', { name: '복사됨' }).count(), 0);
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'before');
    } finally {
      await context.close();
    }
  });
});

describe('report tab in the browser preview', () => {
  it('answers the preview result', async () => {
    const { page, context, errors } = await openApp(suite, { host: false });
    try {
      await openReportTab(page);
      await saveButton(page).click();
      await page.locator('[data-report-saved]').waitFor();
      assert.equal(await page.locator('[data-report-saved]').innerText(), '저장 완료: 미리보기 모드에서는 파일이 저장되지 않습니다.');
      assert.equal(
        await page.locator('[data-report-preview]').innerText(),
        '# ZOV_AVODUZ 미리보기 리포트\n\nZOV_AVODUZ 데스크톱 앱에서 실제 데이터를 저장할 수 있습니다.',
      );
      await page.screenshot({ path: join(artefactDir, 'preview_report.png'), fullPage: true });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
