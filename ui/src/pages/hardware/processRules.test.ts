import { describe, expect, it } from 'vitest';
import type { PhysicalDisk, ProcessInfo } from '../../lib/types';
import {
  diskReadouts,
  filterProcesses,
  impactTone,
  isCpuHot,
  isDiskHealthy,
  largestMemory,
  memoryBarPercent,
} from './processRules';

const proc = (pid: number, name: string, memoryBytes = 1000): ProcessInfo => ({
  pid, name, cpuUsage: 0, memoryBytes, status: 'Run', isProtected: false,
});
const rows = [proc(4120, 'Chrome.exe', 5000), proc(312, 'svchost.exe'), proc(88, 'App12.exe'), proc(1, 'init', 200)];

describe('filterProcesses', () => {
  it.each([
    ['', [4120, 312, 88, 1]],
    ['   ', [4120, 312, 88, 1]],
    ['12', [4120, 312, 88]], // pid 4120, pid 312, name App12
    ['CHROME', [4120]],
    ['  svc ', [312]],
    ['21', []],
    ['zzz', []],
  ])('%j keeps %j', (filter, pids) => {
    expect(filterProcesses(rows, filter).map((r) => r.pid)).toEqual(pids);
  });
});

describe('memory bars', () => {
  it('are relative to the largest of all rows, at least 1', () => {
    expect(largestMemory(rows)).toBe(5000);
    expect(largestMemory([])).toBe(1);
    expect(largestMemory([proc(1, 'a', 0)])).toBe(1);
  });
  it.each([
    [5000, 5000, 100],
    [1000, 5000, 20],
    [1, 3, 33],
    [2, 3, 67],
    [9, 1, 100],
  ])('%i of %i fills %i%%', (b, l, pct) => {
    expect(memoryBarPercent(b, l)).toBe(pct);
  });
});

it.each([
  [25.0, false],
  [25.1, true],
  [0, false],
])('cpu %f hot: %s', (cpu, hot) => {
  expect(isCpuHot(cpu)).toBe(hot);
});

it.each([
  ['보안/금융 모듈', 'amber'],
  ['무거운 상주 앱', 'rose'],
  ['클라우드/업데이터', 'sky'],
  ['일반', 'neutral'],
  ['', 'neutral'],
])('impact %j is %s', (hint, tone) => {
  expect(impactTone(hint)).toBe(tone);
});

const disk = (over: Partial<PhysicalDisk>): PhysicalDisk => ({
  friendlyName: 'd', mediaType: 'SSD', busType: 'NVMe', healthStatus: 'Healthy', sizeBytes: 1,
  temperatureC: null, wearPercent: null, readErrors: null, writeErrors: null, powerOnHours: null, ...over,
});

describe('disks', () => {
  it.each([
    ['Healthy', true],
    ['healthy', true],
    ['Warning', false],
    ['Unknown', false],
  ])('%s healthy: %s', (h, ok) => {
    expect(isDiskHealthy(disk({ healthStatus: h }))).toBe(ok);
  });
  it.each([
    [{}, { temperature: '-', wear: '-', errors: '-' }],
    [{ temperatureC: 41, wearPercent: 3 }, { temperature: '41°C', wear: '3%', errors: '-' }],
    [{ writeErrors: 7 }, { temperature: '-', wear: '-', errors: '0/7' }],
    [{ readErrors: 2, writeErrors: 0 }, { temperature: '-', wear: '-', errors: '2/0' }],
    [{ temperatureC: 0, wearPercent: 0 }, { temperature: '0°C', wear: '0%', errors: '-' }],
  ])('readouts of %j', (over, expected) => {
    expect(diskReadouts(disk(over))).toEqual(expected);
  });
});
