import { describe, expect, it } from 'vitest';
import { previewLogAnalysis, previewOverview } from '../../lib/preview';
import type { CleanRule, LogAnalysis, PhysicalDisk, SystemOverview } from '../../lib/types';
import { livePoints, reliabilityColor, reliabilityPoints } from './chartGeometry';
import { computeHealthScore, driveBar, pillarBar, scoreColor } from './healthScore';

const GB = 1024 ** 3;

function overview(freeGb: number, usedPct: number, mount = 'C:\\'): SystemOverview {
  const total = 100 * GB;
  return {
    ...previewOverview(),
    totalMemoryBytes: total,
    usedMemoryBytes: (usedPct / 100) * total,
    availableMemoryBytes: total - (usedPct / 100) * total,
    drives: [{ name: '', mountPoint: mount, fileSystem: 'NTFS', totalBytes: 500 * GB, availableBytes: freeGb * GB, usedBytes: 0 }],
  };
}

function logs(b: number, p: number, hangs: number, crashes = 0): LogAnalysis {
  return { ...previewLogAnalysis(7), bsodCount: b, precursorCount: p, appHangCount: hangs, appCrashCount: crashes };
}

const rule = (tier: number, gb: number): CleanRule => ({
  id: `r${tier}-${gb}`,
  name: 'r',
  category: 'c',
  tier,
  reasonBadge: '',
  rawPath: '',
  resolvedPath: '',
  action: 'clear_dir',
  safety: 'safe',
  description: '',
  exists: true,
  reclaimableBytes: gb * GB,
  targetItemCount: 1,
  keptNote: null,
});

const disk = (healthStatus: string): PhysicalDisk => ({
  friendlyName: 'd',
  mediaType: 'SSD',
  busType: 'NVMe',
  healthStatus,
  sizeBytes: 0,
  temperatureC: null,
  wearPercent: null,
  readErrors: null,
  writeErrors: null,
  powerOnHours: null,
});

describe('computeHealthScore', () => {
  it('without any data scores 100, grade S, with the stand-by notes', () => {
    const s = computeHealthScore(null, null, [], []);
    expect(s.total).toBe(100);
    expect(s.grade).toBe('S');
    expect(s.pillars.map((p) => [p.label, p.score, p.note])).toEqual([
      ['시스템 안정성', 25, '이상 없음'],
      ['저장장치 여유·SMART', 25, '-'],
      ['메모리 여유율', 25, 'RAM 사용 45%'],
      ['캐시 정리 상태', 25, '스캔 전'],
    ]);
    expect(scoreColor(s.total)).toBe('#10b981');
  });

  it('gives 93 for the preview samples', () => {
    const s = computeHealthScore(previewOverview(), previewLogAnalysis(7), [], []);
    expect(s.total).toBe(93);
    expect(s.grade).toBe('S');
    expect(s.pillars.map((p) => p.note)).toEqual(['앱 오류 3건', 'C: 여유 141 GB', 'RAM 사용 44%', '스캔 전']);
    expect(s.pillars[0].score).toBe(18);
    expect(pillarBar(18)).toEqual({ percent: 72, tone: 'amber' });
  });

  it.each([
    // b, p, a, stability, note
    [0, 0, 0, 25, '이상 없음'],
    [3, 0, 0, 0, 'BSOD 3건'],
    [0, 0, 20, 17, '앱 오류 20건'],
    [1, 2, 3, 4, 'BSOD 1건'],
    [0, 7, 0, 0, '이상 없음'],
    [0, 1, 0, 21, '이상 없음'],
  ])('stability with %s BSOD, %s precursors, %s app faults', (b, p, a, score, note) => {
    const s = computeHealthScore(null, logs(b, p, a), [], []);
    expect([s.pillars[0].score, s.pillars[0].note]).toEqual([score, note]);
  });

  it.each([
    // free GB, disks, storage score
    [50, [], 25],
    [49.9, [], 22],
    [25, [], 22],
    [24.9, [], 18],
    [10, [], 18],
    [9.9, [], 13],
    [100, ['Healthy'], 25],
    [100, ['HEALTHY', 'healthy'], 25],
    [100, ['Unknown'], 13],
    [100, ['Warning'], 13],
    [100, ['Healthy', 'Unhealthy'], 13],
    [5, ['Unhealthy'], 1],
  ])('storage with %s GB free and disks %j', (free, health, score) => {
    const s = computeHealthScore(overview(free, 10), null, [], health.map(disk));
    expect(s.pillars[1].score).toBe(score);
  });

  it('scores the first drive when none is C: and still calls it C:', () => {
    const o = overview(20, 10, 'D:\\');
    o.drives.push({ ...o.drives[0], mountPoint: 'E:\\', availableBytes: 400 * GB });
    const s = computeHealthScore(o, null, [], []);
    expect([s.pillars[1].score, s.pillars[1].note]).toEqual([18, 'C: 여유 20 GB']);
    const c = overview(300, 10, 'D:\\');
    c.drives.push({ ...c.drives[0], mountPoint: 'c:\\', availableBytes: 5 * GB });
    expect(computeHealthScore(c, null, [], []).pillars[1].note).toBe('C: 여유 5 GB');
    const none = { ...overview(1, 10), drives: [] };
    expect(computeHealthScore(none, null, [], []).pillars[1]).toMatchObject({ score: 25, note: '-' });
  });

  it.each([
    [70, 25, 'RAM 사용 70%'],
    [70.1, 23, 'RAM 사용 70%'],
    [80, 23, 'RAM 사용 80%'],
    [80.5, 19, 'RAM 사용 81%'],
    [90, 19, 'RAM 사용 90%'],
    [90.01, 13, 'RAM 사용 90%'],
    [99, 13, 'RAM 사용 99%'],
  ])('memory at %s %%', (used, score, note) => {
    const s = computeHealthScore(overview(100, used), null, [], []);
    expect([s.pillars[2].score, s.pillars[2].note]).toEqual([score, note]);
  });

  it('reads memory as 45 % when the total is 0', () => {
    const o = { ...overview(100, 50), totalMemoryBytes: 0 };
    expect(computeHealthScore(o, null, [], []).pillars[2].note).toBe('RAM 사용 45%');
  });

  it.each([
    [[rule(1, 3)], 25, '1단계 캐시 3.0 GB'],
    [[rule(1, 3.1)], 22, '1단계 캐시 3.1 GB'],
    [[rule(1, 10)], 22, '1단계 캐시 10.0 GB'],
    [[rule(1, 6), rule(1, 5)], 18, '1단계 캐시 11.0 GB'],
    [[rule(1, 30.5)], 13, '1단계 캐시 30.5 GB'],
    [[rule(2, 500)], 25, '1단계 캐시 0.0 GB'],
    [[rule(2, 500), rule(1, 4)], 22, '1단계 캐시 4.0 GB'],
  ])('cache %#', (rules, score, note) => {
    const s = computeHealthScore(null, null, rules, []);
    expect([s.pillars[3].score, s.pillars[3].note]).toEqual([score, note]);
  });

  // A stability loss of d points: 10 per BSOD, 4 per precursor, up to 8 app faults.
  const stabilityLoss = (d: number) => {
    const b = Math.floor(d / 10);
    const p = Math.floor((d - 10 * b) / 4);
    return logs(b, p, d - 10 * b - 4 * p);
  };

  it.each([
    // total, grade, ring colour, memory used %, free GB, tier-1 cache GB, stability loss
    [90, 'S', '#10b981', 10, 100, 0, 10],
    [89, 'A', '#10b981', 10, 100, 0, 11],
    [80, 'A', '#10b981', 10, 100, 0, 20],
    [79, 'B', '#f59e0b', 10, 100, 0, 21],
    [65, 'B', '#f59e0b', 85, 5, 40, 5],
    [64, 'C', '#f43f5e', 85, 5, 40, 6],
    [50, 'C', '#f43f5e', 85, 5, 40, 20],
    [49, 'D', '#f43f5e', 85, 5, 40, 21],
  ])('total %s gives grade %s', (total, grade, colour, used, free, cacheGb, loss) => {
    const rules = cacheGb > 0 ? [rule(1, cacheGb)] : [];
    const s = computeHealthScore(overview(free, used), stabilityLoss(loss), rules, []);
    expect(s.total).toBe(total);
    expect(s.grade).toBe(grade);
    expect(scoreColor(s.total)).toBe(colour);
  });
});

