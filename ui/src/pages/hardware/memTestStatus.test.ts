import { describe, expect, it } from 'vitest';
import type { MemTestStatus } from '../../lib/types';
import { memTestHeadline } from './memTestStatus';

const status = (s: Partial<MemTestStatus>): MemTestStatus => ({
  state: 'running', allocatedMb: 256, threads: 2, currentPass: 1, totalPasses: 4, currentPattern: 'Solid (0x00 / 0xFF)',
  progressPercent: 12.5, elapsedSeconds: 1, throughputMbS: 900, verifiedBytes: 0, errorCount: 0, errors: [],
  message: '', ...s,
});

describe('RAM test headline', () => {
  it.each<[string, Partial<MemTestStatus>, string, string]>([
    ['before any test', { state: 'idle', currentPass: 0, totalPasses: 0, currentPattern: '-', progressPercent: 0 }, 'ok', '진행률 0.0% · Pass 0/0 (-)'],
    ['running', {}, 'ok', '진행률 12.5% · Pass 1/4 (Solid (0x00 / 0xFF))'],
    ['running with errors', { errorCount: 3 }, 'errors', '진행률 12.5% · Pass 1/4 (Solid (0x00 / 0xFF))'],
    ['passed', { state: 'completed', progressPercent: 100, currentPass: 4 }, 'ok', '진행률 100.0% · Pass 4/4 (Solid (0x00 / 0xFF))'],
    ['stopped before the first step', { state: 'cancelled', currentPattern: '초기화 중', progressPercent: 0 }, 'stopped', '중단됨 · 진행률 0.0% · Pass 1/4'],
    ['stopped mid-way', { state: 'cancelled' }, 'stopped', '중단됨 · 진행률 12.5% · Pass 1/4'],
    ['stopped after finding errors', { state: 'cancelled', errorCount: 1 }, 'errors', '중단됨 · 진행률 12.5% · Pass 1/4'],
    ['failed', { state: 'error', currentPattern: '초기화 중', progressPercent: 0 }, 'failed', '실패 · 진행률 0.0% · Pass 1/4'],
  ])('%s', (_n, s, mark, text) => {
    expect(memTestHeadline(status(s))).toEqual({ mark, text });
  });
});
