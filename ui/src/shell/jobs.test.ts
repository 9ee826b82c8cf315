import { describe, expect, it } from 'vitest';
import { emptyJobProgress, previewCleanerSnapshot, previewMemTestIdle } from '../lib/preview';
import type { CleanerSnapshot, JobProgress } from '../lib/types';
import { backgroundJobs, memTestFinish, noWatchFlags, snapshotFinishes } from './jobs';

const job = (kind: string, over: Partial<JobProgress> = {}): JobProgress => ({ ...emptyJobProgress(kind), ...over });

function snapshot(over: Partial<CleanerSnapshot> = {}): CleanerSnapshot {
  return { ...previewCleanerSnapshot(), ...over };
}

describe('backgroundJobs', () => {
  it('lists the running jobs in their fixed order with their details', () => {
    const s = snapshot({
      scanJob: job('scan_rules', { running: true, completed: 3, total: 15, filesProcessed: 1200, elapsedSeconds: 2.25 }),
      exploreJob: job('explore_dir', { running: true, title: '폴더 탐색: C:\\Users', filesProcessed: 5, bytesProcessed: 1_572_864, elapsedSeconds: 1 }),
      cleanJob: job('clean', { running: true, completed: 1, total: 2, bytesProcessed: 2048, elapsedSeconds: 0.04 }),
      largeFilesJob: job('large_files', { running: true, filesProcessed: 42, elapsedSeconds: 9.99 }),
      duplicatesJob: job('duplicates', { running: true, completed: 2, total: 3, filesProcessed: 12345, elapsedSeconds: 4.2 }),
    });
    const mem = { ...previewMemTestIdle(), state: 'running' as const, allocatedMb: 8192, currentPass: 2, totalPasses: 4, progressPercent: 42.6 };
    const rows = backgroundJobs(s, mem, true, 30);
    expect(rows.map((r) => [r.id, r.label, r.detail, r.target, r.subTab, r.cancel])).toEqual([
      ['scan', '디스크 규칙 스캔', '3/15 · 1,200파일 · 2.3s', 'maintenance', 'rules', 'cancelCleanerScan'],
      ['large', '대용량 파일 찾기', '42파일 · 10.0s', 'maintenance', 'explorer', 'cancelLargeFilesScan'],
      ['dups', '중복 파일 정밀 검사', '2/3 · 12,345파일 · 4.2s', 'maintenance', 'duplicates', 'cancelDuplicateScan'],
      ['explore', '폴더 탐색: C:\\Users', '5파일 · 1.5\u00a0MB · 1.0s', 'maintenance', 'explorer', 'cancelDirectoryScan'],
      ['clean', '디스크 정리', '1/2 · 2\u00a0KB · 0.0s', 'maintenance', 'rules', 'cancelCleanExecution'],
      ['memtest', 'RAM 테스트 (8192\u00a0MB)', 'Pass 2/4 · 43%', 'hardware', 'memtest', 'stopMemoryTest'],
      ['logs', 'Windows 로그 분석', '최근 30일 이벤트 조회 중', 'diagnostics', 'summary', undefined],
    ]);
  });

  it('has no rows while nothing runs', () => {
    expect(backgroundJobs(snapshot(), previewMemTestIdle(), false, 7)).toEqual([]);
    expect(backgroundJobs(null, null, false, 7)).toEqual([]);
  });
});

describe('snapshotFinishes', () => {
  const all = { ...noWatchFlags(), scan: true, explore: true, large: true, dup: true, clean: true };

  it('announces each watched job that stopped, in order', () => {
    const s = snapshot({
      exploreJob: job('explore_dir', { filesProcessed: 12345 }),
      largeFilesJob: job('large_files', { cancelled: true }),
      rules: [{} as never, {} as never, {} as never],
      cleanResult: { dryRun: false, totalFreedBytes: 1_572_864, totalDeletedItems: 1, totalSkippedLocked: 0, outcomes: [] },
    });
    const out = snapshotFinishes(s, all);
    expect(out.toasts).toEqual([
      { type: 'success', text: '규칙 스캔 완료 (3개 항목)' },
      { type: 'success', text: '폴더 탐색 완료 (12,345개 파일)' },
      { type: 'warning', text: '대용량 파일 검색이 취소되었습니다.' },
      { type: 'success', text: '중복 파일 그룹 0개 발견' },
      { type: 'success', text: '정리 완료: 1.5\u00a0MB 확보' },
    ]);
    expect(out.reloadOverview).toBe(true);
    expect(out.rescanRules).toBe(true);
    expect(out.flags).toEqual(noWatchFlags());
  });

  // A real clean, stopped or not, changed the folders the rule list measured: the list is measured anew.
  it.each([
    [{ cancelled: true }, null, { type: 'warning', text: '정리 작업 중단됨 (확보: 0\u00a0MB)' }, false, false],
    [{ cancelled: true }, { dryRun: false, totalFreedBytes: 1024 ** 2 }, { type: 'warning', text: '정리 작업 중단됨 (확보: 1.0\u00a0MB)' }, false, true],
    [{ cancelled: true }, { dryRun: true, totalFreedBytes: 1024 ** 2 }, { type: 'warning', text: '정리 작업 중단됨 (확보: 1.0\u00a0MB)' }, false, false],
    [{}, { dryRun: true, totalFreedBytes: 2 * 1024 ** 3 }, { type: 'info', text: '미리보기 완료: 2.00\u00a0GB 확보 예정' }, false, false],
    [{}, { dryRun: false, totalFreedBytes: 0 }, { type: 'success', text: '정리 완료: 0\u00a0MB 확보' }, true, true],
    [{}, null, null, false, false],
  ])('clean outcome %#', (cleanJob, result, toast, reload, rescan) => {
    const s = snapshot({
      cleanJob: job('clean', cleanJob),
      cleanResult: result ? { totalDeletedItems: 0, totalSkippedLocked: 0, outcomes: [], ...result } as never : null,
    });
    const out = snapshotFinishes(s, { ...noWatchFlags(), clean: true });
    expect(out.toasts).toEqual(toast ? [toast] : []);
    expect(out.reloadOverview).toBe(reload);
    expect(out.rescanRules).toBe(rescan);
  });

  it('asks for no rescan from a clean it did not see running', () => {
    const s = snapshot({ cleanResult: { dryRun: false, totalFreedBytes: 1, totalDeletedItems: 1, totalSkippedLocked: 0, outcomes: [] } });
    expect(snapshotFinishes(s, noWatchFlags()).rescanRules).toBe(false);
  });

  it('arms the flags of running jobs and announces nothing unwatched', () => {
    const s = snapshot({ scanJob: job('scan_rules', { running: true }) });
    const out = snapshotFinishes(s, noWatchFlags());
    expect(out.toasts).toEqual([]);
    expect(out.flags.scan).toBe(true);
    expect(snapshotFinishes(snapshot(), { ...noWatchFlags(), mem: true }).flags.mem).toBe(true);
  });
});

describe('memTestFinish', () => {
  const status = (state: 'completed' | 'cancelled' | 'running', errorCount = 0) => ({ ...previewMemTestIdle(), state, errorCount, message: 'm' });
  it.each([
    [status('completed'), true, { type: 'success', text: 'm' }],
    [status('cancelled'), true, { type: 'warning', text: 'm' }],
    [status('cancelled', 2), true, { type: 'error', text: 'm' }],
    [status('completed', 1), true, { type: 'error', text: 'm' }],
    [status('running'), true, null],
    [status('completed'), false, null],
  ])('%#', (s, watching, toast) => expect(memTestFinish(s, watching)).toEqual(toast));
});
