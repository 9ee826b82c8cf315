// The page in a plain browser: the client answers with its preview samples.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, eventually, openApp, pageSuite, settled } from './harness.mjs';

const suite = pageSuite();

const open = () => openApp(suite, { host: false });

const text = (page, sel) => page.locator(sel).first().innerText();

describe('preview mode', () => {
  it('shows the header, the footer and the health score of the samples', async () => {
    const { page, context, errors } = await open();
    try {
      assert.equal(await text(page, '[data-header-host]'), 'PREVIEW-PC');
      assert.equal(await text(page, '[data-header-os]'), 'Windows 11 (브라우저 미리보기 모드)');
      assert.equal(await text(page, '[data-drive-chip]'), 'C:\\ 여유 141.10\u00a0GB');
      assert.equal(await text(page, '[data-ram-chip]'), 'RAM 가용 18.00\u00a0GB');
      assert.equal(await text(page, '[data-host-mode]'), '브라우저 미리보기 모드');
      assert.equal(await page.getByText('v1.3.1', { exact: true }).count(), 1);
      assert.equal(await page.getByRole('button', { name: '트레이로' }).count(), 0);
      assert.equal(await page.getByRole('button', { name: '완전 종료' }).count(), 0);
      assert.equal(await page.getByText('NEW', { exact: true }).count(), 0);

      assert.equal(await text(page, '[data-score-total]'), '93');
      assert.equal(await text(page, '[data-score-grade]'), '등급 S');
      assert.equal(await page.locator('[data-score-arc]').getAttribute('stroke'), '#10b981');
      const notes = await page.locator('[data-pillar-note]').allInnerTexts();
      assert.deepEqual(notes, ['앱 오류 3건', 'C: 여유 141 GB', 'RAM 사용 44%', '스캔 전']);
      const scores = await page.locator('[data-pillar-score]').allInnerTexts();
      assert.deepEqual(scores, ['18 / 25', '25 / 25', '25 / 25', '25 / 25']);
      assert.equal(await page.locator('[data-pillar-bar]').first().getAttribute('data-pillar-bar'), 'amber');

      assert.equal(await text(page, '[data-overview-identity]'), '가동 5시간 7분 · 16 코어');
      assert.equal(await text(page, '[data-drive-free]'), '여유 141.10\u00a0GB / 465.12\u00a0GB');
      assert.equal(await page.locator('[data-drive-bar]').getAttribute('style'), 'width: 70%;');
      assert.equal(await text(page, '[data-security="rtp"]'), '보호 중');
      assert.equal(await text(page, '[data-security="firewall"]'), '활성');
      assert.equal(await page.locator('[data-chart="reliability-waiting"]').count(), 1);
      assert.equal(await text(page, '[data-event-counts]'), 'BSOD 0 · 먹통/충돌 3');
      const event = page.locator('[data-event="preview-1"]');
      assert.match(await event.innerText(), /앱 먹통 \(Hang\)[\s\S]*2026-12-11 10:15:22/);
      const priority = page.locator('[data-priority="preview-rec"]');
      assert.match(await priority.innerText(), /권장/);
      assert.equal(await priority.getByRole('button', { name: '원클릭 복구' }).count(), 1);
      assert.equal(await page.locator('[data-kp41-banner]').count(), 0);

      await page.waitForTimeout(50);
      await page.screenshot({ path: join(artefactDir, 'preview_overview.png') });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('polls the telemetry every 1.5 s and keeps the newest 60 samples', async () => {
    const { page, context } = await open();
    try {
      assert.equal(await text(page, '[data-live-count]'), '최근 1샘플 (1.5초 간격)');
      // One sample: a flat line at 0 while the legend shows the real sample.
      assert.equal(await page.locator('[data-line="cpu"]').getAttribute('points'), '28.0,132.0 532.0,132.0');
      assert.equal(await text(page, '[data-live-cpu]'), '18.4%');
      await page.clock.runFor(1499);
      await settled(page);
      assert.equal(await text(page, '[data-live-count]'), '최근 1샘플 (1.5초 간격)');
      await page.clock.runFor(1);
      await eventually(async () => assert.equal(await text(page, '[data-live-count]'), '최근 2샘플 (1.5초 간격)'));
      await page.clock.runFor(1500);
      await eventually(async () =>
        assert.equal(await page.locator('[data-line="cpu"]').getAttribute('points'), '28.0,110.7 280.0,110.7 532.0,110.7'),
      );
      assert.equal(await page.locator('[data-line="ram"]').getAttribute('points'), '28.0,81.2 280.0,81.2 532.0,81.2');
      await page.clock.runFor(1500 * 70);
      await eventually(async () => assert.equal(await text(page, '[data-live-count]'), '최근 60샘플 (1.5초 간격)'));
    } finally {
      await context.close();
    }
  });

  it('leads every sidebar entry and shortcut somewhere', async () => {
    const { page, context, errors } = await open();
    try {
      for (const [nav, shown] of [
        ['diagnostics', '[data-panel="blackbox"]'],
        ['hardware', '[data-card="processes"]'],
        ['maintenance', '[data-card="rules"]'],
        ['operations', '[data-panel="repair"]'],
      ]) {
        await page.click(`[data-nav="${nav}"]`);
        assert.equal(await page.locator(shown).count(), 1, nav);
        await page.screenshot({ path: join(artefactDir, `preview_${nav}.png`) });
      }
      await page.click('[data-nav="overview"]');
      await page.click('[data-shortcut="hardware/memtest"]');
      assert.equal(await page.locator('[data-card="memtest-setup"]').count(), 1);
      assert.equal(await page.locator('[role="tab"][aria-selected="true"]').innerText(), '메모리 정밀 테스트');
      // A sidebar click keeps the page's tab.
      await page.click('[data-nav="overview"]');
      await page.click('[data-nav="hardware"]');
      assert.equal(await page.locator('[data-card="memtest-setup"]').count(), 1);
      await page.click('[data-nav="overview"]');
      await page.getByRole('button', { name: '원클릭 복구', exact: true }).click();
      // The repair tab asks first, with the UAC sentence of an elevated action.
      const dialog = page.getByRole('dialog', { name: '시스템 파일 무결성 복구 실행' });
      assert.match(await dialog.innerText(), /명령어 "sfc \/scannow"를 실행합니다\. Windows UAC 권한 확인 창이 표시됩니다\./);
      await dialog.getByRole('button', { name: '취소' }).click();
      assert.equal(await page.locator('[data-panel="repair"]').count(), 1);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('runs the full check-up and keeps the button busy meanwhile', async () => {
    const { page, context } = await open();
    try {
      await page.getByRole('button', { name: '원클릭 종합검진' }).click();
      await page.getByText('원클릭 종합검진을 시작합니다 (로그 · SMART · 신뢰성 지수 · 캐시 · 대용량 스캔)').waitFor();
      await page.getByRole('button', { name: '원클릭 종합검진' }).waitFor();
      await page.clock.runFor(4500);
      await eventually(async () => assert.equal(await page.locator('[data-toast]').count(), 0));
    } finally {
      await context.close();
    }
  });
});
