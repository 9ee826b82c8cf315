import { describe, expect, it } from 'vitest';
import type { DirEntry } from '../../lib/types';
import { entryBarPercent, exploreRequest, isDriveRoot, parentTarget, tileClass, treemapTiles } from './explorerRules';

describe('isDriveRoot', () => {
  it.each([
    ['C:', true],
    ['c:\\', true],
    ['  D:\\  ', true],
    ['C:\\\\', false],
    ['C:/', false],
    ['CC:', false],
    ['1:', false],
    ['C:\\Users', false],
    ['', false],
    ['가:', false],
  ])('%j -> %s', (t, yes) => {
    expect(isDriveRoot(t)).toBe(yes);
  });
});

describe('exploreRequest', () => {
  it.each([
    ['   ', { kind: 'none' }],
    ['c:', { kind: 'confirmRoot', root: 'c:\\' }],
    [' D:\\ ', { kind: 'confirmRoot', root: 'D:\\' }],
    [' C:\\Users\\me ', { kind: 'explore', path: 'C:\\Users\\me' }],
    ['/home/me', { kind: 'explore', path: '/home/me' }],
  ])('%j', (t, expected) => {
    expect(exploreRequest(t)).toEqual(expected);
  });
});

describe('parentTarget', () => {
  it.each([
    ['C:\\Users\\me\\Docs', 'C:\\Users\\me'],
    ['C:\\Users\\me\\Docs\\\\', 'C:\\Users\\me'],
    ['C:\\Users', 'C:\\'],
    ['C:\\', 'C:\\'],
    ['c:', 'c:\\'],
    ['\\\\server\\share\\dir', '\\\\server\\share'],
    ['\\\\server', null],
    ['Users', null],
    ['/home/me/docs', '/home/me'],
    ['/home', null],
  ])('%j -> %j', (t, expected) => {
    expect(parentTarget(t)).toBe(expected);
  });
});

const entry = (name: string, sizeBytes: number, isDir = true): DirEntry => ({
  name,
  path: `C:\\x\\${name}`,
  isDir,
  sizeBytes,
  exactPath: `C:\\x\\${name}`,
});

describe('treemapTiles', () => {
  it('keeps the first 12 entries above 0 bytes', () => {
    const entries = [entry('z0', 0), ...Array.from({ length: 13 }, (_, i) => entry(`e${i}`, 1000 - i)), entry('z1', 0)];
    const { tiles } = treemapTiles(entries);
    expect(tiles.map((t) => t.entry.name)).toEqual(Array.from({ length: 12 }, (_, i) => `e${i}`));
  });
  it('gives a single entry all of it: 48 % preferred, growing by 100', () => {
    const { tiles, sum } = treemapTiles([entry('a', 500)]);
    expect(sum).toBe(500);
    expect(tiles[0]).toMatchObject({ share: 100, basisPercent: '48.0', grow: 100 });
  });
  it.each([
    // sizes -> [basis, grow] per tile
    [[60, 30, 10], [['48.0', 60], ['42.0', 30], ['14.0', 10]]],
    [[90, 5, 5], [['48.0', 90], ['14.0', 5], ['14.0', 5]]],
    [[995, 5], [['48.0', 100], ['14.0', 1]]],
    [[200, 100, 100, 100], [['48.0', 40], ['28.0', 20], ['28.0', 20], ['28.0', 20]]],
  ])('sizes %j', (sizes, expected) => {
    const { tiles } = treemapTiles(sizes.map((s, i) => entry(`e${i}`, s)));
    expect(tiles.map((t) => [t.basisPercent, t.grow])).toEqual(expected);
  });
  it('draws nothing without an entry above 0 bytes', () => {
    expect(treemapTiles([entry('a', 0)])).toEqual({ tiles: [], sum: 1 });
  });
  it('gives the fifth and later tiles the fourth look', () => {
    expect(tileClass(4)).toBe(tileClass(3));
    expect(tileClass(11)).toBe(tileClass(3));
    expect(tileClass(0)).not.toBe(tileClass(1));
  });
});

it.each([
  [100, 100],
  [50, 50],
  [1, 2],
  [0, 2],
])('list bar of %i of 100 is %i%%', (size, pct) => {
  expect(entryBarPercent(size, [entry('a', 100), entry('b', size)])).toBe(pct);
});
