// The hardware page on the fake host: processes (auto refresh, guarded kill),
// startup programs, disks and the RAM test, from saved backend answers.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, eventually, loadFixture, openApp, pageSuite, settled } from './harness.mjs';
import { recordedCalls, setAnswers } from './fakehost.mjs';

const suite = pageSuite();

async function open(config = {}) {
  const answers = {
    get_top_processes: await loadFixture('top_processes.json'),
    get_startup_apps: await loadFixture('startup_apps.json'),
    get_memory_test_status: await loadFixture('memtest_idle.json'),
    ...(config.answers ?? {}),
  };
  return openApp(suite, { ...config, answers, nav: 'hardware' });
}

const count = async (page, cmd) => (await recordedCalls(page, cmd)).length;

describe('processes tab', () => {
  it('lists the processes, filters them and guards the kill with a danger confirmation', async () => {
    const rows = await loadFixture('top_processes.json');
    const { page, context, errors } = await open({ answers: { kill_process_by_pid: 'notes (PID 4242) 프로세스를 종료했습니다.' } });
    try {
      const table = page.locator('[data-table="processes"] tbody tr[data-pid]');
      await table.first().waitFor();
      assert.equal(await table.count(), rows.length);
      assert.deepEqual((await recordedCalls(page, 'get_top_processes'))[0].args, { sortBy: 'memory', limit: 25 });
      const biggest = rows[0];
      assert.equal(await page.locator(`tr[data-pid="${biggest.pid}"] [data-membar]`).getAttribute('style'), 'width: 100%;');
      // Protected rows have no kill button.
      const prot = rows.find((r) => r.isProtected);
      if (prot) {
        const row = page.locator(`tr[data-pid="${prot.pid}"]`);
        assert.match(await row.innerText(), /시스템 보호/);
        assert.equal(await row.getByRole('button', { name: '종료' }).count(), 0);
      }
      await page.screenshot({ path: join(artefactDir, 'hardware_processes.png'), fullPage: true });

      // The filter works on the rows in hand.
      const before = await count(page, 'get_top_processes');
      await page.fill('input[placeholder="프로세스 / PID"]', 'no-such-process-name');
      assert.equal(await page.locator('[data-table="processes"] tbody').innerText(), '표시할 프로세스가 없습니다.');
      const target = rows.find((r) => !r.isProtected);
      await page.fill('input[placeholder="프로세스 / PID"]', ` ${target.name.toUpperCase()} `);
      assert.ok((await table.count()) >= 1);
      assert.equal(await count(page, 'get_top_processes'), before);

      // Cancel kills nothing.
      await page.locator(`tr[data-pid="${target.pid}"]`).getByRole('button', { name: '종료' }).click();
      const dialog = page.getByRole('dialog', { name: '프로세스를 강제 종료할까요?' });
      assert.match(await dialog.innerText(), new RegExp(`${target.name} \\(PID ${target.pid}, RAM .+\\)를 종료합니다\\. 저장하지 않은 작업 내용이 손실될 수 있습니다\\.`));
      await page.screenshot({ path: join(artefactDir, 'hardware_kill_confirm.png') });
      await dialog.getByRole('button', { name: '취소' }).click();
      assert.equal(await dialog.count(), 0);
      assert.equal(await count(page, 'kill_process_by_pid'), 0);

      // Confirm kills by pid, shows the backend's sentence and reloads.
      await page.locator(`tr[data-pid="${target.pid}"]`).getByRole('button', { name: '종료' }).click();
      await dialog.getByRole('button', { name: '프로세스 종료' }).click();
      await page.locator('[data-toast="success"]').waitFor();
      assert.deepEqual((await recordedCalls(page, 'kill_process_by_pid'))[0].args, { pid: target.pid });
      assert.equal(await page.locator('[data-toast="success"]').innerText(), 'notes (PID 4242) 프로세스를 종료했습니다.');
      assert.equal(await count(page, 'get_top_processes'), before + 1);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('shows a refused kill as the backend sentence and does not reload', async () => {
    const refused = (await loadFixture('kill_refused.json')).error;
    const rows = await loadFixture('top_processes.json');
    const { page, context } = await open({ fail: { kill_process_by_pid: refused } });
    try {
      const target = rows.find((r) => !r.isProtected);
      await page.locator(`tr[data-pid="${target.pid}"]`).getByRole('button', { name: '종료' }).click();
      const before = await count(page, 'get_top_processes');
      await page.getByRole('button', { name: '프로세스 종료' }).click();
      await page.locator('[data-toast="error"]', { hasText: refused }).waitFor();
      assert.equal(await count(page, 'get_top_processes'), before);
    } finally {
      await context.close();
    }
  });

  it('reloads every 3 s while auto refresh is on, on a sort change, and stops when it is off', async () => {
    const { page, context } = await open({ answers: { get_top_processes: await loadFixture('top_processes_cpu.json') } });
    try {
      await page.locator('[data-table="processes"] tbody tr[data-pid]').first().waitFor();
      const n0 = await count(page, 'get_top_processes');
      await page.clock.runFor(2999);
      assert.equal(await count(page, 'get_top_processes'), n0);
      await page.clock.runFor(1);
      assert.equal(await count(page, 'get_top_processes'), n0 + 1);

      await page.getByRole('button', { name: 'CPU 순' }).click();
      const calls = await recordedCalls(page, 'get_top_processes');
      assert.equal(calls.length, n0 + 2);
      assert.deepEqual(calls.at(-1).args, { sortBy: 'cpu', limit: 25 });

      await page.getByRole('button', { name: '자동 갱신 ON' }).click();
      await page.clock.runFor(9000);
      assert.equal(await count(page, 'get_top_processes'), n0 + 2);
      await page.getByRole('button', { name: '자동 갱신 OFF' }).click();
      assert.equal(await count(page, 'get_top_processes'), n0 + 2);
      await page.clock.runFor(3000);
      assert.equal(await count(page, 'get_top_processes'), n0 + 3);

      // A failing load shows the toast on every timer tick.
      await page.evaluate(() => { window.__fake.fail = { get_top_processes: '권한 없음' }; });
      await page.clock.runFor(3000);
      await page.locator('[data-toast="error"]', { hasText: '프로세스 조회 실패: 권한 없음' }).waitFor();
      assert.ok((await page.locator('[data-table="processes"] tbody tr[data-pid]').count()) > 0);
    } finally {
      await context.close();
    }
  });

  it('classifies the startup programs with their chips', async () => {
    const apps = await loadFixture('startup_apps.json');
    const { page, context } = await open();
    try {
      const card = page.locator('[data-card="startup"]');
      await card.getByText(`시작 프로그램 · 부팅 지연 요인 점검 (${apps.length}개)`).waitFor();
      const items = card.locator('[data-startup]');
      assert.equal(await items.count(), apps.length);
      const tone = { '보안/금융 모듈': 'amber', '무거운 상주 앱': 'rose', '클라우드/업데이터': 'sky' };
      for (let i = 0; i < apps.length; i++) {
        assert.equal(await items.nth(i).locator('[data-impact]').getAttribute('data-impact'), tone[apps[i].impactHint] ?? 'neutral');
        assert.match(await items.nth(i).innerText(), new RegExp(apps[i].name));
      }
      assert.equal(await count(page, 'get_startup_apps'), 1);
      await card.getByRole('button', { name: '재조회' }).click();
      assert.equal(await count(page, 'get_startup_apps'), 2);
      await card.screenshot({ path: join(artefactDir, 'hardware_startup.png') });
    } finally {
      await context.close();
    }
  });
});

describe('disks tab', () => {
  it('shows one card per disk with its health chip and readouts, the count as badge', async () => {
    const disks = await loadFixture('physical_disks.json');
    const warning = { ...disks[0], friendlyName: 'Samsung SSD 980', healthStatus: 'Warning', writeErrors: 3, temperatureC: 44 };
    const { page, context } = await open({ tab: 'disks', answers: { get_physical_disks_health: [...disks, warning] } });
    try {
      const cards = page.locator('[data-disk]');
      await cards.first().waitFor();
      assert.equal(await cards.count(), disks.length + 1);
      assert.equal(await page.locator('[data-tab="disks"]').innerText(), `디스크 SMART 상태\n${disks.length + 1}`);
      const last = cards.last();
      assert.equal(await last.locator('[data-health]').innerText(), 'Warning');
      assert.equal(await last.locator('[data-readout="errors"]').innerText(), '읽기/쓰기 오류: 0/3');
      assert.equal(await last.locator('[data-readout="temperature"]').innerText(), '온도: 44°C');
      assert.equal(await cards.first().locator('[data-readout="wear"]').innerText(), '마모도: -');
      const n = await count(page, 'get_physical_disks_health');
      await page.locator('[data-card="disks"]').getByRole('button', { name: '재조회' }).click();
      assert.equal(await count(page, 'get_physical_disks_health'), n + 1);
      // The process timer keeps running on this tab.
      const p = await count(page, 'get_top_processes');
      await page.clock.runFor(3000);
      assert.equal(await count(page, 'get_top_processes'), p + 1);
      await page.screenshot({ path: join(artefactDir, 'hardware_disks.png'), fullPage: true });
    } finally {
      await context.close();
    }
  });
});

describe('RAM test tab', () => {
  it('sizes the test, asks before a large one, polls every 400 ms while running and stops at the end', async () => {
    const overview = await loadFixture('system_overview.json');
    const started = await loadFixture('memtest_started.json');
    const running = await loadFixture('memtest_running.json');
    const completed = await loadFixture('memtest_completed.json');
    const { page, context, errors } = await open({ tab: 'memtest', answers: { start_memory_test: started } });
    try {
      const availableMb = Math.floor(overview.availableMemoryBytes / 1048576);
      // The recommended size stays on this side of the warning line (half the available memory).
      const expectedAlloc = Math.min(Math.floor(availableMb * 0.5), Math.max(256, Math.min(8192, Math.max(64, Math.floor(availableMb * 0.75)), Math.floor(availableMb * 0.55))));
      assert.equal(await page.locator('[data-alloc]').innerText(), `${expectedAlloc} MB`);
      await page.screenshot({ path: join(artefactDir, 'memtest_setup.png'), fullPage: true });

      // A large test asks first; cancel starts nothing.
      if (expectedAlloc >= 4096) {
        await page.getByRole('button', { name: '메모리 테스트 시작' }).click();
        const dialog = page.getByRole('dialog', { name: '대용량 메모리 테스트를 시작할까요?' });
        assert.match(await dialog.innerText(), new RegExp(`${expectedAlloc} MB를 8개 스레드로 4회 검사합니다`));
        await dialog.getByRole('button', { name: '취소' }).click();
        assert.equal(await count(page, 'start_memory_test'), 0);
      }

      // 256 MB, two patterns with solid moved last, one pass: starts at once.
      await page.locator('input[type="range"]').fill('256');
      await page.getByLabel('반복 횟수 (Passes)').selectOption('1');
      for (const id of ['solid', 'walking_bit', 'moving_inversions', 'block_move', 'random_stride']) {
        await page.locator(`[data-pattern="${id}"]`).click();
      }
      await page.locator('[data-pattern="solid"]').click();
      await page.getByRole('button', { name: '메모리 테스트 시작' }).click();
      await page.getByRole('button', { name: '즉시 중단' }).waitFor();
      assert.deepEqual((await recordedCalls(page, 'start_memory_test'))[0].args, {
        config: { allocMb: 256, threads: 8, passes: 1, patterns: ['checkerboard', 'solid'] },
      });
      assert.equal(await page.locator('[data-pattern="solid"]').isDisabled(), true);

      // Polling every 400 ms while running, from an effect of the drawing of the start.
      await settled(page);
      await setAnswers(page, { get_memory_test_status: running });
      const n0 = await count(page, 'get_memory_test_status');
      await page.clock.runFor(400);
      assert.equal(await count(page, 'get_memory_test_status'), n0 + 1);
      await page.clock.runFor(400);
      assert.equal(await count(page, 'get_memory_test_status'), n0 + 2);
      await eventually(async () =>
        assert.equal(
          await page.locator('[data-progress-line]').innerText(),
          `진행률 ${running.progressPercent.toFixed(1)}% · Pass ${running.currentPass}/${running.totalPasses} (${running.currentPattern})`,
        ),
      );
      assert.equal(await page.locator('[data-tab="memtest"]').innerText(), `메모리 정밀 테스트\n${running.progressPercent.toFixed(0)}%`);
      await page.screenshot({ path: join(artefactDir, 'memtest_running.png'), fullPage: true });

      // The end: the finish toast with the message, polling stops.
      await setAnswers(page, { get_memory_test_status: completed });
      await page.clock.runFor(400);
      await page.locator('[data-toast]', { hasText: completed.message }).first().waitFor();
      await settled(page);
      const n1 = await count(page, 'get_memory_test_status');
      await page.clock.runFor(2000);
      assert.equal(await count(page, 'get_memory_test_status'), n1);
      assert.equal(await page.locator('[data-progress-bar]').getAttribute('style'), 'width: 100%;');
      await page.getByRole('button', { name: '메모리 테스트 시작' }).waitFor();
      await page.screenshot({ path: join(artefactDir, 'memtest_completed.png'), fullPage: true });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('shows a refused start in the rose box and as a toast', async () => {
    const refused = (await loadFixture('memtest_refused.json')).error;
    const { page, context } = await open({ tab: 'memtest', fail: { start_memory_test: refused } });
    try {
      await page.locator('input[type="range"]').fill('256');
      await page.getByRole('button', { name: '메모리 테스트 시작' }).click();
      assert.equal(await page.locator('[data-start-error]').innerText(), refused);
      await page.locator('[data-toast="error"]', { hasText: refused }).waitFor();
    } finally {
      await context.close();
    }
  });

  it('lists the errors a test found', async () => {
    const completed = await loadFixture('memtest_completed.json');
    const bad = {
      ...completed, errorCount: 2,
      errors: [{ pass: 1, pattern: 'Solid', threadId: 3, offsetBytes: 4096 * 255, expected: '0xFFFFFFFFFFFFFFFF', actual: '0xFFFFFFFFFFFFFFFE', xorBits: '0x0000000000000001' }],
    };
    const { page, context } = await open({ tab: 'memtest', answers: { get_memory_test_status: bad } });
    try {
      const table = page.locator('[data-table="memtest-errors"]');
      await table.waitFor();
      assert.equal(await table.locator('tbody tr').innerText(), '1\tSolid\t#3\t0xFF000\t0xFFFFFFFFFFFFFFFF\t0xFFFFFFFFFFFFFFFE\t0x0000000000000001');
      assert.equal(await page.locator('[data-error-count]').innerText(), '오류: 2건');
    } finally {
      await context.close();
    }
  });
});
