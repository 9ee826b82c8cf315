// Tables that hold still: the process table keeps its columns where they are
// while its rows change on a refresh or a new order, and a long name is cut
// with an ellipsis (the whole name in its tooltip) instead of widening a
// column or scrolling a table sideways.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, loadFixture, openApp, pageSuite, settled } from './harness.mjs';
import { recordedCalls } from './fakehost.mjs';

const suite = pageSuite();

const LONG_NAME = `${'VeryLongVendorName.Updater.BackgroundService.'.repeat(3)}exe`;

// Rows whose texts differ in width from one answer to the next.
const process = (pid, name, cpuUsage, memoryBytes, isProtected = false) => ({ pid, name, cpuUsage, memoryBytes, status: 'Run', isProtected });
const narrowRows = [process(4, 'a', 0, 1024), process(8, 'bb', 0.1, 2048), process(12, 'c', 1.5, 4096)];
const wideRows = [
  process(4_194_300, LONG_NAME, 99.9, 64 * 1024 ** 3),
  process(4_194_296, 'MsMpEng.exe', 12.3, 512 * 1024 ** 2, true),
  process(1_048_576, 'chrome.exe', 100, 3.5 * 1024 ** 3),
];
const mixedRows = [process(7, 'svchost.exe', 0, 10 * 1024 ** 2, true), process(65_000, LONG_NAME, 5, 1024 ** 2), process(9, 'x', 0, 1)];

// The left edge and width of every header cell and of every cell of the
// first row, to the pixel.
const columnEdges = (page) =>
  page.evaluate(() => {
    const table = document.querySelector('[data-table="processes"]');
    const edges = (cells) => [...cells].map((c) => {
      const r = c.getBoundingClientRect();
      return [Math.round(r.left), Math.round(r.width)];
    });
    return {
      head: edges(table.querySelectorAll('thead th')),
      row: edges(table.querySelector('tbody tr[data-pid]').children),
      width: Math.round(table.getBoundingClientRect().width),
    };
  });

// How a cell shows a text too long for it.
const cutState = (locator) =>
  locator.evaluate((el) => {
    const s = getComputedStyle(el);
    return { cut: el.scrollWidth > el.clientWidth, ellipsis: s.textOverflow, nowrap: s.whiteSpace, title: el.getAttribute('title'), text: el.textContent };
  });

describe('process table', () => {
  it('keeps its columns in place across a refresh and a new order, and cuts a long name with an ellipsis and a tooltip', async () => {
    const { page, context, errors } = await openApp(suite, {
      nav: 'hardware',
      ready: 'tr[data-pid="12"]',
      sequences: { get_top_processes: [narrowRows, wideRows, mixedRows] },
    });
    try {
      const rows = page.locator('[data-table="processes"] tbody tr[data-pid]');
      await page.locator('tr[data-pid="12"]').waitFor();
      const first = await columnEdges(page);

      await page.getByRole('button', { name: '지금 새로고침' }).click();
      await page.locator('tr[data-pid="4194300"]').waitFor();
      assert.deepEqual(await columnEdges(page), first, 'the columns moved on a refresh');
      const long = page.locator('tr[data-pid="4194300"] td').first();
      assert.deepEqual(await cutState(long), { cut: true, ellipsis: 'ellipsis', nowrap: 'nowrap', title: LONG_NAME, text: LONG_NAME });

      await page.getByRole('button', { name: 'CPU 순' }).click();
      await page.locator('tr[data-pid="65000"]').waitFor();
      assert.equal((await recordedCalls(page, 'get_top_processes')).at(-1).args.sortBy, 'cpu');
      assert.deepEqual(await columnEdges(page), first, 'the columns moved on a new order');
      assert.equal(await rows.count(), mixedRows.length);
      assert.deepEqual(await cutState(page.locator('tr[data-pid="65000"] td').first()), { cut: true, ellipsis: 'ellipsis', nowrap: 'nowrap', title: LONG_NAME, text: LONG_NAME });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('ranking table', () => {
  it('cuts a long application name with an ellipsis and a tooltip and never scrolls sideways', async () => {
    const logs = await loadFixture('logs_7.json');
    logs.appRankings[0] = { ...logs.appRankings[0], appName: LONG_NAME, topModule: `${'VeryLongModuleName_'.repeat(6)}.dll` };
    const { page, context, errors } = await openApp(suite, { answers: { analyze_windows_logs: logs }, nav: 'diagnostics', tab: 'summary' });
    try {
      const row = page.locator(`[data-table="rankings"] tr[data-app="${LONG_NAME}"]`);
      await row.waitFor();
      await settled(page);
      const box = await page.locator('[data-card="rankings"]').evaluate((card) => {
        const table = card.querySelector('[data-table="rankings"]');
        const scroller = table.parentElement;
        return {
          sideways: scroller.scrollWidth > scroller.clientWidth,
          wider: table.getBoundingClientRect().width > card.getBoundingClientRect().width,
        };
      });
      assert.deepEqual(box, { sideways: false, wider: false });
      assert.deepEqual(await cutState(row.locator('td').first()), { cut: true, ellipsis: 'ellipsis', nowrap: 'nowrap', title: LONG_NAME, text: LONG_NAME });
      const module = row.locator('td').nth(3);
      await eventually(async () => assert.equal((await cutState(module)).cut, true));
      assert.equal((await cutState(module)).title, logs.appRankings[0].topModule);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
