import { describe, expect, it } from 'vitest';
import { eventCategoryLabel, failureSentence, formatBytes, formatUptime, keepUnits, sentenceParts } from './format';

describe('formatBytes', () => {
  it.each([
    [0, '0\u00a0MB'],
    [-5, '0\u00a0MB'],
    [Number.NaN, '0\u00a0MB'],
    [Number.POSITIVE_INFINITY, '0\u00a0MB'],
    [1, '1\u00a0B'],
    [1023, '1023\u00a0B'],
    [1024, '1\u00a0KB'],
    [1536, '2\u00a0KB'],
    [1_048_575, '1024\u00a0KB'],
    [1_048_576, '1.0\u00a0MB'],
    [1_572_864, '1.5\u00a0MB'],
    [1_073_741_823, '1024.0\u00a0MB'],
    [1_073_741_824, '1.00\u00a0GB'],
    [Math.round(141.1 * 1024 ** 3), '141.10\u00a0GB'],
    [5 * 1024 ** 4, '5120.00\u00a0GB'],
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

describe('keepUnits', () => {
  it.each([
    ['테스트 통과 — 오류 0건 (총 1.0 GB 검증 · 256 MB · 4 패스 · 12.3초)', '테스트 통과 — 오류 0건 (총 1.0\u00a0GB 검증 · 256\u00a0MB · 4 패스 · 12.3초)'],
    ['속도: 512 MB/s, 45 °C, 11.2 W, 300 ms', '속도: 512\u00a0MB/s, 45\u00a0°C, 11.2\u00a0W, 300\u00a0ms'],
    ['RAM 테스트 (8192 MB)', 'RAM 테스트 (8192\u00a0MB)'],
    ['4 B · 처리 항목 2개', '4\u00a0B · 처리 항목 2개'],
    // Words that merely begin like a unit are left alone.
    ['3 Bytes, 2 Windows, 5 MBit', '3 Bytes, 2 Windows, 5 MBit'],
    ['Pass 2 of 4', 'Pass 2 of 4'],
  ])('%s', (text, kept) => expect(keepUnits(text)).toBe(kept));
});

describe('sentenceParts', () => {
  it.each([
    ['plain', [{ text: 'plain', code: false }]],
    ['', [{ text: '', code: false }]],
    ['missing field `downloadUrl`', [{ text: 'missing field ', code: false }, { text: 'downloadUrl', code: true }]],
    ['`a` and `b`!', [{ text: 'a', code: true }, { text: ' and ', code: false }, { text: 'b', code: true }, { text: '!', code: false }]],
    ['a lone ` stays', [{ text: 'a lone ` stays', code: false }]],
  ])('%s', (text, parts) => expect(sentenceParts(text)).toEqual(parts));
});

describe('failureSentence', () => {
  it.each([
    ['덤프 분석 실패: ', '덤프 파싱 실패: MDMP 서명이 없습니다', '덤프 파싱 실패: MDMP 서명이 없습니다'],
    ['덤프 분석 실패: ', '덤프 파일을 찾을 수 없습니다: C:\\x.dmp', '덤프 파일을 찾을 수 없습니다: C:\\x.dmp'],
    ['덤프 분석 실패: ', 'Command analyze_dump_file not found', '덤프 분석 실패: Command analyze_dump_file not found'],
    ['덤프 분석 실패: ', '미니덤프가 아닙니다', '덤프 분석 실패: 미니덤프가 아닙니다'],
    ['설정 저장 실패: ', '설정 파일 저장 실패: 디스크 가득 참', '설정 파일 저장 실패: 디스크 가득 참'],
    ['설정 저장 실패: ', '업데이트 서버 URL은 http:// 또는 https://로 시작해야 합니다', '설정 저장 실패: 업데이트 서버 URL은 http:// 또는 https://로 시작해야 합니다'],
  ])('%s + %s', (prefix, reason, shown) => expect(failureSentence(prefix, reason)).toBe(shown));
});
