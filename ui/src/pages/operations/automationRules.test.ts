import { describe, expect, it } from 'vitest';
import type { UpdateCheckResult, UpdateStatus } from '../../lib/types';
import {
  canInstall,
  checkResultSize,
  checkResultTitle,
  checkToast,
  installProgress,
  lastRunSummaryText,
  scheduleModeOptions,
  scheduleTimeFromInput,
  sha256Preview,
  showsScheduleTime,
  showsWeekdays,
  weekdayOptions,
} from './automationRules';

const result = (over: Partial<UpdateCheckResult> = {}): UpdateCheckResult => ({
  currentVersion: '1.3.1',
  latestVersion: '1.4.0',
  updateAvailable: true,
  releaseDate: '2026-12-18',
  notes: '',
  downloadUrl: 'http://127.0.0.1:8080/setup.exe',
  sha256: '9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08',
  sizeBytes: 0,
  checkedUrl: 'http://127.0.0.1:8080/latest.json',
  ...over,
});

const status = (progressPercent: number): UpdateStatus => ({
  state: 'downloading',
  version: '1.4.0',
  downloadedBytes: 0,
  totalBytes: 0,
  progressPercent,
  message: '다운로드 중... (0.1 MB)',
});

describe('schedule choices', () => {
  it('numbers the weekdays Monday 1 to Sunday 7 and lists the modes in order', () => {
    expect(weekdayOptions.map((d) => `${d.id}${d.label}`).join(' ')).toBe('1월 2화 3수 4목 5금 6토 7일');
    expect(scheduleModeOptions.map((m) => m.id)).toEqual(['on_boot', 'daily', 'weekly']);
    expect(scheduleModeOptions[0].title).toBe('PC 시작 시 (부팅 45초 후)');
  });

  it.each([
    ['on_boot', false, false],
    ['daily', true, false],
    ['weekly', true, true],
    ['Weekly', false, false],
    ['', false, false],
  ])('mode %j: time row %j, weekdays %j', (mode, time, days) => {
    expect(showsScheduleTime(mode)).toBe(time);
    expect(showsWeekdays(mode)).toBe(days);
  });

  it.each([
    ['07:30', '09:00', '07:30'],
    ['7:05', '09:00', '07:05'],
    ['23:59:30', '09:00', '23:59'],
    ['00:00', '09:00', '00:00'],
    ['', '08:15', '08:15'],
    ['24:00', '08:15', '08:15'],
    ['12:60', '08:15', '08:15'],
    ['noon', '08:15', '08:15'],
  ])('the time input %j over %j gives %j', (value, previous, stored) => {
    expect(scheduleTimeFromInput(value, previous)).toBe(stored);
  });
});

describe('update check result', () => {
  it.each([
    [result(), 'info', '새 버전 v1.4.0이 있습니다.'],
    [result({ updateAvailable: false, latestVersion: '1.3.1' }), 'success', '현재 최신 버전(v1.3.1)을 사용 중입니다.'],
  ])('toasts %#', (r, type, text) => {
    expect(checkToast(r)).toEqual({ type, text });
  });

  it.each([
    [result(), '새 버전 v1.4.0 출시 (2026-12-18)'],
    [result({ releaseDate: '' }), '새 버전 v1.4.0 출시 (최신)'],
    [result({ updateAvailable: false, latestVersion: 'v1.3.1-beta' }), '최신 버전입니다 (현재 v1.3.1 / 서버 vv1.3.1-beta)'],
  ])('title %#', (r, title) => {
    expect(checkResultTitle(r)).toBe(title);
  });

  it.each([
    [0, null],
    [1536, '용량 2\u00a0KB'],
    [52_428_800, '용량 50.0\u00a0MB'],
  ])('size %j shows %j', (sizeBytes, text) => {
    expect(checkResultSize(result({ sizeBytes }))).toBe(text);
  });

  it.each([
    [result(), true],
    [result({ updateAvailable: false }), false],
    [result({ downloadUrl: '' }), false],
    [null, false],
  ])('install button %#', (r, shown) => {
    expect(canInstall(r)).toBe(shown);
  });

  it.each([
    ['', null],
    ['ABCDEF0123456789ABCD', 'SHA-256: ABCDEF0123456789...'],
    ['abc', 'SHA-256: abc...'],
  ])('digest %j', (sha, text) => {
    expect(sha256Preview(sha)).toBe(text);
  });
});

describe('install progress', () => {
  it.each([
    [42.5, '43%', 42.5],
    [0, '0%', 0],
    [100, '100%', 100],
    [133.4, '133%', 100],
    [Number.NaN, '0%', 0],
  ])('%j per cent reads %j with the bar at %j', (p, text, bar) => {
    expect(installProgress(status(p))).toEqual({ percentText: text, barPercent: bar });
  });
});

describe('last run', () => {
  it('reads "-" without a summary', () => {
    expect(lastRunSummaryText(null)).toBe('-');
    expect(lastRunSummaryText('선택된 자동 점검 항목이 없습니다')).toBe('선택된 자동 점검 항목이 없습니다');
  });
});
