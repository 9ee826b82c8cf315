// The duplicates tab on the fake host, from the answers saved from a real
// search of twenty groups of identical 8 MB files, the first of three
// (fixtures/capture-disktools.sh), and the trash move of every copy.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, loadFixture, openApp, pageSuite } from './harness.mjs';
import { recordedCalls, setAnswers } from './fakehost.mjs';

const suite = pageSuite();

const MB = 1048576;

async function open(config = {}) {
  const answers = {
    get_cleaner_snapshot: config.snapshot ?? (await loadFixture('cleaner_scanned.json')),
    start_duplicate_scan: null,
    ...(config.answers ?? {}),
  };
  return openApp(suite, { answers, fail: config.fail, nav: 'maintenance', tab: 'duplicates', ready: '[data-card="duplicates"]' });
}

describe('duplicates tab', () => {
  it('shows 15 of 20 groups, counts every copy, moves them all after the confirmation and refreshes', async () => {
    const found = await loadFixture('duplicates_found.json');
    const moved = await loadFixture('trash_moved.json');
    const groups = found.duplicateGroups;
    assert.equal(groups.length, 20);
    const copies = groups.flatMap((g) => g.files.slice(1).map((f) => f.path));
    const { page, context } = await open({ snapshot: found, answers: { trash_multiple_paths: moved } });
    try {
      await page.locator('[data-group]').first().waitFor();
      assert.equal(await page.locator('[data-group]').count(), 15);
      const biggest = groups[0];
      const first = page.locator(`[data-group="${biggest.hashShort}"]`);
      assert.match(await first.innerText(), new RegExp(`해시 #${biggest.hashShort} · ${biggest.files.length}개 동일 파일 \\(개당 8\\.0\u00a0MB\\)`));
      assert.equal(await first.getByText('원본 유지').count(), 1);
      assert.equal(await first.getByText('중복 사본').count(), biggest.files.length - 1);
      const wasted = groups.reduce((s, g) => s + g.wastedBytes, 0) / MB;
      const moveName = `중복 ${copies.length}개 휴지통 이동 (${wasted.toFixed(1)} MB)`;
      await page.screenshot({ path: join(artefactDir, 'duplicates.png'), fullPage: true });
      await page.getByRole('button', { name: moveName }).click();
      const dialog = page.getByRole('dialog', { name: '중복 사본을 휴지통으로 이동할까요?' });
      assert.match(await dialog.innerText(), new RegExp(`동일한 중복 사본 ${copies.length}개\\(${wasted.toFixed(1)}\u00a0MB\\)만 Windows 휴지통으로 이동합니다\\.`));
      await dialog.getByRole('button', { name: '취소' }).click();
      assert.equal((await recordedCalls(page, 'trash_multiple_paths')).length, 0);
      // After the move the page reads the snapshot again: no group is left.
      await setAnswers(page, { get_cleaner_snapshot: await loadFixture('duplicates_after_trash.json') });
      await page.getByRole('button', { name: moveName }).click();
      await dialog.getByRole('button', { name: '휴지통으로 이동' }).click();
      await page.locator('[data-toast="success"]').waitFor();
      assert.deepEqual((await recordedCalls(page, 'trash_multiple_paths'))[0].args, { paths: copies });
      assert.equal(await page.locator('[data-toast="success"]').innerText(), `중복 파일 ${moved[0]}개를 휴지통으로 안전 이동했습니다 (${(moved[1] / MB).toFixed(1)}\u00a0MB).`);
      await page.locator('[data-dup-hint]').waitFor();
      assert.equal(await page.locator('[data-group]').count(), 0);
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

  it('disables its controls while the search runs and shows its stage', async () => {
    const scanning = await loadFixture('duplicates_scanning.json');
    const job = scanning.duplicatesJob;
    assert.equal(job.running, true);
    const { page, context } = await open({ snapshot: scanning });
    try {
      const card = page.locator('[data-job-card]');
      await card.waitFor();
      const pct = Math.round((job.completed / job.total) * 100);
      assert.equal(await card.locator('[data-job-title]').innerText(), `${job.title} (${job.completed}/${job.total} · ${pct}%)`);
      assert.equal(await page.getByRole('button', { name: '해시 비교 중...' }).isDisabled(), true);
      assert.equal(await page.getByLabel('최소 파일 크기').isDisabled(), true);
      assert.equal(await page.getByLabel('중복 검색 경로').isDisabled(), true);
      // A new search clears the groups: nothing to move, and no hint while it runs.
      assert.equal(await page.getByRole('button', { name: /휴지통 이동/ }).count(), 0);
      assert.equal(await page.locator('[data-dup-hint]').count(), 0);
    } finally {
      await context.close();
    }
  });
});
