// The PC health score: four pillars of at most 25 points each.
import type { CleanRule, LogAnalysis, PhysicalDisk, SystemOverview } from '../../lib/types';

export interface HealthPillar {
  label: string;
  score: number;
  note: string;
}

export interface HealthScore {
  total: number;
  grade: 'S' | 'A' | 'B' | 'C' | 'D';
  pillars: [HealthPillar, HealthPillar, HealthPillar, HealthPillar];
}

const GB = 1024 ** 3;

function count(n: number | undefined | null): number {
  return typeof n === 'number' && Number.isFinite(n) ? n : 0;
}

/** The drive the score looks at: the first "C:" drive, else the first drive. */
export function systemDrive(overview: SystemOverview | null) {
  const drives = overview?.drives ?? [];
  return drives.find((d) => d.mountPoint.toUpperCase().startsWith('C:')) ?? drives[0];
}

export function computeHealthScore(
  overview: SystemOverview | null,
  logs: LogAnalysis | null,
  rules: CleanRule[],
  disks: PhysicalDisk[],
): HealthScore {
  // Stability
  const b = count(logs?.bsodCount);
  const p = count(logs?.precursorCount);
  const a = count(logs?.appHangCount) + count(logs?.appCrashCount);
  const stability = 25 - Math.min(25, 10 * b + 4 * p + Math.min(8, a));
  const stabilityNote = b > 0 ? `BSOD ${b}건` : a > 0 ? `앱 오류 ${a}건` : '이상 없음';

  // Storage
  const drive = systemDrive(overview);
  const free = drive ? drive.availableBytes / GB : 50;
  let storage = 25;
  if (disks.some((d) => String(d.healthStatus).toLowerCase() !== 'healthy')) storage -= 12;
  if (free < 10) storage -= 12;
  else if (free < 25) storage -= 7;
  else if (free < 50) storage -= 3;
  storage = Math.max(0, storage);
  const storageNote = drive ? `C: 여유 ${Math.round(free)} GB` : '-';

  // Memory
  const used =
    overview && overview.totalMemoryBytes > 0 ? (overview.usedMemoryBytes / overview.totalMemoryBytes) * 100 : 45;
  let memory = 25;
  if (used > 90) memory -= 12;
  else if (used > 80) memory -= 6;
  else if (used > 70) memory -= 2;
  memory = Math.max(0, memory);
  const memoryNote = `RAM 사용 ${Math.round(used)}%`;

  // Cache
  const cacheGb = rules.filter((r) => r.tier === 1).reduce((sum, r) => sum + count(r.reclaimableBytes), 0) / GB;
  let cache = 25;
  if (rules.length > 0) {
    if (cacheGb > 30) cache -= 12;
    else if (cacheGb > 10) cache -= 7;
    else if (cacheGb > 3) cache -= 3;
  }
  cache = Math.max(0, cache);
  const cacheNote = rules.length > 0 ? `1단계 캐시 ${cacheGb.toFixed(1)} GB` : '스캔 전';

  const total = stability + storage + memory + cache;
  const grade = total >= 90 ? 'S' : total >= 80 ? 'A' : total >= 65 ? 'B' : total >= 50 ? 'C' : 'D';
  return {
    total,
    grade,
    pillars: [
      { label: '시스템 안정성', score: stability, note: stabilityNote },
      { label: '저장장치 여유·SMART', score: storage, note: storageNote },
      { label: '메모리 여유율', score: memory, note: memoryNote },
      { label: '캐시 정리 상태', score: cache, note: cacheNote },
    ],
  };
}

/** The score ring's colour. */
export function scoreColor(total: number): string {
  return total >= 80 ? '#10b981' : total >= 65 ? '#f59e0b' : '#f43f5e';
}

export type Tone = 'emerald' | 'amber' | 'rose';

/** A pillar bar: its filled share and tone. */
export function pillarBar(score: number): { percent: number; tone: Tone } {
  const percent = Math.round((score / 25) * 100);
  return { percent, tone: percent >= 80 ? 'emerald' : percent >= 55 ? 'amber' : 'rose' };
}

/** A drive bar: its used share and tone. */
export function driveBar(usedBytes: number, totalBytes: number): { percent: number; tone: Tone } {
  const percent = totalBytes > 0 ? Math.round((usedBytes / totalBytes) * 100) : 0;
  return { percent, tone: percent > 90 ? 'rose' : percent > 80 ? 'amber' : 'emerald' };
}
