// The sidebar's running background jobs and the finish announcements of the
// disk jobs and the RAM test, worked out from the polled records.
import { formatBytes, groupThousands } from '../lib/format';
import type { CleanerSnapshot, MemTestStatus } from '../lib/types';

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

export function anyDiskJobRunning(s: CleanerSnapshot | null): boolean {
  if (!s) return false;
  return [s.scanJob, s.exploreJob, s.cleanJob, s.largeFilesJob, s.duplicatesJob].some((j) => j?.running);
}

export function backgroundJobs(
  snapshot: CleanerSnapshot | null,
  mem: MemTestStatus | null,
  logsLoading: boolean,
  logDays: number,
): BackgroundJobEntry[] {
  const rows: BackgroundJobEntry[] = [];
  if (snapshot?.scanJob.running) {
    const j = snapshot.scanJob;
    rows.push({
      id: 'scan',
      label: '디스크 규칙 스캔',
      detail: `${j.completed}/${j.total} · ${groupThousands(j.filesProcessed)}파일 · ${secs(j.elapsedSeconds)}`,
      target: 'maintenance',
      subTab: 'rules',
      cancel: 'cancelCleanerScan',
    });
  }
  if (snapshot?.largeFilesJob.running) {
    const j = snapshot.largeFilesJob;
    rows.push({
      id: 'large',
      label: '대용량 파일 찾기',
      detail: `${groupThousands(j.filesProcessed)}파일 · ${secs(j.elapsedSeconds)}`,
      target: 'maintenance',
      subTab: 'explorer',
      cancel: 'cancelLargeFilesScan',
    });
  }
  if (snapshot?.duplicatesJob.running) {
    const j = snapshot.duplicatesJob;
    rows.push({
      id: 'dups',
      label: '중복 파일 정밀 검사',
      detail: `${j.completed}/${j.total} · ${groupThousands(j.filesProcessed)}파일 · ${secs(j.elapsedSeconds)}`,
      target: 'maintenance',
      subTab: 'duplicates',
      cancel: 'cancelDuplicateScan',
    });
  }
  if (snapshot?.exploreJob.running) {
    const j = snapshot.exploreJob;
    rows.push({
      id: 'explore',
      label: j.title || '폴더 용량 탐색',
      detail: `${groupThousands(j.filesProcessed)}파일 · ${formatBytes(j.bytesProcessed)} · ${secs(j.elapsedSeconds)}`,
      target: 'maintenance',
      subTab: 'explorer',
      cancel: 'cancelDirectoryScan',
    });
  }
  if (snapshot?.cleanJob.running) {
    const j = snapshot.cleanJob;
    rows.push({
      id: 'clean',
      label: j.title || '디스크 정리',
      detail: `${j.completed}/${j.total} · ${formatBytes(j.bytesProcessed)} · ${secs(j.elapsedSeconds)}`,
      target: 'maintenance',
      subTab: 'rules',
      cancel: 'cancelCleanExecution',
    });
  }
  if (mem?.state === 'running') {
    rows.push({
      id: 'memtest',
      label: `RAM 테스트 (${mem.allocatedMb} MB)`,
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

export interface Announcement {
  type: ToastType;
  text: string;
}

/**
 * The finish toasts a new snapshot raises (in their fixed order), whether the
 * overview must be reloaded, and the watch flags afterwards.
 */
export function snapshotFinishes(
  snapshot: CleanerSnapshot,
  flags: JobWatchFlags,
): { toasts: Announcement[]; reloadOverview: boolean; flags: JobWatchFlags } {
  const toasts: Announcement[] = [];
  let reloadOverview = false;
  if (flags.scan && !snapshot.scanJob.running) {
    toasts.push(
      snapshot.scanJob.cancelled
        ? { type: 'warning', text: '규칙 스캔이 취소되었습니다.' }
        : { type: 'success', text: `규칙 스캔 완료 (${snapshot.rules.length}개 항목)` },
    );
  }
  if (flags.explore && !snapshot.exploreJob.running) {
    toasts.push(
      snapshot.exploreJob.cancelled
        ? { type: 'warning', text: '폴더 탐색이 취소되었습니다.' }
        : { type: 'success', text: `폴더 탐색 완료 (${groupThousands(snapshot.exploreJob.filesProcessed)}개 파일)` },
    );
  }
  if (flags.large && !snapshot.largeFilesJob.running) {
    toasts.push(
      snapshot.largeFilesJob.cancelled
        ? { type: 'warning', text: '대용량 파일 검색이 취소되었습니다.' }
        : { type: 'success', text: `대용량 파일 ${snapshot.largeFiles.length}개 발견` },
    );
  }
  if (flags.dup && !snapshot.duplicatesJob.running) {
    toasts.push(
      snapshot.duplicatesJob.cancelled
        ? { type: 'warning', text: '중복 파일 검사가 취소되었습니다.' }
        : { type: 'success', text: `중복 파일 그룹 ${snapshot.duplicateGroups.length}개 발견` },
    );
  }
  if (flags.clean && !snapshot.cleanJob.running) {
    const result = snapshot.cleanResult;
    const freed = formatBytes(result?.totalFreedBytes ?? 0);
    if (snapshot.cleanJob.cancelled) {
      toasts.push({ type: 'warning', text: `정리 작업 중단됨 (확보: ${freed})` });
    } else if (result) {
      if (result.dryRun) {
        toasts.push({ type: 'info', text: `미리보기 완료: ${freed} 확보 예정` });
      } else {
        toasts.push({ type: 'success', text: `정리 완료: ${freed} 확보` });
        reloadOverview = true;
      }
    }
  }
  return {
    toasts,
    reloadOverview,
    flags: {
      ...flags,
      scan: snapshot.scanJob.running,
      explore: snapshot.exploreJob.running,
      large: snapshot.largeFilesJob.running,
      dup: snapshot.duplicatesJob.running,
      clean: snapshot.cleanJob.running,
    },
  };
}

/** The RAM test's finish toast, when the watched test has stopped. */
export function memTestFinish(status: MemTestStatus, watching: boolean): Announcement | null {
  if (!watching || status.state === 'running') return null;
  const type: ToastType = status.errorCount > 0 ? 'error' : status.state === 'cancelled' ? 'warning' : 'success';
  return { type, text: status.message };
}
