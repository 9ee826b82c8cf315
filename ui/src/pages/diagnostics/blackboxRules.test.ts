import { describe, expect, it } from 'vitest';
import { previewBlackboxStatus, previewSensorSample } from '../../lib/preview';
import type { BlackboxSessionSummary, BlackboxStatus, LiveSensorSample } from '../../lib/types';
import {
  detailCells,
  formatMmSs,
  gpuTile,
  sensorTexts,
  sessionChip,
  sessionPeaks,
  settingReadout,
  shownSample,
  toggleLabel,
  verdictTone,
} from './blackboxRules';

const sample = (over: Partial<LiveSensorSample> = {}): LiveSensorSample => ({ ...previewSensorSample(), ...over });
const status = (over: Partial<BlackboxStatus> = {}): BlackboxStatus => ({ ...previewBlackboxStatus(), ...over });
const session = (over: Partial<BlackboxSessionSummary> = {}): BlackboxSessionSummary => ({
  sessionId: 's1',
  filePath: '',
  startedAt: '2026-12-11 10:00:00',
  lastSampleAt: '2026-12-11 10:01:00',
  sampleCount: 60,
  cleanlyClosed: false,
  suspectedCrash: false,
  maxCpuPct: 37.6,
  maxThermalC: null,
  maxGpuTempC: null,
  maxGpuPowerW: null,
  verdict: '',
  ...over,
});

describe('formatMmSs', () => {
  it.each([
    [0, '00:00'],
    [5, '00:05'],
    [59, '00:59'],
    [60, '01:00'],
    [3725, '62:05'], // minutes are not wrapped at 60
    [6000, '100:00'],
    [-3, '00:00'],
  ])('%i s is %s', (s, text) => {
    expect(formatMmSs(s)).toBe(text);
  });

  it('reads the recording status into the toggle', () => {
    expect(toggleLabel(status({ recording: true, elapsedSeconds: 3725, samplesWritten: 3726 }))).toBe('기록 중지 (62:05 · 3726줄)');
    expect(toggleLabel(status({ recording: false, elapsedSeconds: 10 }))).toBe('블랙박스 1초 기록 시작');
    expect(toggleLabel(null)).toBe('블랙박스 1초 기록 시작');
  });
});

describe('shownSample', () => {
  const held = sample({ cpuUsagePct: 1 });
  const live = sample({ cpuUsagePct: 2 });
  it.each([
    ['recording with a status sample', status({ recording: true, latestSample: live }), live],
    ['recording without a status sample', status({ recording: true, latestSample: null }), held],
    ['stopped, the status sample ignored', status({ recording: false, latestSample: live }), held],
    ['no status', null, held],
  ])('%s', (_name, st, expected) => {
    expect(shownSample(st, held)).toBe(expected);
  });
});

describe('settingReadout', () => {
  it.each([
    [true, 'AutoReboot', '켜짐 (AutoReboot=1)', 'amber'],
    [false, 'AutoReboot', '꺼짐 (AutoReboot=0)', 'emerald'],
    [null, 'AutoReboot', '확인 불가', 'neutral'],
    [true, 'Hiberboot', '켜짐 (Hiberboot=1)', 'amber'],
    [false, 'Hiberboot', '꺼짐 (Hiberboot=0)', 'emerald'],
    [null, 'Hiberboot', '확인 불가', 'neutral'],
  ] as const)('%s for %s reads %s', (value, name, text, tone) => {
    expect(settingReadout(value, name)).toEqual({ text, tone });
  });

  it.each([
    ['critical', 'rose'],
    ['warning', 'amber'],
    ['clean', 'emerald'],
    ['unknown', 'emerald'],
  ])('the verdict %s is %s', (level, tone) => {
    expect(verdictTone(level)).toBe(tone);
  });
});

describe('sessions', () => {
  it.each([
    [{ suspectedCrash: true, cleanlyClosed: true }, '돌연사 의심'],
    [{ suspectedCrash: false, cleanlyClosed: true }, '정상 종료'],
    [{ suspectedCrash: false, cleanlyClosed: false, verdict: '정상 종료' }, '기록 중'], // the verdict text is not used
  ])('%j shows %s', (over, label) => {
    expect(sessionChip(session(over)).label).toBe(label);
  });

  it('writes the peaks without decimals, "-" for a missing GPU reading', () => {
    expect(sessionPeaks(session())).toEqual({ cpu: 'CPU max 38%', gpu: 'GPU - / -' });
    expect(sessionPeaks(session({ maxGpuTempC: 71.4, maxGpuPowerW: 182.6 }))).toEqual({ cpu: 'CPU max 38%', gpu: 'GPU 71°C / 183W' });
  });
});

describe('sensor tiles', () => {
  it('reads the preview sample', () => {
    const s = previewSensorSample();
    expect(sensorTexts(s)).toEqual({
      cpu: '12.0%',
      cpuFreq: '3696 MHz',
      thermal: '29.9 °C',
      mem: '45.0%',
      memMb: '14,745 MB',
      top: 'chrome.exe (4% · 640 MB)',
    });
    expect(gpuTile(s)).toEqual({
      value: { kind: 'temp', temp: '24 °C', power: '11.2 W' },
      second: 'Preview GPU · 팬 33%',
      tooltip: 'Preview GPU',
    });
  });

  it('waits without a sample', () => {
    expect(sensorTexts(null)).toEqual({ cpu: '-', cpuFreq: '측정 대기', thermal: '미지원/대기', mem: '-', memMb: null, top: '-' });
    expect(gpuTile(null)).toEqual({ value: { kind: 'note', text: '-', detected: false }, second: '그래픽 어댑터 확인 중', tooltip: '-' });
  });

  it.each([
    ['temperature without power', { gpuPowerW: null }, { kind: 'temp', temp: '24 °C', power: null }, 'Preview GPU · 팬 33%'],
    ['utilisation only', { gpuTempC: null, gpuUtilPct: 63.6 }, { kind: 'util', text: '사용률 64%' }, 'Preview GPU · 팬 33%'],
    ['a name only', { gpuTempC: null, gpuUtilPct: null, gpuFanPct: null }, { kind: 'note', text: '정상 감지', detected: true }, 'Preview GPU · 기본 센서'],
    ['nothing', { gpuName: null, gpuTempC: null, gpuUtilPct: null }, { kind: 'note', text: '-', detected: false }, '그래픽 어댑터 확인 중'],
    ['a fan of 0', { gpuFanPct: 0 }, { kind: 'temp', temp: '24 °C', power: '11.2 W' }, 'Preview GPU · 팬 0%'],
  ])('the GPU tile with %s', (_name, over, value, second) => {
    const t = gpuTile(sample(over as Partial<LiveSensorSample>));
    expect(t.value).toEqual(value);
    expect(t.second).toBe(second);
  });

  it('shows an unsupported thermal zone', () => {
    expect(sensorTexts(sample({ thermalZoneC: null })).thermal).toBe('미지원/대기');
  });

  it('writes a detail row in the table order', () => {
    expect(detailCells(sample())).toEqual(['2026-12-11 16:45:00', '12.0%', '29.9°C', '24°C', '11.2W', '45.0%', 'chrome.exe (4% · 640 MB)']);
    expect(detailCells(sample({ thermalZoneC: null, gpuTempC: null, gpuPowerW: null })).slice(2, 5)).toEqual(['-', '-', '-']);
  });
});
