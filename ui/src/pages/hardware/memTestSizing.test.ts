import { describe, expect, it } from 'vitest';
import type { SystemOverview } from '../../lib/types';
import {
  allPatternIds,
  choicesWith,
  memTestPresets,
  memTestSizing,
  needsStartConfirmation,
  presetAllocMb,
  sliderMaxMb,
  threadChoices,
  togglePattern,
} from './memTestSizing';

const MIB = 1_048_576;
const overview = (availableMb: number, cpuCores: number): SystemOverview => ({
  hostName: 'pc', osName: 'Windows', osVersion: '11', cpuBrand: 'cpu', cpuCores, uptimeSeconds: 1,
  totalMemoryBytes: availableMb * 2 * MIB, usedMemoryBytes: availableMb * MIB,
  availableMemoryBytes: availableMb * MIB, drives: [], userProfile: 'C:\\Users\\u',
});

describe('memTestSizing', () => {
  it.each([
    // available, cores: availableMb, safeMax, default, warnAbove, coreCap, threads
    // The recommended size is never above the warning line (it once was at 55 %).
    ['no overview', null, 4096, 3072, 2048, 2048, 4, 4],
    ['16 GiB, 12 cores', overview(16384, 12), 16384, 12288, 8192, 8192, 12, 8],
    ['16383 MB: one below 8192 at the line', overview(16383, 8), 16383, 12287, 8191, 8191, 8, 8],
    ['18432 MB (the preview)', overview(18432, 16), 18432, 13824, 8192, 9216, 16, 8],
    ['300 MB, 2 cores', overview(300, 2), 300, 225, 150, 150, 2, 2],
    ['tiny 50 MB', overview(50, 1), 50, 64, 25, 25, 1, 1],
    ['64 cores', overview(8000, 64), 8000, 6000, 4000, 4000, 16, 8],
    ['0 cores reported', overview(8000, 0), 8000, 6000, 4000, 4000, 1, 1],
  ])('%s', (_n, ov, availableMb, safeMaxMb, defaultAllocMb, warnAboveMb, coreCap, defaultThreads) => {
    expect(memTestSizing(ov)).toEqual({ availableMb, safeMaxMb, defaultAllocMb, warnAboveMb, coreCap, defaultThreads });
  });

  it('reads available memory in whole MiB', () => {
    const ov = overview(0, 4);
    ov.availableMemoryBytes = 1000 * MIB + MIB - 1;
    expect(memTestSizing(ov).availableMb).toBe(1000);
  });
});

describe('presets', () => {
  it.each([
    [16384, [4096, 8192, 12288]],
    [16383, [4096, 8191, 12287]],
    [4096, [1433, 2048, 3072]],
    [100, [128, 50, 128]],
  ])('with %i MB available give %j', (avail, expected) => {
    const s = memTestSizing(overview(avail, 8));
    expect(memTestPresets.map((p) => presetAllocMb(s, p.fraction, p.capMb, p.withinWarnLine))).toEqual(expected);
    // The recommended preset never warns about itself.
    const recommended = memTestPresets.find((p) => p.withinWarnLine)!;
    expect(presetAllocMb(s, recommended.fraction, recommended.capMb, true)).toBeLessThanOrEqual(s.warnAboveMb);
  });
});

describe('start confirmation', () => {
  const s16 = memTestSizing(overview(16384, 8));
  const s8 = memTestSizing(overview(8000, 8));
  it.each([
    [8192, s16, true], // at least 4096
    [4095, s16, false],
    [2048, s8, false],
    [4000, s8, false], // exactly half is not above it
    [4001, s8, true],
    [2252, memTestSizing(null), true],
  ])('%i MB -> %s', (mb, s, expected) => {
    expect(needsStartConfirmation(mb, s)).toBe(expected);
  });
});

describe('togglePattern', () => {
  it('keeps the last ticked pattern', () => {
    expect(togglePattern(['solid'], 'solid')).toEqual(['solid']);
  });
  it('appends a ticked-again pattern at the end', () => {
    const off = togglePattern(allPatternIds(), 'solid');
    expect(off).not.toContain('solid');
    expect(togglePattern(off, 'solid')).toEqual([
      'checkerboard', 'walking_bit', 'moving_inversions', 'block_move', 'random_stride', 'solid',
    ]);
  });
});

describe('choices', () => {
  it.each([
    [4, [1, 2, 4]],
    [1, [1, 2, 4]],
    [6, [1, 2, 4]],
    [12, [1, 2, 4, 8, 12]],
    [16, [1, 2, 4, 8, 12, 16]],
  ])('threads for core cap %i', (cap, expected) => {
    expect(threadChoices(cap)).toEqual(expected);
  });
  it('shows a held value that is no option in order', () => {
    expect(choicesWith([1, 2, 3, 5, 10], 4)).toEqual([1, 2, 3, 4, 5, 10]);
    expect(choicesWith([1, 2, 3, 5, 10], 5)).toEqual([1, 2, 3, 5, 10]);
  });
  it.each([
    [225, 192],
    [3072, 3072],
    [64, 64],
    [100, 64],
  ])('slider top for safe max %i is %i', (safe, top) => {
    expect(sliderMaxMb(safe)).toBe(top);
  });
});
