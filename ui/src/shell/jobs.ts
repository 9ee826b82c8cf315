// The sidebar's running background jobs and the finish announcements of the
// disk jobs and the RAM test, worked out from the polled records.
import { formatBytes, groupThousands, keepUnits } from '../lib/format';
import type { CleanerSnapshot, JobProgress, MemTestStatus } from '../lib/types';

export type ToastType = 'error' | 'warning' | 'success' | 'info';

export interface JobWatchFlags {
  scan: boolean;
  explore: boolean;
  clean: boolean;
  large: boolean;
  dup: boolean;
  mem: boolean;
}

export const noWatchFlags = (): JobWatchFlags => ({
  scan: false,
  explore: false,
  clean: false,
  large: false,
  dup: false,
  mem: false,
});

export interface BackgroundJobEntry {
  id: string;
  label: string;
  detail: string;
  target: string;
  subTab: string;
  cancel?: 'cancelCleanerScan' | 'cancelLargeFilesScan' | 'cancelDuplicateScan' | 'cancelDirectoryScan' | 'cancelCleanExecution' | 'stopMemoryTest';
}

const secs = (s: number) => `${Number(s).toFixed(1)}s`;

type DiskJobKey = 'scanJob' | 'exploreJob' | 'cleanJob' | 'largeFilesJob' | 'duplicatesJob';
type DiskJobFlag = Exclude<keyof JobWatchFlags, 'mem'>;

export interface Announcement {
  type: ToastType;
  text: string;
}

/** One background disk job: its sidebar row and its finish toast. */
interface DiskJobKind {
  key: DiskJobKey;
  flag: DiskJobFlag;
  rowId: string;
  label: (job: JobProgress) => string;
  detail: (job: JobProgress) => string;
  subTab: string;
  cancel: NonNullable<BackgroundJobEntry['cancel']>;
  cancelledText: (snapshot: CleanerSnapshot) => string;
  /** The toast of a run that ended without a cancel; null for none. */
  finished: (snapshot: CleanerSnapshot) => Announcement | null;
}

const files = (job: JobProgress) => `${groupThousands(job.filesProcessed)}파일`;
const steps = (job: JobProgress) => `${job.completed}/${job.total}`;
const freedText = (snapshot: CleanerSnapshot) => formatBytes(snapshot.cleanResult?.totalFreedBytes ?? 0);

/** The five disk jobs in the sidebar's order. */
const DISK_JOBS: DiskJobKind[] = [
  {
    key: 'scanJob',
    flag: 'scan',
    rowId: 'scan',
    label: () => '디스크 규칙 스캔',
    detail: (j) => `${steps(j)} · ${files(j)} · ${secs(j.elapsedSeconds)}`,
    subTab: 'rules',
    cancel: 'cancelCleanerScan',
    cancelledText: () => '규칙 스캔이 취소되었습니다.',
    finished: (s) => ({ type: 'success', text: `규칙 스캔 완료 (${s.rules.length}개 항목)` }),
  },
  {
    key: 'largeFilesJob',
    flag: 'large',
    rowId: 'large',
    label: () => '대용량 파일 찾기',
    detail: (j) => `${files(j)} · ${secs(j.elapsedSeconds)}`,
    subTab: 'explorer',
    cancel: 'cancelLargeFilesScan',
    cancelledText: () => '대용량 파일 검색이 취소되었습니다.',
    finished: (s) => ({ type: 'success', text: `대용량 파일 ${s.largeFiles.length}개 발견` }),
  },
  {
    key: 'duplicatesJob',
    flag: 'dup',
    rowId: 'dups',
    label: () => '중복 파일 정밀 검사',
    detail: (j) => `${steps(j)} · ${files(j)} · ${secs(j.elapsedSeconds)}`,
    subTab: 'duplicates',
    cancel: 'cancelDuplicateScan',
    cancelledText: () => '중복 파일 검사가 취소되었습니다.',
    finished: (s) => ({ type: 'success', text: `중복 파일 그룹 ${s.duplicateGroups.length}개 발견` }),
  },
  {
    key: 'exploreJob',
    flag: 'explore',
    rowId: 'explore',
    label: (j) => j.title || '폴더 용량 탐색',
    detail: (j) => `${files(j)} · ${formatBytes(j.bytesProcessed)} · ${secs(j.elapsedSeconds)}`,
    subTab: 'explorer',
    cancel: 'cancelDirectoryScan',
    cancelledText: () => '폴더 탐색이 취소되었습니다.',
    finished: (s) => ({ type: 'success', text: `폴더 탐색 완료 (${groupThousands(s.exploreJob.filesProcessed)}개 파일)` }),
  },
  {
    key: 'cleanJob',
    flag: 'clean',
    rowId: 'clean',
    label: (j) => j.title || '디스크 정리',
    detail: (j) => `${steps(j)} · ${formatBytes(j.bytesProcessed)} · ${secs(j.elapsedSeconds)}`,
    subTab: 'rules',
    cancel: 'cancelCleanExecution',
    cancelledText: (s) => `정리 작업 중단됨 (확보: ${freedText(s)})`,
    finished: (s) => {
      if (!s.cleanResult) return null;
      return s.cleanResult.dryRun
        ? { type: 'info', text: `미리보기 완료: ${freedText(s)} 확보 예정` }
        : { type: 'success', text: `정리 완료: ${freedText(s)} 확보` };
    },
  },
];

