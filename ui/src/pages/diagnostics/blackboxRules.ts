// The black box panel's pure rules: which sample the tiles show, the texts of
// the tiles, read-outs and chips, and the elapsed-time format of the toggle.
import { groupThousands } from '../../lib/format';
import type { BlackboxSessionSummary, BlackboxStatus, Incident, LiveSensorSample, SuddenRebootStats } from '../../lib/types';
import type { Tone } from './diagnosticsRules';

export const BLACKBOX_POLL_MS = 1500;
export const SHOWN_INCIDENTS = 8;
export const SHOWN_SESSIONS = 6;

const two = (n: number) => String(n).padStart(2, '0');

/** Seconds as minutes and seconds; minutes are not wrapped at 60 (3725 gives "62:05"). */
export function formatMmSs(seconds: number): string {
  const total = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${two(Math.floor(total / 60))}:${two(total % 60)}`;
}

/** The sample the sensor tiles show: the status's own while recording, else the held one. */
export function shownSample(status: BlackboxStatus | null, held: LiveSensorSample | null): LiveSensorSample | null {
  if (status?.recording && status.latestSample) return status.latestSample;
  return held;
}

export function toggleLabel(status: BlackboxStatus | null): string {
  if (status?.recording) return `기록 중지 (${formatMmSs(status.elapsedSeconds)} · ${status.samplesWritten}줄)`;
  return '블랙박스 1초 기록 시작';
}

export function verdictTone(level: SuddenRebootStats['verdictLevel'] | string): Tone {
  return level === 'critical' ? 'rose' : level === 'warning' ? 'amber' : 'emerald';
}

export function classificationTone(incident: Incident): Tone {
  return incident.classification === 'hardware_power_cut' ? 'rose' : 'amber';
}

export type SettingName = 'AutoReboot' | 'Hiberboot';

/** The read-out of one of the two Windows settings that hide sudden deaths. */
export function settingReadout(value: boolean | null | undefined, name: SettingName): { text: string; tone: Tone } {
  if (value === true) return { text: `켜짐 (${name}=1)`, tone: 'amber' };
  if (value === false) return { text: `꺼짐 (${name}=0)`, tone: 'emerald' };
  return { text: '확인 불가', tone: 'neutral' };
}

/** A saved session's chip: a suspected crash first, then a clean close, else still recording. */
export function sessionChip(s: BlackboxSessionSummary): { label: string; tone: Tone } {
  if (s.suspectedCrash) return { label: '돌연사 의심', tone: 'rose' };
  if (s.cleanlyClosed) return { label: '정상 종료', tone: 'neutral' };
  return { label: '기록 중', tone: 'emerald' };
}

const present = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v);
const fixed = (v: number, digits: number) => Number(v).toFixed(digits);

export function sessionPeaks(s: BlackboxSessionSummary): { cpu: string; gpu: string } {
  const temp = present(s.maxGpuTempC) ? `${fixed(s.maxGpuTempC, 0)}°C` : '-';
  const power = present(s.maxGpuPowerW) ? `${fixed(s.maxGpuPowerW, 0)}W` : '-';
  return { cpu: `CPU max ${fixed(s.maxCpuPct, 0)}%`, gpu: `GPU ${temp} / ${power}` };
}

export interface GpuTile {
  /** The large value: a temperature (with an optional power), a utilisation, or a small note. */
  value: { kind: 'temp'; temp: string; power: string | null } | { kind: 'util'; text: string } | { kind: 'note'; text: string; detected: boolean };
  second: string;
  tooltip: string;
}

export function gpuTile(s: LiveSensorSample | null): GpuTile {
  const name = s?.gpuName ?? null;
  let value: GpuTile['value'];
  if (s && present(s.gpuTempC)) {
    value = { kind: 'temp', temp: `${fixed(s.gpuTempC, 0)} °C`, power: present(s.gpuPowerW) ? `${fixed(s.gpuPowerW, 1)} W` : null };
  } else if (s && present(s.gpuUtilPct)) {
    value = { kind: 'util', text: `사용률 ${fixed(s.gpuUtilPct, 0)}%` };
  } else if (name) {
    value = { kind: 'note', text: '정상 감지', detected: true };
  } else {
    value = { kind: 'note', text: '-', detected: false };
  }
  let second = '그래픽 어댑터 확인 중';
  if (name) second = s && s.gpuFanPct !== null && s.gpuFanPct !== undefined ? `${name} · 팬 ${s.gpuFanPct}%` : `${name} · 기본 센서`;
  return { value, second, tooltip: name ?? '-' };
}

export interface SensorTexts {
  cpu: string;
  cpuFreq: string;
  thermal: string;
  mem: string;
  memMb: string | null;
  top: string;
}

export function sensorTexts(s: LiveSensorSample | null): SensorTexts {
  if (!s) return { cpu: '-', cpuFreq: '측정 대기', thermal: '미지원/대기', mem: '-', memMb: null, top: '-' };
  return {
    cpu: `${fixed(s.cpuUsagePct, 1)}%`,
    cpuFreq: `${s.cpuFreqMhz} MHz`,
    thermal: present(s.thermalZoneC) ? `${fixed(s.thermalZoneC, 1)} °C` : '미지원/대기',
    mem: `${fixed(s.memUsedPct, 1)}%`,
    memMb: `${groupThousands(s.memUsedMb)} MB`,
    top: s.topProcess,
  };
}

/** One row of a session's detail table, in the table's column order. */
export function detailCells(s: LiveSensorSample): string[] {
  return [
    s.timestamp,
    `${fixed(s.cpuUsagePct, 1)}%`,
    present(s.thermalZoneC) ? `${fixed(s.thermalZoneC, 1)}°C` : '-',
    present(s.gpuTempC) ? `${fixed(s.gpuTempC, 0)}°C` : '-',
    present(s.gpuPowerW) ? `${fixed(s.gpuPowerW, 1)}W` : '-',
    `${fixed(s.memUsedPct, 1)}%`,
    s.topProcess,
  ];
}
