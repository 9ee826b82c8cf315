// The cleanup rules tab on the fake host, from the cleaner's saved answers:
// rule scan with its progress card, the safe selection, dry run and the
// confirmed real clean.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, eventually, loadFixture, openApp, pageSuite, settled } from './harness.mjs';
import { recordedCalls, release, setAnswers } from './fakehost.mjs';

const suite = pageSuite();

const open = (config = {}) => openApp(suite, { ...config, nav: 'maintenance', ready: '[data-card="rules"]' });

const count = async (page, cmd) => (await recordedCalls(page, cmd)).length;
const selectedCount = (page) => page.locator('[data-rule][data-selected="true"]').count();
const button = (page, name) => page.locator('[data-card="rules"]').getByRole('button', { name, exact: false });
const cleanButton = (page) => page.locator('[data-card="rules"]').getByRole('button', { name: /^선택 정리/ });

// The real clean of the captures: the temp folder (emptied) and the Gradle cache (its folder removed).
const CLEANED_IDS = ['win_user_temp', 'gradle_cache'];

/** Leaves exactly the rules of ids ticked (the safe selection is drawn first). */
async function selectOnly(page, rules, ids) {
  const safe = rules.filter((r) => r.tier === 1 && r.reclaimableBytes > 0);
  await eventually(async () => assert.equal(await selectedCount(page), safe.length));
  for (const r of safe) if (!ids.includes(r.id)) await page.locator(`[data-rule="${r.id}"]`).click();
  await eventually(async () => assert.equal(await selectedCount(page), ids.length));
}

