// The explorer tab on the fake host, from the answers saved from a real scan
// of a generated user folder (fixtures/capture-disktools.sh): twelve folders
// of falling size, an empty folder and an empty file, and one 5.27 GB disk
// image in Downloads.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, loadFixture, openApp, pageSuite } from './harness.mjs';
import { recordedCalls } from './fakehost.mjs';

const suite = pageSuite();

async function open(config = {}) {
  const base = await loadFixture('cleaner_scanned.json');
  const answers = {
    get_cleaner_snapshot: { ...base, ...(config.snapshot ?? {}) },
    start_directory_scan: null,
    start_large_files_scan: null,
    ...(config.answers ?? {}),
  };
  return openApp(suite, { answers, fail: config.fail, nav: 'maintenance', tab: 'explorer', ready: '[data-card="explorer"]' });
}
const calls = (page, cmd) => recordedCalls(page, cmd);

describe('explorer tab', () => {
  it('starts both scans when its lists are empty, with the user folder', async () => {
    const overview = await loadFixture('system_overview.json');
    const { page, context } = await open();
    try {
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'start_large_files_scan'));
      assert.deepEqual((await calls(page, 'start_directory_scan'))[0].args, { path: overview.userProfile, limit: 30 });
      assert.deepEqual((await calls(page, 'start_large_files_scan'))[0].args, { minMb: 50 });
    } finally {
      await context.close();
    }
  });

  it('draws 12 tiles and 14 rows, walks into folders, asks before a drive root and moves to the recycle bin', async () => {
    const snapshot = await loadFixture('large_files_scanned.json');
    const largeFile = snapshot.largeFiles[0];
    const { page, context, errors } = await open({ snapshot, answers: { delete_single_path: await loadFixture('delete_moved.json') } });
    try {
      await page.locator('[data-treemap]').waitFor();
      assert.equal(await page.locator('[data-tile]').count(), 12);
      assert.equal(await page.locator('[data-entry]').count(), 14);
      assert.equal(await calls(page, 'start_directory_scan').then((c) => c.length), 0);
      assert.equal(await page.getByLabel('탐색할 폴더').inputValue(), snapshot.explorePath);
      await page.screenshot({ path: join(artefactDir, 'explorer.png'), fullPage: true });

      await page.locator('[data-tile="dir03"]').click();
      const dir03 = snapshot.dirEntries.find((e) => e.name === 'dir03');
      assert.deepEqual((await calls(page, 'start_directory_scan'))[0].args, { path: dir03.path, limit: 30 });

      // "c:" and Enter asks first, then scans "c:\".
      await page.getByLabel('탐색할 폴더').fill('c:');
      await page.getByLabel('탐색할 폴더').press('Enter');
      const dialog = page.getByRole('dialog', { name: '드라이브 루트 전체를 탐색할까요?' });
      assert.match(await dialog.innerText(), /"c:\\" 전체 스캔은/);
      assert.equal((await calls(page, 'start_directory_scan')).length, 1);
      await dialog.getByRole('button', { name: '루트 탐색 시작' }).click();
      assert.deepEqual((await calls(page, 'start_directory_scan'))[1].args, { path: 'c:\\', limit: 30 });

      // Up from a folder goes to its parent.
      await page.getByLabel('탐색할 폴더').fill('C:\\Users\\me\\Docs');
      await page.getByRole('button', { name: '상위 폴더' }).click();
      assert.deepEqual((await calls(page, 'start_directory_scan'))[2].args, { path: 'C:\\Users\\me', limit: 30 });

      // Moving a large file to the recycle bin: confirmation, call, toast, refresh.
      const refreshes = (await calls(page, 'get_cleaner_snapshot')).length;
      await page.locator('[data-large-file="win11.iso"]').getByRole('button', { name: '파일 삭제' }).click();
      const del = page.getByRole('dialog', { name: '항목을 Windows 휴지통으로 이동할까요?' });
      assert.match(await del.innerText(), /"win11\.iso" \(5\.27\u00a0GB\)을\(를\) 휴지통으로 안전하게 이동합니다 \(복구 가능\)\./);
      await page.screenshot({ path: join(artefactDir, 'explorer_delete_confirm.png') });
      await del.getByRole('button', { name: '휴지통으로 이동' }).click();
      await page.locator('[data-toast="success"]', { hasText: '휴지통 이동 완료' }).waitFor();
      assert.deepEqual((await calls(page, 'delete_single_path'))[0].args, { path: largeFile.path, permanent: false });
      assert.equal(await page.locator('[data-toast="success"]', { hasText: '휴지통 이동' }).innerText(), '휴지통 이동 완료: win11.iso (5.27\u00a0GB)');
      assert.ok((await calls(page, 'get_cleaner_snapshot')).length > refreshes);
      assert.deepEqual(errors.filter((e) => !e.includes('not found')), []);
    } finally {
      await context.close();
    }
  });

  it('shows a refused folder scan under the box without a toast', async () => {
    const refused = await loadFixture('explore_refused.json');
    const { page, context } = await open({ fail: { start_directory_scan: refused.error } });
    try {
      await page.locator('[data-explore-error]').waitFor();
      assert.equal(await page.locator('[data-explore-error]').innerText(), refused.error);
      assert.equal(await page.locator('[data-toast="error"]', { hasText: '폴더를 찾을 수 없습니다' }).count(), 0);
    } finally {
      await context.close();
    }
  });
});