/** The order of the finish toasts raised by one snapshot. */
const FINISH_ORDER: DiskJobFlag[] = ['scan', 'explore', 'large', 'dup', 'clean'];

export function anyDiskJobRunning(s: CleanerSnapshot | null): boolean {
  if (!s) return false;
  return DISK_JOBS.some((kind) => s[kind.key]?.running);
}

export function backgroundJobs(
  snapshot: CleanerSnapshot | null,
  mem: MemTestStatus | null,
  logsLoading: boolean,
  logDays: number,
): BackgroundJobEntry[] {
  const rows: BackgroundJobEntry[] = [];
  for (const kind of DISK_JOBS) {
    const j = snapshot?.[kind.key];
    if (!j?.running) continue;
    rows.push({ id: kind.rowId, label: kind.label(j), detail: kind.detail(j), target: 'maintenance', subTab: kind.subTab, cancel: kind.cancel });
  }
  if (mem?.state === 'running') {
    rows.push({
      id: 'memtest',
      label: keepUnits(`RAM 테스트 (${mem.allocatedMb} MB)`),
      detail: `Pass ${mem.currentPass}/${mem.totalPasses} · ${Number(mem.progressPercent).toFixed(0)}%`,
      target: 'hardware',
      subTab: 'memtest',
      cancel: 'stopMemoryTest',
    });
  }
  if (logsLoading) {
    rows.push({
      id: 'logs',
      label: 'Windows 로그 분석',
      detail: `최근 ${logDays}일 이벤트 조회 중`,
      target: 'diagnostics',
      subTab: 'summary',
    });
  }
  return rows;
}

export interface SnapshotFinishes {
  toasts: Announcement[];
  /** A real clean ended: the drive figures changed. */
  reloadOverview: boolean;
  /**
   * A real clean ended (also a stopped one: what it deleted stays deleted), so
   * the rule list's sizes and folders are those from before it: measure anew.
   */
  rescanRules: boolean;
  flags: JobWatchFlags;
}

/**
 * The finish toasts a new snapshot raises (in their fixed order), what must
 * be reloaded, and the watch flags afterwards.
 */
export function snapshotFinishes(snapshot: CleanerSnapshot, flags: JobWatchFlags): SnapshotFinishes {
  const toasts: Announcement[] = [];
  const ended = (flag: DiskJobFlag) => {
    const kind = DISK_JOBS.find((k) => k.flag === flag)!;
    return flags[flag] && !snapshot[kind.key].running ? kind : null;
  };
  for (const flag of FINISH_ORDER) {
    const kind = ended(flag);
    if (!kind) continue;
    const toast = snapshot[kind.key].cancelled ? { type: 'warning' as const, text: kind.cancelledText(snapshot) } : kind.finished(snapshot);
    if (toast) toasts.push(toast);
  }
  const cleanEnded = ended('clean') !== null;
  const realResult = snapshot.cleanResult !== null && snapshot.cleanResult !== undefined && !snapshot.cleanResult.dryRun;
  const next = { ...flags };
  for (const kind of DISK_JOBS) next[kind.flag] = snapshot[kind.key].running;
  return {
    toasts,
    reloadOverview: cleanEnded && realResult && !snapshot.cleanJob.cancelled,
    rescanRules: cleanEnded && realResult,
    flags: next,
  };
}

/** The RAM test's finish toast, when the watched test has stopped. */
export function memTestFinish(status: MemTestStatus, watching: boolean): Announcement | null {
  if (!watching || status.state === 'running') return null;
  const type: ToastType = status.errorCount > 0 ? 'error' : status.state === 'cancelled' ? 'warning' : 'success';
  return { type, text: status.message };
}