describe('bars', () => {
  it.each([
    [25, 100, 'emerald'],
    [20, 80, 'emerald'],
    [19, 76, 'amber'],
    [14, 56, 'amber'],
    [13, 52, 'rose'],
    [0, 0, 'rose'],
  ])('pillar %s points', (score, percent, tone) => expect(pillarBar(score)).toEqual({ percent, tone }));

  it.each([
    [0, 0, 0, 'emerald'],
    [70, 100, 70, 'emerald'],
    [80, 100, 80, 'emerald'],
    [81, 100, 81, 'amber'],
    [90, 100, 90, 'amber'],
    [91, 100, 91, 'rose'],
  ])('drive %s of %s', (used, total, percent, tone) => expect(driveBar(used, total)).toEqual({ percent, tone }));
});

describe('chart geometry', () => {
  const t = (cpu: number, mem: number) => ({ timestampMs: 0, cpuUsagePercent: cpu, memoryUsedBytes: 0, memoryTotalBytes: 0, memoryPercent: mem });

  it('draws the preview samples at the documented points', () => {
    const three = [t(18.4, 43.8), t(18.4, 43.8), t(18.4, 43.8)];
    expect(livePoints(three, (s) => s.cpuUsagePercent)).toBe('28.0,110.7 280.0,110.7 532.0,110.7');
    expect(livePoints(three, (s) => s.memoryPercent)).toBe('28.0,81.2 280.0,81.2 532.0,81.2');
  });

  it('draws a flat line at 0 with fewer than two samples and clamps values', () => {
    expect(livePoints([], (s) => s.cpuUsagePercent)).toBe('28.0,132.0 532.0,132.0');
    expect(livePoints([t(50, 50)], (s) => s.cpuUsagePercent)).toBe('28.0,132.0 532.0,132.0');
    expect(livePoints([t(-5, 0), t(150, 0)], (s) => s.cpuUsagePercent)).toBe('28.0,132.0 532.0,16.0');
  });

  it('places reliability points and colours by the newest unclamped index', () => {
    const pts = [
      { timestamp: '12-01 10:00', index: 10 },
      { timestamp: '12-02 10:00', index: 0.5 },
    ];
    expect(reliabilityPoints(pts)).toBe('24.0,14.0 436.0,96.0');
    expect(reliabilityColor(7)).toBe('#10b981');
    expect(reliabilityColor(6.5)).toBe('#f59e0b');
    expect(reliabilityColor(4)).toBe('#f59e0b');
    expect(reliabilityColor(3.99)).toBe('#f43f5e');
    expect(reliabilityColor(0.5)).toBe('#f43f5e');
  });
});
