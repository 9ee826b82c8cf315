// How large a RAM test may be on this PC, and the set-up rules of its panel.
import type { MemTestPattern, SystemOverview } from '../../lib/types';

export interface MemTestPatternOption {
  id: MemTestPattern;
  label: string;
}

export const memTestPatterns: MemTestPatternOption[] = [
  { id: 'solid', label: 'Solid (0x00 / 0xFF)' },
  { id: 'checkerboard', label: 'Checkerboard (0x55 / 0xAA)' },
  { id: 'walking_bit', label: 'Walking Bit (64-bit)' },
  { id: 'moving_inversions', label: 'Moving Inversions (랜덤+보존)' },
  { id: 'block_move', label: 'Block Move (버스 이동 검증)' },
  { id: 'random_stride', label: 'Random Stride (캐시 우회+보존)' },
];

export const allPatternIds = (): MemTestPattern[] => memTestPatterns.map((p) => p.id);

export interface MemTestSizing {
  availableMb: number;
  safeMaxMb: number;
  defaultAllocMb: number;
  warnAboveMb: number;
  coreCap: number;
  defaultThreads: number;
}

const MIB = 1_048_576;

export function memTestSizing(overview: SystemOverview | null): MemTestSizing {
  const availableMb = overview ? Math.floor(overview.availableMemoryBytes / MIB) : 4096;
  const safeMaxMb = Math.max(64, Math.floor(availableMb * 0.75));
  const warnAboveMb = Math.floor(availableMb * 0.5);
  // The recommended size never warns about itself: it stays on this side of the warning line.
  const defaultAllocMb = Math.min(warnAboveMb, Math.max(256, Math.min(8192, safeMaxMb, Math.floor(availableMb * 0.55))));
  const coreCap = Math.min(16, Math.max(1, overview ? overview.cpuCores : 4));
  const defaultThreads = Math.min(8, coreCap);
  return { availableMb, safeMaxMb, defaultAllocMb, warnAboveMb, coreCap, defaultThreads };
}

/**
 * The allocation a preset sets: a fraction of the available memory under its cap and the safe
 * maximum; the recommended one also stays on this side of the warning line.
 */
export function presetAllocMb(sizing: MemTestSizing, fraction: number, capMb: number, withinWarnLine = false): number {
  const mb = Math.max(128, Math.min(capMb, sizing.safeMaxMb, Math.floor(sizing.availableMb * fraction)));
  return withinWarnLine ? Math.min(mb, sizing.warnAboveMb) : mb;
}

export interface MemTestPreset {
  label: string;
  fraction: number;
  capMb: number;
  passes: number;
  look: string;
  withinWarnLine?: boolean;
}

export const memTestPresets: MemTestPreset[] = [
  { label: '빠른 점검 (2 Pass)', fraction: 0.35, capMb: 4096, passes: 2, look: 'border-white/15 text-gray-200' },
  {
    label: '표준 정밀 검증 (추천 · 4 Pass)',
    fraction: 0.55,
    capMb: 8192,
    passes: 4,
    look: 'border-emerald/60 font-bold text-emerald-300',
    withinWarnLine: true,
  },
  { label: '강력 스트레스 (8 Pass · 75%)', fraction: 0.75, capMb: 16384, passes: 8, look: 'border-amber/60 text-amber-300' },
];

/** Un-ticks a ticked pattern unless it is the last one; appends an unticked one at the end. */
export function togglePattern(patterns: MemTestPattern[], id: MemTestPattern): MemTestPattern[] {
  if (patterns.includes(id)) return patterns.length === 1 ? patterns : patterns.filter((p) => p !== id);
  return [...patterns, id];
}

/** A large test (4 GiB or more, or above half the available memory) asks first. */
export function needsStartConfirmation(allocMb: number, sizing: MemTestSizing): boolean {
  return allocMb >= 4096 || allocMb > sizing.warnAboveMb;
}

export const THREAD_CHOICES = [1, 2, 4, 8, 12, 16];
export const PASS_CHOICES = [1, 2, 3, 5, 10];

export function threadChoices(coreCap: number): number[] {
  const limit = Math.max(4, coreCap);
  return THREAD_CHOICES.filter((n) => n <= limit);
}

/** The slider's top: the largest multiple of 64 not above the safe maximum. */
export function sliderMaxMb(safeMaxMb: number): number {
  return Math.max(64, Math.floor(safeMaxMb / 64) * 64);
}

/** A choice list that also shows a held value that is none of its options, in numeric order. */
export function choicesWith(options: number[], held: number): number[] {
  return options.includes(held) ? options : [...options, held].sort((a, b) => a - b);
}
