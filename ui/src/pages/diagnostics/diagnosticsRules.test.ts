import { describe, expect, it } from 'vitest';
import { previewLogAnalysis } from '../../lib/preview';
import type { LogAnalysis, TimelineEvent } from '../../lib/types';
import {
  dailyBars,
  dailyBuckets,
  dayRangeLabel,
  diagnosticsTabs,
  eventTone,
  filterTimeline,
  moreRows,
  moreRowsLabel,
  recommendationChip,
  suggestedTabLabel,
  timelineFilters,
} from './diagnosticsRules';

let nextId = 0;
const ev = (over: Partial<TimelineEvent> = {}): TimelineEvent => ({
  id: `e${nextId++}`,
  channel: 'Application',
  eventId: 1000,
  provider: 'Application Error',
  timestamp: '2026-12-11 10:00:00',
  timestampMs: 0,
  level: 2,
  category: 'app_crash',
  severity: 'critical',
  summary: '앱 충돌',
  appName: null,
  faultingModule: null,
  exceptionCode: null,
  rawDetails: '',
  ...over,
});

describe('filterTimeline', () => {
  const events = [
    ev({ id: 'crash', appName: 'SampleApp.exe', faultingModule: 'ntdll.dll', summary: '앱 충돌: SampleApp.exe' }),
    ev({ id: 'hang', category: 'app_hang', severity: 'warning', appName: 'Lightroom.exe', summary: '앱 응답 없음' }),
    ev({ id: 'gpu', category: 'gpu_reset', provider: 'Display', summary: 'GPU 드라이버 리셋', rawDetails: 'nvlddmkm stopped' }),
    ev({ id: 'kp41', category: 'bsod', provider: 'Microsoft-Windows-Kernel-Power', summary: '비정상 종료' }),
  ];
  it.each([
    ['all', '', ['crash', 'hang', 'gpu', 'kp41']],
    ['all', '   ', ['crash', 'hang', 'gpu', 'kp41']],
    ['all', 'NTDLL', ['crash']], // the faulting module, any case
    ['all', ' lightroom ', ['hang']], // the application name, trimmed
    ['all', 'NVLDDMKM', ['gpu']], // the raw details
    ['all', 'kernel-power', ['kp41']], // the provider
    ['all', '리셋', ['gpu']], // the summary
    ['bsod', 'SampleApp.exe', []], // the chip and the search both hold
    ['app_crash', 'sampleapp', ['crash']],
    ['app_hang', '', ['hang']],
    ['storage', '', []],
  ])('chip %s, search %j keeps %j', (chip, search, ids) => {
    expect(filterTimeline(events, chip, search).map((e) => e.id)).toEqual(ids);
  });

  it('has the eight chips in display order', () => {
    expect(timelineFilters.map((f) => f.key)).toEqual(['all', 'bsod', 'app_hang', 'app_crash', 'gpu_reset', 'storage', 'hardware', 'service']);
  });
});

describe('moreRows', () => {
  it.each([
    [130, 50, '50개 더 보기 (남은 80건)'],
    [130, 100, '30개 더 보기 (남은 30건)'],
    [130, 150, null],
    [50, 50, null],
    [51, 50, '1개 더 보기 (남은 1건)'],
    [0, 50, null],
  ])('%i rows with %i shown gives %j', (filtered, visible, label) => {
    const more = moreRows(filtered, visible);
    expect(more ? moreRowsLabel(more) : null).toBe(label);
  });
});

describe('dailyBuckets', () => {
  it('counts critical and warning per date, oldest first, and skips times that are not dates', () => {
    const buckets = dailyBuckets([
      ev({ timestamp: '2026-12-12 09:00:00', severity: 'warning' }),
      ev({ timestamp: '2026-12-11 23:59:59', severity: 'critical' }),
      ev({ timestamp: '2026-12-12 01:00:00', severity: 'critical' }),
      ev({ timestamp: '2026-12-10 08:00:00', severity: 'info' }), // a bucket with no bars
      ev({ timestamp: '12/10/2026 08:00', severity: 'critical' }), // raw text, not a date
      ev({ timestamp: '2026-1a-10 08:00:00', severity: 'critical' }),
      ev({ timestamp: '', severity: 'warning' }),
    ]);
    expect(buckets).toEqual([
      { date: '2026-12-10', critical: 0, warning: 0 },
      { date: '2026-12-11', critical: 1, warning: 0 },
      { date: '2026-12-12', critical: 1, warning: 1 },
    ]);
  });

  it('keeps the latest 14 of 20 days', () => {
    const events = Array.from({ length: 20 }, (_, i) => ev({ timestamp: `2026-11-${String(i + 1).padStart(2, '0')} 12:00:00` }));
    const buckets = dailyBuckets(events);
    expect(buckets).toHaveLength(14);
    expect(buckets[0].date).toBe('2026-11-07');
    expect(buckets[13].date).toBe('2026-11-20');
  });
});

