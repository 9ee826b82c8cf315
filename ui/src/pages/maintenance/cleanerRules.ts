// The rules tab's selection rules and the progress card's numbers.
import type { CleanRule, CleanerSnapshot, DuplicateGroup, JobProgress } from '../../lib/types';

/** A rule worth showing: its path exists and it would free something. */
export const ruleHasWork = (r: CleanRule) => r.exists && r.reclaimableBytes > 0;

export function visibleRules(rules: CleanRule[], showEmpty: boolean): CleanRule[] {
  return showEmpty ? rules : rules.filter(ruleHasWork);
}

export function hiddenRuleCount(rules: CleanRule[]): number {
  return rules.filter((r) => !ruleHasWork(r)).length;
}

/** The safe selection: every tier-1 rule that would free more than 0 bytes, visible or not. */
export function safeRuleIds(rules: CleanRule[]): string[] {
  return rules.filter((r) => r.tier === 1 && r.reclaimableBytes > 0).map((r) => r.id);
}

export function toggleId(ids: string[], id: string): string[] {
  return ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id];
}

/** The selected rules present in the list, in the list's order. */
export function selectedRules(rules: CleanRule[], ids: string[]): CleanRule[] {
  return rules.filter((r) => ids.includes(r.id));
}

export function selectedBytes(rules: CleanRule[], ids: string[]): number {
  return selectedRules(rules, ids).reduce((sum, r) => sum + r.reclaimableBytes, 0);
}

/** The selection after a change of list or selection: an empty one refills with the safe rules. */
export function autoSelection(rules: CleanRule[], ids: string[]): string[] {
  return rules.length > 0 && ids.length === 0 ? safeRuleIds(rules) : ids;
}

/** Completed over total in whole per cent (halves upward), at most 100; 0 without a total. */
export function jobPercent(job: Pick<JobProgress, 'completed' | 'total'>): number {
  if (!(job.total > 0)) return 0;
  return Math.min(100, Math.round((job.completed / job.total) * 100));
}

export const isRunning = (job: JobProgress | null | undefined) => !!job && job.running;

/**
 * "[미리보기 결과] 확보 예정: …" or "[정리 완료] 확보: …"; a run that was stopped says so and
 * counts what it did before the stop.
 */
export function cleanResultLine(
  r: { dryRun: boolean; totalFreedBytes: number; totalDeletedItems: number; totalSkippedLocked: number },
  formatBytes: (n: number) => string,
  cancelled = false,
): string {
  const head = cancelled
    ? `${r.dryRun ? '[미리보기 중단]' : '[정리 중단]'} 중단 전 확보${r.dryRun ? ' 예정' : ''}`
    : `${r.dryRun ? '[미리보기 결과]' : '[정리 완료]'} 확보${r.dryRun ? ' 예정' : ''}`;
  return `${head}: ${formatBytes(r.totalFreedBytes)} · 처리 항목 ${r.totalDeletedItems}개 · 잠긴 파일 건너뜀 ${r.totalSkippedLocked}개`;
}

export function cleanerBusy(snapshot: CleanerSnapshot | null): boolean {
  return isRunning(snapshot?.scanJob) || isRunning(snapshot?.cleanJob);
}

/** Every file but the first of each group, over all groups, in order. */
export function duplicateCopyPaths(groups: DuplicateGroup[]): string[] {
  // The exact forms: a name that is not text is sent back byte for byte.
  return groups.flatMap((g) => g.files.slice(1).map((f) => f.exactPath ?? f.path));
}

export function wastedTotal(groups: DuplicateGroup[]): number {
  return groups.reduce((s, g) => s + g.wastedBytes, 0);
}

export const DUPLICATE_GROUPS_SHOWN = 15;
