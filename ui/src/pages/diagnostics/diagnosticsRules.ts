// The diagnostics page's pure rules: its tabs and badges, the timeline's
// filter chips, search and paging, the daily chart's buckets and geometry,
// and the texts of the recommendation guide.
import type { LogAnalysis, Severity, TimelineEvent } from '../../lib/types';
import type { DiagnosticsTab } from '../../shell/navigation';
import type { BadgeTone, PageTab } from '../../widgets/PageHeader';

export const DAY_RANGES = [1, 7, 30] as const;

export function dayRangeLabel(days: number): string {
  return days === 1 ? '24시간' : `${days}일`;
}

/** The sub-tabs with their badges; a badge of 0 is drawn, an absent one is not. */
export function diagnosticsTabs(logs: LogAnalysis | null): (PageTab & { id: DiagnosticsTab })[] {
  const kp41 = logs?.suddenReboot?.kp41Count ?? 0;
  const dumps = logs?.minidumps.length ?? 0;
  return [
    { id: 'blackbox', label: '돌연사 · 블랙박스', badge: kp41 > 0 ? kp41 : undefined, badgeTone: 'rose' },
    { id: 'summary', label: '자동 진단 · 문제 앱', badge: logs?.appRankings.length ?? 0, badgeTone: 'neutral' },
    { id: 'timeline', label: '이벤트 타임라인', badge: logs?.timeline.length ?? 0, badgeTone: 'neutral' },
    { id: 'dumps_ai', label: '덤프 · 로컬 AI', badge: dumps, badgeTone: (dumps > 0 ? 'amber' : 'neutral') as BadgeTone },
  ];
}

// ---- timeline ----

export interface TimelineFilterChip {
  key: string;
  label: string;
}

export const timelineFilters: readonly TimelineFilterChip[] = [
  { key: 'all', label: '전체' },
  { key: 'bsod', label: 'BSOD/비정상 종료' },
  { key: 'app_hang', label: '앱 먹통' },
  { key: 'app_crash', label: '앱 충돌' },
  { key: 'gpu_reset', label: 'GPU 리셋' },
  { key: 'storage', label: '디스크/SSD' },
  { key: 'hardware', label: '하드웨어' },
  { key: 'service', label: '서비스' },
];

export const TIMELINE_PAGE_SIZE = 50;

/** The timeline rows kept by the category chip and the search text, in delivered order. */
export function filterTimeline(events: readonly TimelineEvent[], category: string, search: string): TimelineEvent[] {
  const term = search.trim().toLowerCase();
  return events.filter((e) => {
    if (category !== 'all' && e.category !== category) return false;
    if (!term) return true;
    return [e.summary, e.provider, e.appName ?? '', e.faultingModule ?? '', e.rawDetails].some((field) =>
      String(field ?? '').toLowerCase().includes(term),
    );
  });
}

/** The "more" button's two numbers, or null when every filtered row is shown. */
export function moreRows(filtered: number, visible: number): { next: number; remaining: number } | null {
  const remaining = filtered - Math.min(filtered, visible);
  if (remaining <= 0) return null;
  return { next: Math.min(TIMELINE_PAGE_SIZE, remaining), remaining };
}

export function moreRowsLabel(more: { next: number; remaining: number }): string {
  return `${more.next}개 더 보기 (남은 ${more.remaining}건)`;
}

// ---- daily chart ----

export interface DailyBucket {
  date: string;
  critical: number;
  warning: number;
}

const DATE_RE = /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/;
export const CHART_DAYS = 14;

/** Per-day critical and warning counts, oldest first, the latest 14 days. */
export function dailyBuckets(timeline: readonly TimelineEvent[]): DailyBucket[] {
  const byDate = new Map<string, DailyBucket>();
  for (const e of timeline) {
    const date = String(e.timestamp ?? '').slice(0, 10);
    if (!DATE_RE.test(date)) continue;
    let bucket = byDate.get(date);
    if (!bucket) {
      bucket = { date, critical: 0, warning: 0 };
      byDate.set(date, bucket);
    }
    if (e.severity === 'critical') bucket.critical += 1;
    else if (e.severity === 'warning') bucket.warning += 1;
  }
  const sorted = [...byDate.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return sorted.slice(-CHART_DAYS);
}

export const DAILY_CHART = { width: 620, height: 124, side: 24, baseline: 102, plot: 90, labelY: 118 } as const;

export interface BarRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface BucketBars {
  date: string;
  label: string;
  centre: number;
  warning: BarRect | null;
  critical: BarRect | null;
}

/** Where each bucket's stacked bars and its date label go (drawing units). */
export function dailyBars(buckets: readonly DailyBucket[]): BucketBars[] {
  const n = buckets.length;
  if (n === 0) return [];
  const { width, side, baseline, plot } = DAILY_CHART;
  const slot = (width - 2 * side) / n;
  const barWidth = Math.min(26, Math.max(8, slot * 0.56));
  const peak = Math.max(1, ...buckets.map((b) => b.critical + b.warning));
  return buckets.map((b, k) => {
    const centre = side + k * slot + slot / 2;
    const x = centre - barWidth / 2;
    const wh = (b.warning / peak) * plot;
    const ch = (b.critical / peak) * plot;
    return {
      date: b.date,
      label: b.date.slice(5),
      centre,
      warning: b.warning > 0 ? { x, y: baseline - wh, width: barWidth, height: wh } : null,
      critical: b.critical > 0 ? { x, y: baseline - wh - ch, width: barWidth, height: ch } : null,
    };
  });
}

// ---- recommendation guide ----

export type Tone = 'rose' | 'amber' | 'emerald' | 'sky' | 'neutral';

export function recommendationChip(severity: Severity | string): { label: string; tone: Tone } {
  if (severity === 'critical') return { label: '긴급 조치', tone: 'rose' };
  if (severity === 'warning') return { label: '권장 조치', tone: 'amber' };
  return { label: '양호', tone: 'emerald' };
}

export function suggestedTabLabel(tab: string): string {
  return tab === 'memtest' ? '메모리 테스트로 이동' : '디스크 클리너로 이동';
}

/** The severity tone of a timeline row's category chip. */
export function eventTone(severity: Severity | string): Tone {
  return severity === 'critical' ? 'rose' : severity === 'warning' ? 'amber' : 'neutral';
}
