// What the processes and disks tabs derive from the backend's rows.
import type { PhysicalDisk, ProcessInfo } from '../../lib/types';

/** The rows a filter text keeps: by name (any case) or by the decimal process id, in the given order. */
export function filterProcesses(rows: ProcessInfo[], filter: string): ProcessInfo[] {
  const q = filter.trim().toLowerCase();
  if (q === '') return rows;
  return rows.filter((r) => r.name.toLowerCase().includes(q) || String(r.pid).includes(q));
}

/** The largest memory among all loaded rows, at least 1 (the bars' full width). */
export function largestMemory(rows: ProcessInfo[]): number {
  return rows.reduce((m, r) => Math.max(m, r.memoryBytes), 1);
}

/** The memory bar's filled width in whole per cent. */
export function memoryBarPercent(bytes: number, largest: number): number {
  return Math.min(100, Math.round((bytes / largest) * 100));
}

/** A process above 25 % CPU is drawn as hot. */
export function isCpuHot(cpuUsage: number): boolean {
  return cpuUsage > 25;
}

export type ChipTone = 'amber' | 'rose' | 'sky' | 'neutral';

export function impactTone(impactHint: string): ChipTone {
  switch (impactHint) {
    case '보안/금융 모듈':
      return 'amber';
    case '무거운 상주 앱':
      return 'rose';
    case '클라우드/업데이터':
      return 'sky';
    default:
      return 'neutral';
  }
}

export function isDiskHealthy(disk: PhysicalDisk): boolean {
  return disk.healthStatus.toLowerCase() === 'healthy';
}

/** The disk card's three readouts: temperature, wear and read/write errors. */
export function diskReadouts(disk: PhysicalDisk): { temperature: string; wear: string; errors: string } {
  return {
    temperature: disk.temperatureC == null ? '-' : `${disk.temperatureC}°C`,
    wear: disk.wearPercent == null ? '-' : `${disk.wearPercent}%`,
    errors:
      disk.readErrors == null && disk.writeErrors == null
        ? '-'
        : `${disk.readErrors ?? 0}/${disk.writeErrors ?? 0}`,
  };
}
