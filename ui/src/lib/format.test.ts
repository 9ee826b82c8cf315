import { describe, expect, it } from 'vitest';
import { eventCategoryLabel, formatBytes, formatUptime } from './format';

describe('formatBytes', () => {
  it.each([
    [0, '0 MB'],
    [-5, '0 MB'],
    [Number.NaN, '0 MB'],
    [Number.POSITIVE_INFINITY, '0 MB'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [1_572_864, '1.5 MB'],
    [1_073_741_823, '1024.0 MB'],
    [1_073_741_824, '1.00 GB'],
    [Math.round(141.1 * 1024 ** 3), '141.10 GB'],
    [5 * 1024 ** 4, '5120.00 GB'],
  ])('%s → %s', (n, text) => expect(formatBytes(n)).toBe(text));
});

describe('formatUptime', () => {
  it.each([
    [0, '0분'],
    [59, '0분'],
    [60, '1분'],
    [3599, '59분'],
    [3600, '1시간 0분'],
    [3660, '1시간 1분'],
    [18420, '5시간 7분'],
    [86400, '1일 0시간 0분'],
    [90061, '1일 1시간 1분'],
  ])('%s s → %s', (s, text) => expect(formatUptime(s)).toBe(text));
});

describe('eventCategoryLabel', () => {
  it.each([
    ['bsod', 'BSOD / 비정상 종료'],
    ['app_hang', '앱 먹통 (Hang)'],
    ['app_crash', '앱 충돌 (Crash)'],
    ['gpu_reset', 'GPU 드라이버 리셋'],
    ['storage', '디스크/SSD 지연'],
    ['hardware', '하드웨어(WHEA)'],
    ['service', '서비스 오류'],
    ['something_else', 'something_else'],
    ['toString', 'toString'],
  ])('%s → %s', (c, label) => expect(eventCategoryLabel(c)).toBe(label));
});