describe('dailyBars', () => {
  it('fills the plot with the busiest day, the warning part at the bottom', () => {
    const [b] = dailyBars([{ date: '2026-12-11', critical: 3, warning: 1 }]);
    // one slot of 572 units: bar width capped at 26, centred at 310
    expect(b.centre).toBe(310);
    expect(b.label).toBe('12-11');
    expect(b.warning).toEqual({ x: 297, y: 102 - 22.5, width: 26, height: 22.5 });
    expect(b.critical).toEqual({ x: 297, y: 12, width: 26, height: 67.5 });
  });

  it('draws no bar for a zero count and scales by the peak', () => {
    const bars = dailyBars([
      { date: '2026-12-10', critical: 0, warning: 0 },
      { date: '2026-12-11', critical: 2, warning: 0 },
      { date: '2026-12-12', critical: 0, warning: 4 },
    ]);
    expect(bars.map((b) => [b.warning?.height ?? null, b.critical?.height ?? null])).toEqual([
      [null, null],
      [null, 45],
      [90, null],
    ]);
    const slot = 572 / 3;
    expect(bars.map((b) => b.centre)).toEqual([24 + slot / 2, 24 + slot * 1.5, 24 + slot * 2.5]);
  });

  it.each([
    [1, 26],
    [14, 22.88],
    [60, 8],
  ])('with %i days the bars are %d units wide', (n, width) => {
    const buckets = Array.from({ length: n }, (_, i) => ({ date: `2026-01-${i}`, critical: 1, warning: 0 }));
    expect(dailyBars(buckets)[0].critical!.width).toBeCloseTo(width, 5);
  });

  it('has nothing to draw without buckets', () => {
    expect(dailyBars([])).toEqual([]);
  });
});

describe('tabs and badges', () => {
  it('shows no black box badge without Kernel-Power 41 events but draws the zero badges', () => {
    const tabs = diagnosticsTabs(previewLogAnalysis(7));
    expect(tabs.map((t) => [t.id, t.label, t.badge, t.badgeTone])).toEqual([
      ['blackbox', '돌연사 · 블랙박스', undefined, 'rose'],
      ['summary', '자동 진단 · 문제 앱', 1, 'neutral'],
      ['timeline', '이벤트 타임라인', 1, 'neutral'],
      ['dumps_ai', '덤프 · 로컬 AI', 0, 'neutral'],
    ]);
  });

  it('counts Kernel-Power 41 events and dumps', () => {
    const logs: LogAnalysis = previewLogAnalysis(7);
    logs.suddenReboot.kp41Count = 3;
    logs.minidumps = [{ fileName: 'a.dmp', path: 'C:\\a.dmp', modified: '', sizeBytes: 1 }];
    const tabs = diagnosticsTabs(logs);
    expect(tabs[0].badge).toBe(3);
    expect([tabs[3].badge, tabs[3].badgeTone]).toEqual([1, 'amber']);
  });

  it('counts zero without logs', () => {
    expect(diagnosticsTabs(null).map((t) => t.badge)).toEqual([undefined, 0, 0, 0]);
  });

  it.each([
    [1, '24시간'],
    [7, '7일'],
    [30, '30일'],
  ])('labels the range %i as %s', (d, label) => {
    expect(dayRangeLabel(d)).toBe(label);
  });
});

describe('recommendation texts', () => {
  it.each([
    ['critical', '긴급 조치', 'rose'],
    ['warning', '권장 조치', 'amber'],
    ['info', '양호', 'emerald'],
    ['other', '양호', 'emerald'],
  ])('%s gives the chip %s', (severity, label, tone) => {
    expect(recommendationChip(severity)).toEqual({ label, tone });
  });
  it.each([
    ['memtest', '메모리 테스트로 이동'],
    ['cleaner', '디스크 클리너로 이동'],
    ['anything', '디스크 클리너로 이동'],
  ])('the suggested tab %s reads %s', (tab, label) => {
    expect(suggestedTabLabel(tab)).toBe(label);
  });
  it.each([
    ['critical', 'rose'],
    ['warning', 'amber'],
    ['info', 'neutral'],
  ])('a %s event has a %s chip', (s, tone) => {
    expect(eventTone(s)).toBe(tone);
  });
});
