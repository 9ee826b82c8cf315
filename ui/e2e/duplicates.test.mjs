// The duplicates tab on the fake host. The duplicate-finder and recycle-bin
// commands are not answered by the backend yet, so the groups are built in the
// shape of their field tables on a snapshot saved from the cleaner.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, loadFixture, openApp, pageSuite } from './harness.mjs';
import { recordedCalls } from './fakehost.mjs';

const suite = pageSuite();

const MB = 1048576;
const group = (i, n) => ({
  hashShort: `h${String(i).padStart(2, '0')}`, sizeBytes: 8 * MB, wastedBytes: (n - 1) * 8 * MB,
  files: Array.from({ length: n }, (_, k) => ({ path: `C:\\data\\g${i}\\copy${k}.bin`, name: `copy${k}.bin`, modified: '2026-01-02' })),
});

async function open(config = {}) {
  const base = await loadFixture('cleaner_scanned.json');
  const answers = {
    get_cleaner_snapshot: { ...base, ...(config.snapshot ?? {}) },
    start_duplicate_scan: null,
    ...(config.answers ?? {}),
  };
  return openApp(suite, { answers, fail: config.fail, nav: 'maintenance', tab: 'duplicates', ready: '[data-card="duplicates"]' });
}

describe('duplicates tab', () => {
  it('shows 15 of 20 groups, counts every copy and moves them all after the confirmation', async () => {
    const groups = [group(0, 3), ...Array.from({ length: 19 }, (_, i) => group(i + 1, 2))];
    const copies = groups.flatMap((g) => g.files.slice(1).map((f) => f.path));
    const { page, context } = await open({ snapshot: { duplicateGroups: groups }, answers: { trash_multiple_paths: [2, 3145728, ['skipped']] } });
    try {
      await page.locator('[data-group]').first().waitFor();
      assert.equal(await page.locator('[data-group]').count(), 15);
      const first = page.locator('[data-group="h00"]');
      assert.match(await first.innerText(), /해시 #h00 · 3개 동일 파일 \(개당 8\.0 MB\)/);
      assert.equal(await first.getByText('원본 유지').count(), 1);
      assert.equal(await first.getByText('중복 사본').count(), 2);
      const wasted = groups.reduce((s, g) => s + g.wastedBytes, 0) / MB;
      const moveName = `중복 ${copies.length}개 휴지통 이동 (${wasted.toFixed(1)} MB)`;
      await page.screenshot({ path: join(artefactDir, 'duplicates.png'), fullPage: true });
      await page.getByRole('button', { name: moveName }).click();
      const dialog = page.getByRole('dialog', { name: '중복 사본을 휴지통으로 이동할까요?' });
      assert.match(await dialog.innerText(), new RegExp(`동일한 중복 사본 ${copies.length}개\\(${wasted.toFixed(1)} MB\\)만 Windows 휴지통으로 이동합니다\\.`));
      await dialog.getByRole('button', { name: '취소' }).click();
      assert.equal((await recordedCalls(page, 'trash_multiple_paths')).length, 0);
      await page.getByRole('button', { name: moveName }).click();
      await dialog.getByRole('button', { name: '휴지통으로 이동' }).click();
      await page.locator('[data-toast="success"]').waitFor();
      assert.deepEqual((await recordedCalls(page, 'trash_multiple_paths'))[0].args, { paths: copies });
      assert.equal(await page.locator('[data-toast="success"]').innerText(), '중복 파일 2개를 휴지통으로 안전 이동했습니다 (3.0 MB).');
    } finally {
      await context.close();
    }
  });

  it('sends the path as typed with the chosen size; no groups shows the hint', async () => {
    const { page, context } = await open();
    try {
      await page.locator('[data-dup-hint]').waitFor();
      assert.equal(await page.getByRole('button', { name: /휴지통 이동/ }).count(), 0);
      await page.getByLabel('중복 검색 경로').fill(' C:\\x ');
      await page.getByLabel('최소 파일 크기').selectOption('20');
      await page.getByRole('button', { name: '중복 파일 찾기' }).click();
      assert.deepEqual((await recordedCalls(page, 'start_duplicate_scan'))[0].args, { path: ' C:\\x ', minMb: 20 });
    } finally {
      await context.close();
    }
  });

  it('disables its controls while the search runs and shows the three stages', async () => {
    const base = await loadFixture('cleaner_scanned.json');
    const job = { ...base.duplicatesJob, running: true, title: '중복 파일 해시 비교', completed: 2, total: 3 };
    const { page, context } = await open({ snapshot: { duplicatesJob: job, duplicateGroups: [group(1, 2)] } });
    try {
      const card = page.locator('[data-job-card]');
      await card.waitFor();
      assert.equal(await card.locator('[data-job-title]').innerText(), '중복 파일 해시 비교 (2/3 · 67%)');
      assert.equal(await page.getByRole('button', { name: '해시 비교 중...' }).isDisabled(), true);
      assert.equal(await page.getByLabel('최소 파일 크기').isDisabled(), true);
      assert.equal(await page.getByLabel('중복 검색 경로').isDisabled(), true);
      assert.equal(await page.getByRole('button', { name: /휴지통 이동/ }).isDisabled(), true);
    } finally {
      await context.close();
    }
  });
});
