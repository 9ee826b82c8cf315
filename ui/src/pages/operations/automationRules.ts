// What the automation tab decides without drawing: the schedule's choices, the
// texts of an update check's result and the installer's progress line.
import { formatBytes } from '../../lib/format';
import type { AppSettings, UpdateCheckResult, UpdateStatus } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';

export type AutomationSection = 'schedule' | 'updater';
export type ScheduleMode = AppSettings['scheduleMode'];

export interface WeekdayOption {
  id: number;
  label: string;
}

/** Monday to Sunday under the numbers of scheduleWeekday. */
export const weekdayOptions: readonly WeekdayOption[] = [
  { id: 1, label: '월' },
  { id: 2, label: '화' },
  { id: 3, label: '수' },
  { id: 4, label: '목' },
  { id: 5, label: '금' },
  { id: 6, label: '토' },
  { id: 7, label: '일' },
];

export interface ScheduleModeOption {
  id: ScheduleMode;
  title: string;
  desc: string;
}

export const scheduleModeOptions: readonly ScheduleModeOption[] = [
  { id: 'on_boot', title: 'PC 시작 시 (부팅 45초 후)', desc: '앱/PC가 시작될 때 1회 자동 점검' },
  { id: 'daily', title: '매일 지정 시각', desc: '트레이 상주 중 매일 해당 시각에 실행' },
  { id: 'weekly', title: '매주 지정 요일·시각', desc: '주간 정기 점검 리포트 자동 생성' },
];

/** The time row is drawn for the daily and the weekly schedule. */
export function showsScheduleTime(mode: string): boolean {
  return mode === 'daily' || mode === 'weekly';
}

/** The weekday buttons are drawn for the weekly schedule only. */
export function showsWeekdays(mode: string): boolean {
  return mode === 'weekly';
}

/**
 * The value a time input hands over, as the schedule stores it: hours of the
 * 24-hour day and minutes, two digits each, joined by a colon. The input
 * answers "HH:MM" or, with seconds shown, "HH:MM:SS"; what is not a time
 * keeps the stored value.
 */
export function scheduleTimeFromInput(value: string, previous: string): string {
  const m = /^(\d{1,2}):(\d{2})(?::\d{2}(?:\.\d+)?)?$/.exec(value.trim());
  if (!m) return previous;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (h > 23 || min > 59) return previous;
  return `${String(h).padStart(2, '0')}:${String(min).padStart(2, '0')}`;
}

/** The install button exists only for an available update with a download address. */
export function canInstall(result: UpdateCheckResult | null): boolean {
  return !!result && result.updateAvailable && result.downloadUrl !== '';
}

/** The toast that follows a successful check. */
export function checkToast(result: UpdateCheckResult): { type: ToastType; text: string } {
  return result.updateAvailable
    ? { type: 'info', text: `새 버전 v${result.latestVersion}이 있습니다.` }
    : { type: 'success', text: `현재 최신 버전(v${result.currentVersion})을 사용 중입니다.` };
}

/** The bold first line of the result box. */
export function checkResultTitle(result: UpdateCheckResult): string {
  return result.updateAvailable
    ? `새 버전 v${result.latestVersion} 출시 (${result.releaseDate === '' ? '최신' : result.releaseDate})`
    : `최신 버전입니다 (현재 v${result.currentVersion} / 서버 v${result.latestVersion})`;
}

/** "용량 …" beside the title, or nothing for a size of 0. */
export function checkResultSize(result: UpdateCheckResult): string | null {
  return result.sizeBytes > 0 ? `용량 ${formatBytes(result.sizeBytes)}` : null;
}

/** The digest beside the install button: its first 16 characters, always followed by "...". */
export function sha256Preview(sha256: string): string | null {
  return sha256 === '' ? null : `SHA-256: ${sha256.slice(0, 16)}...`;
}

/** The progress line's figure and the bar's filled share while installing. */
export function installProgress(status: UpdateStatus): { percentText: string; barPercent: number } {
  const p = Number.isFinite(status.progressPercent) ? status.progressPercent : 0;
  return { percentText: `${Math.round(p)}%`, barPercent: Math.max(0, Math.min(100, p)) };
}

/** A missing summary of the last run reads "-". */
export function lastRunSummaryText(summary: string | null): string {
  return summary ?? '-';
}
