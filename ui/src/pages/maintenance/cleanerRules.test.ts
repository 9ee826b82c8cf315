import { describe, expect, it } from 'vitest';
import type { CleanRule } from '../../lib/types';
import {
  autoSelection,
  cleanResultLine,
  duplicateCopyPaths,
  wastedTotal,
  hiddenRuleCount,
  jobPercent,
  safeRuleIds,
  selectedBytes,
  selectedRules,
  toggleId,
  visibleRules,
} from './cleanerRules';

const rule = (id: string, tier: number, reclaimableBytes: number, exists = true): CleanRule => ({
  id, name: id, category: 'c', tier, reasonBadge: '', rawPath: '', resolvedPath: '', action: 'clear_dir',
  safety: 'safe', description: '', exists, reclaimableBytes, targetItemCount: 1, keptNote: null,
});
// The snapshot's order: largest first.
const rules = [rule('a', 2, 900), rule('b', 1, 500), rule('c', 1, 0), rule('d', 1, 300, false), rule('e', 1, 100)];

describe('visible and hidden rules', () => {
  it.each([
    [false, ['a', 'b', 'e']],
    [true, ['a', 'b', 'c', 'd', 'e']],
  ])('showEmpty %s shows %j', (show, ids) => {
    expect(visibleRules(rules, show).map((r) => r.id)).toEqual(ids);
  });
  it('counts missing and empty rules as hidden, whatever the toggle', () => {
    expect(hiddenRuleCount(rules)).toBe(2);
    expect(hiddenRuleCount([])).toBe(0);
  });
});

describe('selection', () => {
  it('takes the tier-1 rules above 0 bytes, visible or not, in list order', () => {
    // d is missing but reports bytes: it is still a safe rule by this test.
    expect(safeRuleIds(rules)).toEqual(['b', 'd', 'e']);
  });
  it.each([
    ['empty list keeps empty', [], [], []],
    ['empty selection refills', rules, [], ['b', 'd', 'e']],
    ['a selection is kept even with unknown ids', rules, ['zz', 'a'], ['zz', 'a']],
    ['no safe rule leaves it empty', [rule('a', 2, 900), rule('c', 1, 0)], [], []],
  ])('%s', (_n, list, ids, expected) => {
    expect(autoSelection(list, ids)).toEqual(expected);
  });
  it('toggles by appending and removing', () => {
    expect(toggleId(['b'], 'a')).toEqual(['b', 'a']);
    expect(toggleId(['b', 'a'], 'b')).toEqual(['a']);
  });
  it('sums only the selected rules present, in list order', () => {
    expect(selectedRules(rules, ['e', 'zz', 'a']).map((r) => r.id)).toEqual(['a', 'e']);
    expect(selectedBytes(rules, ['e', 'zz', 'a'])).toBe(1000);
    expect(selectedBytes([], ['a'])).toBe(0);
  });
});

describe('jobPercent', () => {
  it.each([
    [0, 0, 0],
    [5, 0, 0],
    [1, 3, 33],
    [1, 2, 50],
    [1, 8, 13], // 12.5 rounds up
    [3, 3, 100],
    [7, 5, 100],
  ])('%i of %i is %i%%', (completed, total, pct) => {
    expect(jobPercent({ completed, total })).toBe(pct);
  });
});

it.each([
  [true, false, '[미리보기 결과] 확보 예정: 4 B · 처리 항목 2개 · 잠긴 파일 건너뜀 1개'],
  [false, false, '[정리 완료] 확보: 4 B · 처리 항목 2개 · 잠긴 파일 건너뜀 1개'],
  // A stopped run is no finished one.
  [true, true, '[미리보기 중단] 중단 전 확보 예정: 4 B · 처리 항목 2개 · 잠긴 파일 건너뜀 1개'],
  [false, true, '[정리 중단] 중단 전 확보: 4 B · 처리 항목 2개 · 잠긴 파일 건너뜀 1개'],
])('result line for dryRun %s, cancelled %s', (dryRun, cancelled, line) => {
  const r = { dryRun, totalFreedBytes: 4, totalDeletedItems: 2, totalSkippedLocked: 1 };
  expect(cleanResultLine(r, (n) => `${n} B`, cancelled)).toBe(line);
});

describe('duplicate copies', () => {
  const group = (h: string, n: number, wastedBytes: number) => ({
    hashShort: h, sizeBytes: 10, wastedBytes,
    files: Array.from({ length: n }, (_, i) => ({ path: `/d/${h}/${i}`, name: `${i}`, modified: '', exactPath: `/d/${h}/${i}` })),
  });
  it('keeps the first file of every group and counts all groups', () => {
    const groups = [group('a', 3, 20), group('b', 2, 10), group('c', 1, 0)];
    expect(duplicateCopyPaths(groups)).toEqual(['/d/a/1', '/d/a/2', '/d/b/1']);
    expect(wastedTotal(groups)).toBe(30);
    expect(duplicateCopyPaths([])).toEqual([]);
  });
  it('covers groups beyond the ones shown', () => {
    const groups = Array.from({ length: 20 }, (_, i) => group(`g${i}`, 2, 1));
    expect(duplicateCopyPaths(groups)).toHaveLength(20);
    expect(duplicateCopyPaths(groups).at(-1)).toBe('/d/g19/1');
  });
});