describe('rules tab', () => {
  it('scans with a progress card, selects the safe caches, previews and cleans after the danger confirmation', async () => {
    const scanning = await loadFixture('cleaner_scanning.json');
    const scanned = await loadFixture('cleaner_scanned.json');
    const dry = await loadFixture('cleaner_dry.json');
    const cleaned = await loadFixture('cleaner_cleaned.json');
    // No snapshot yet: the backend answers none until the scan.
    const { page, context, errors } = await open();
    try {
      assert.equal(await page.locator('[data-rules-empty]').innerText(), "우측 상단의 '용량 스캔' 버튼을 눌러 확인하세요.");
      assert.equal(await button(page, '용량 스캔').isDisabled(), false);
      for (const name of ['안전 캐시만 선택', '미리보기', '선택 정리 (0 MB)']) {
        assert.equal(await button(page, name).isDisabled(), true, name);
      }

      await setAnswers(page, { start_cleaner_scan: null, get_cleaner_snapshot: scanning });
      await button(page, '용량 스캔').click();
      const card = page.locator('[data-job-card="scan_rules"]');
      await card.waitFor();
      assert.equal(await count(page, 'start_cleaner_scan'), 1);
      assert.equal(await page.locator('[data-rules-empty]').innerText(), '스캔된 항목부터 실시간으로 표시됩니다...');
      const job = scanning.scanJob;
      const pct = Math.min(100, Math.round((job.completed / job.total) * 100));
      assert.equal(await card.locator('[data-job-title]').innerText(), `${job.title || '작업 진행 중'} (${job.completed}/${job.total} · ${pct}%)`);
      assert.equal(await card.locator('[data-job-bar]').getAttribute('style'), `width: ${pct}%;`);
      assert.equal(await button(page, '용량 스캔').isDisabled(), true);
      await page.screenshot({ path: join(artefactDir, 'cleaner_scanning.png'), fullPage: true });

      // The shell polls while the scan runs; the finished snapshot fills the list.
      // The poll's timer is set up in an effect of the drawing of the running scan.
      await settled(page);
      const polls = await count(page, 'get_cleaner_snapshot');
      await setAnswers(page, { get_cleaner_snapshot: scanned });
      await page.clock.runFor(300);
      assert.equal(await count(page, 'get_cleaner_snapshot'), polls + 1);
      await page.locator('[data-rule]').first().waitFor();
      assert.equal(await card.count(), 0);
      const safe = scanned.rules.filter((r) => r.tier === 1 && r.reclaimableBytes > 0);
      const shown = scanned.rules.filter((r) => r.exists && r.reclaimableBytes > 0);
      assert.equal(await page.locator('[data-rule]').count(), shown.length);
      // The safe selection follows the list in an effect, one drawing later.
      await eventually(async () => assert.equal(await selectedCount(page), safe.length));
      const hidden = scanned.rules.length - shown.length;
      await page.getByText(`0 B·미설치 표시 (${hidden})`).waitFor();

      // Un-ticking everything refills the safe selection at once.
      for (const r of safe) await page.locator(`[data-rule="${r.id}"]`).click();
      await eventually(async () => assert.equal(await selectedCount(page), safe.length));
      // Un-ticking one keeps the others.
      await page.locator(`[data-rule="${safe[0].id}"]`).click();
      assert.equal(await page.locator(`[data-rule="${safe[0].id}"]`).getAttribute('data-selected'), 'false');
      await page.locator(`[data-rule="${safe[0].id}"]`).click();
      await page.screenshot({ path: join(artefactDir, 'cleaner_rules.png'), fullPage: true });

      // The open button opens the folder without toggling the row.
      await setAnswers(page, { open_in_explorer: null });
      await page.locator(`[data-rule="${safe[1].id}"]`).getByRole('button', { name: '탐색기에서 열기' }).click();
      assert.deepEqual((await recordedCalls(page, 'open_in_explorer'))[0].args, { path: safe[1].resolvedPath });
      assert.equal(await page.locator(`[data-rule="${safe[1].id}"]`).getAttribute('data-selected'), 'true');

      // Dry run: no confirmation.
      await setAnswers(page, { start_clean_execution: null, get_cleaner_snapshot: dry });
      await button(page, '미리보기').click();
      await page.locator('[data-clean-result="dry"]').waitFor();
      const held = [...safe.slice(1).map((r) => r.id), safe[0].id];
      assert.deepEqual((await recordedCalls(page, 'start_clean_execution'))[0].args, { ruleIds: held, dryRun: true });
      assert.match(await page.locator('[data-clean-result]').innerText(), /^\[미리보기 결과\] 확보 예정: /);

      // Real clean: the danger confirmation lists the rules; cancel sends nothing.
      const total = safe.reduce((s, r) => s + r.reclaimableBytes, 0);
      await page.locator('[data-card="rules"]').getByRole('button', { name: /^선택 정리/ }).click();
      const dialog = page.getByRole('dialog', { name: '선택한 항목을 실제로 삭제할까요?' });
      const text = await dialog.innerText();
      assert.match(text, new RegExp(`선택하신 ${safe.length}개 규칙\\(예상 확보 용량 `));
      for (const r of safe) assert.ok(text.includes(r.name), r.name);
      await page.screenshot({ path: join(artefactDir, 'cleaner_confirm.png') });
      await dialog.getByRole('button', { name: '취소' }).click();
      assert.equal(await count(page, 'start_clean_execution'), 1);
      await page.locator('[data-card="rules"]').getByRole('button', { name: /^선택 정리/ }).click();
      await setAnswers(page, { get_cleaner_snapshot: cleaned });
      await dialog.getByRole('button', { name: '삭제 실행' }).click();
      await page.locator('[data-clean-result="real"]').waitFor();
      assert.deepEqual((await recordedCalls(page, 'start_clean_execution'))[1].args, { ruleIds: held, dryRun: false });
      assert.match(await page.locator('[data-clean-result]').innerText(), /^\[정리 완료\] 확보: .* · 처리 항목 \d+개 · 잠긴 파일 건너뜀 \d+개$/);
      assert.ok(total > 0);
      assert.deepEqual(errors.filter((e) => !e.includes('not found')), []);
    } finally {
      await context.close();
    }
  });

  it('measures the list anew after a real clean: sizes after it, no open button for a removed folder, nothing left to clean', async () => {
    const scanned = await loadFixture('cleaner_scanned.json');
    const cleaned = await loadFixture('cleaner_cleaned.json');
    const rescanned = await loadFixture('cleaner_rescanned.json');
    const running = { ...scanned, cleanJob: { ...scanned.cleanJob, running: true, title: '디스크 정리 (2개 규칙)', total: 2 } };
    // The clean's own answer keeps the sizes measured before it.
    for (const id of CLEANED_IDS) assert.ok(cleaned.rules.find((r) => r.id === id).reclaimableBytes > 0, id);
    const { page, context, errors } = await open({
      answers: { get_cleaner_snapshot: scanned, start_clean_execution: null, start_cleaner_scan: null },
      hold: ['start_cleaner_scan'],
    });
    try {
      await selectOnly(page, scanned.rules, CLEANED_IDS);
      await setAnswers(page, { get_cleaner_snapshot: running });
      await cleanButton(page).click();
      await page.getByRole('dialog', { name: '선택한 항목을 실제로 삭제할까요?' }).getByRole('button', { name: '삭제 실행' }).click();
      await page.locator('[data-job-card="clean"]').waitFor();
      await settled(page);
      await setAnswers(page, { get_cleaner_snapshot: cleaned });
      await page.clock.runFor(300);
      await page.locator('[data-clean-result="real"]').waitFor();

      // The shell measures the list again; the scan's snapshot replaces the old sizes.
      await setAnswers(page, { get_cleaner_snapshot: rescanned });
      await release(page, 'start_cleaner_scan');
      const shown = rescanned.rules.filter((r) => r.exists && r.reclaimableBytes > 0);
      await eventually(async () =>
        assert.deepEqual(await page.locator('[data-rule]').evaluateAll((rows) => rows.map((r) => r.dataset.rule)), shown.map((r) => r.id)),
      );
      // The held selection has nothing left: the real clean is not offered.
      assert.equal(await cleanButton(page).innerText(), '선택 정리 (0\u00a0MB)');
      assert.equal(await cleanButton(page).isDisabled(), true);
      assert.match(await page.locator('[data-clean-result]').innerText(), /^\[정리 완료\] /);

      // The removed folder reads as missing and offers no folder to open; the emptied one stays openable.
      await page.getByText(/^0 B·미설치 표시/).click();
      const gradle = page.locator('[data-rule="gradle_cache"]');
      await eventually(async () => assert.equal(await gradle.locator('[data-rule-size]').innerText(), '경로 없음'));
      assert.equal(await gradle.getByRole('button', { name: '탐색기에서 열기' }).count(), 0);
      const temp = page.locator('[data-rule="win_user_temp"]');
      assert.equal(await temp.locator('[data-rule-size]').innerText(), '0\u00a0MB');
      assert.equal(await temp.getByRole('button', { name: '탐색기에서 열기' }).count(), 1);
      assert.equal(await count(page, 'start_cleaner_scan'), 1);
      await page.screenshot({ path: join(artefactDir, 'cleaner_after_clean.png'), fullPage: true });
      assert.deepEqual(errors.filter((e) => !e.includes('not found')), []);
    } finally {
      await context.close();
    }
  });

  it('offers no real clean of a selection that a scan measured at 0 bytes', async () => {
    const scanned = await loadFixture('cleaner_scanned.json');
    const rescanned = await loadFixture('cleaner_rescanned.json');
    const { page, context } = await open({ answers: { get_cleaner_snapshot: scanned, start_cleaner_scan: null } });
    try {
      await selectOnly(page, scanned.rules, CLEANED_IDS);
      assert.equal(await cleanButton(page).isDisabled(), false);
      await setAnswers(page, { get_cleaner_snapshot: rescanned });
      await button(page, '용량 스캔').click();
      await eventually(async () => assert.equal(await cleanButton(page).innerText(), '선택 정리 (0\u00a0MB)'));
      assert.equal(await cleanButton(page).isDisabled(), true);
      // The dry run stays: it only measures.
      assert.equal(await button(page, '미리보기').isDisabled(), false);
      // A rule with something left makes the real clean possible again.
      await page.locator('[data-rule="discord_cache"]').click();
      await eventually(async () => assert.equal(await cleanButton(page).isDisabled(), false));
    } finally {
      await context.close();
    }
  });

  it('shows a refused scan as the backend sentence and fetches nothing', async () => {
    const refused = (await loadFixture('cleaner_scan_refused.json')).error;
    const { page, context } = await open({ fail: { start_cleaner_scan: refused } });
    try {
      const n = await count(page, 'get_cleaner_snapshot');
      await button(page, '용량 스캔').click();
      await page.locator('[data-toast="error"]', { hasText: refused }).waitFor();
      assert.equal(await count(page, 'get_cleaner_snapshot'), n);
    } finally {
      await context.close();
    }
  });

  it('ignores row clicks while a clean runs and shows its card', async () => {
    const scanned = await loadFixture('cleaner_scanned.json');
    const running = { ...scanned, cleanJob: { ...scanned.cleanJob, running: true, title: '정리 중', total: 0, completed: 0, currentPath: '/tmp/x' } };
    const { page, context } = await open({ answers: { get_cleaner_snapshot: running, cancel_clean_execution: null } });
    try {
      const card = page.locator('[data-job-card="clean"]');
      await card.waitFor();
      assert.equal(await card.locator('[data-job-title]').innerText(), '정리 중');
      assert.equal(await card.locator('[data-job-bar]').getAttribute('data-job-bar'), 'pulse');
      assert.equal(await card.locator('[data-job-path]').innerText(), '검사 중: /tmp/x');
      const safe = running.rules.filter((r) => r.tier === 1 && r.reclaimableBytes > 0);
      await eventually(async () => assert.equal(await selectedCount(page), safe.length));
      const row = page.locator('[data-rule]').first();
      const before = await row.getAttribute('data-selected');
      await row.click();
      await settled(page);
      assert.equal(await row.getAttribute('data-selected'), before);
      await card.getByRole('button', { name: '중단' }).click();
      assert.equal(await count(page, 'cancel_clean_execution'), 1);
    } finally {
      await context.close();
    }
  });
});
