// The sudden-death tab: the Kernel-Power 41 verdict of the last analysis and
// the 1-second black box recorder (live sample, saved sessions, a session's
// last seconds). The status is polled only while the panel is shown and the
// recorder runs.
import { Activity, Cpu, FolderOpen, Gauge, Play, RefreshCw, ShieldAlert, Square, Thermometer, Trash2, TriangleAlert } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { backendApi, onBlackboxChanged } from '../../lib/backend';
import { failureText, isDesktopHost } from '../../lib/host';
import type { BlackboxSessionDetail, BlackboxSessionSummary, BlackboxStatus, LiveSensorSample, SuddenRebootStats } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import {
  BLACKBOX_POLL_MS,
  SHOWN_INCIDENTS,
  SHOWN_SESSIONS,
  classificationTone,
  detailCells,
  gpuTile,
  sensorTexts,
  sessionChip,
  sessionPeaks,
  settingReadout,
  shownSample,
  toggleLabel,
  verdictTone,
} from './blackboxRules';
import { chipTone, textTone } from './tones';
import { useOnePress } from '../../widgets/onePress';
import { Code } from '../../widgets/Code';
import { usePolling } from '../../widgets/usePolling';

export interface BlackboxPanelProps {
  suddenReboot: SuddenRebootStats | null;
  onRunRepair?: (actionId: string) => void;
  onNotify?: (type: ToastType, text: string) => void;
}

const smallButton = 'flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-xs font-semibold disabled:cursor-not-allowed disabled:opacity-50';

export function BlackboxPanel({ suddenReboot, onRunRepair, onNotify }: BlackboxPanelProps) {
  const [status, setStatus] = useState<BlackboxStatus | null>(null);
  const [sessions, setSessions] = useState<BlackboxSessionSummary[]>([]);
  const [sample, setSample] = useState<LiveSensorSample | null>(null);
  const [measuring, setMeasuring] = useState(false);
  const [toggling, setToggling] = useState(false);
  const [detail, setDetail] = useState<BlackboxSessionDetail | null>(null);
  const [detailLoading, setDetailLoading] = useState(false);

  const notify = useCallback((type: ToastType, text: string) => onNotify?.(type, text), [onNotify]);
  const statusRef = useRef<BlackboxStatus | null>(null);
  statusRef.current = status;

  const holdStatus = useCallback((s: BlackboxStatus) => {
    setStatus(s);
    if (s.latestSample) setSample(s.latestSample);
  }, []);

  const reloadBlackbox = useCallback(async () => {
    try {
      const [s, list] = await Promise.all([backendApi.getBlackboxStatus(), backendApi.listBlackboxSessions()]);
      holdStatus(s);
      setSessions(list);
    } catch {
      /* the panel keeps what it held */
    }
  }, [holdStatus]);

  const measureSensors = useCallback(async () => {
    setMeasuring(true);
    try {
      setSample(await backendApi.getLiveSensorSnapshot());
    } catch (e) {
      notify('error', `센서 측정 실패: ${failureText(e)}`);
    } finally {
      setMeasuring(false);
    }
  }, [notify]);

  const press = useOnePress();
  const toggleRecording = useCallback(async () => {
    setToggling(true);
    try {
      if (statusRef.current?.recording) {
        const s = await backendApi.stopBlackboxRecording();
        holdStatus(s);
        setSessions(await backendApi.listBlackboxSessions());
        notify('info', '돌연사 블랙박스 1초 기록을 중지하고 저장했습니다.');
      } else {
        const s = await backendApi.startBlackboxRecording();
        holdStatus(s);
        setSessions(await backendApi.listBlackboxSessions());
        notify('success', '돌연사 블랙박스 1초 상시 기록을 시작했습니다.');
      }
    } catch (e) {
      notify('error', failureText(e));
    } finally {
      setToggling(false);
    }
  }, [holdStatus, notify]);

  const openSessionDetail = useCallback(
    async (sessionId: string) => {
      setDetailLoading(true);
      try {
        setDetail(await backendApi.getBlackboxSessionDetail(sessionId));
      } catch (e) {
        notify('error', failureText(e));
      } finally {
        setDetailLoading(false);
      }
    },
    [notify],
  );

  const clearFinishedSessions = useCallback(async () => {
    try {
      const removed = await backendApi.clearBlackboxSessions();
      setSessions(await backendApi.listBlackboxSessions());
      setDetail(null);
      await reloadBlackbox();
      notify('success', `이전 블랙박스 세션 ${removed}개를 정리했습니다.`);
    } catch (e) {
      notify('error', failureText(e));
    }
  }, [reloadBlackbox, notify]);

  const openBlackboxFolder = useCallback(async () => {
    const dir = statusRef.current?.storageDir;
    if (!dir) return;
    try {
      await backendApi.openInExplorer(dir);
    } catch (e) {
      notify('error', failureText(e));
    }
  }, [notify]);

  // Shown: the status, the sessions and a fresh sample.
  useEffect(() => {
    void reloadBlackbox();
    void measureSensors();
    // Once per showing of the panel.
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  // While shown: a reload on every window focus and, in the desktop host, on every recorder change.
  useEffect(() => {
    const onFocus = () => void reloadBlackbox();
    window.addEventListener('focus', onFocus);
    let stop: (() => void) | null = null;
    let alive = true;
    if (isDesktopHost()) {
      void onBlackboxChanged(() => void reloadBlackbox()).then((fn) => {
        if (alive) stop = fn;
        else fn();
      });
    }
    return () => {
      alive = false;
      window.removeEventListener('focus', onFocus);
      stop?.();
    };
  }, [reloadBlackbox]);

  // While recording: the status every 1.5 s (never the session list).
  const recording = status?.recording === true;
  usePolling(recording, BLACKBOX_POLL_MS, () =>
    backendApi
      .getBlackboxStatus()
      .then(holdStatus)
      .catch(() => undefined),
  );

  const shown = shownSample(status, sample);
  const sensors = sensorTexts(shown);
  const gpu = gpuTile(shown);
  const unclosed = status?.unclosedCrashSession ?? null;

  return (
    <div className="space-y-5" data-panel="blackbox" data-recording={recording ? 'true' : 'false'}>
      {suddenReboot && <VerdictCard stats={suddenReboot} onRunRepair={onRunRepair} />}

      <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="recorder">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="min-w-0 max-w-2xl">
            <h3 className="flex items-center gap-2 text-base font-bold text-white">
              <Activity className="h-4 w-4 text-emerald-400" />
              실시간 센서 측정 · 1초 돌연사 블랙박스
            </h3>
            <p className="mt-1 break-keep text-xs leading-relaxed text-gray-400">
              전원이 즉시 끊겨도 직전 1초 상태가 남도록 매초 디스크에 즉시 저장하며, 10분이 지난 오래된 기록은 1분마다 안전하게 자동 정리(최대 ~110 KB 유지)됩니다. 창을 닫아도(X) 시스템 트레이에서 계속 감시합니다.
            </p>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <button
              type="button"
              data-toggle
              disabled={toggling}
              onClick={(e) => press(e, toggleRecording)}
              className={`${smallButton} ${recording ? 'btn-danger' : 'btn-primary'}`}
            >
              {recording ? <Square className="h-3.5 w-3.5" /> : <Play className="h-3.5 w-3.5" />}
              {toggleLabel(status)}
            </button>
            <button
              type="button"
              disabled={measuring}
              onClick={() => void measureSensors()}
              className={`${smallButton} border border-white/10 text-gray-200 hover:bg-hover`}
            >
              <RefreshCw className={`h-3.5 w-3.5 ${measuring ? 'animate-spin' : ''}`} />
              센서 즉시 측정
            </button>
            <button
              type="button"
              disabled={!status?.storageDir}
              onClick={() => void openBlackboxFolder()}
              className={`${smallButton} border border-white/10 text-gray-200 hover:bg-hover`}
            >
              <FolderOpen className="h-3.5 w-3.5" />
              로그 폴더
            </button>
          </div>
        </div>

        {unclosed && (
          <div className="mt-4 flex flex-wrap items-center justify-between gap-3 rounded-lg border border-rose/40 bg-rose/10 p-3" data-banner="unclosed">
            <div className="flex min-w-0 items-start gap-2.5">
              <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0 text-rose-400" />
              <div className="min-w-0">
                <div className="text-sm font-bold text-rose-200">비정상 종료 직전 블랙박스 기록 발견 ({unclosed.lastSampleAt})</div>
                <div className="mt-0.5 break-all text-xs text-rose-200/80">
                  세션 <Code>{unclosed.sessionId}</Code>이 정상 종료 표식 없이 끊겼습니다 ({unclosed.sampleCount}초 분량).
                </div>
              </div>
            </div>
            <button
              type="button"
              onClick={() => void openSessionDetail(unclosed.sessionId)}
              className={`${smallButton} btn-danger`}
            >
              직전 60초 원인 분석 보기
            </button>
          </div>
        )}

        <div className="mt-4 grid gap-3 sm:grid-cols-2 lg:grid-cols-4" data-tiles>
          <Tile caption="CPU 부하 · 클럭" icon={<Cpu className="h-3.5 w-3.5 text-emerald-400" />} id="cpu">
            <div className="text-xl font-bold tabular-nums text-white">{sensors.cpu}</div>
            <div className="mt-1 text-xs text-gray-500">{sensors.cpuFreq}</div>
          </Tile>
          <Tile caption="ACPI Thermal Zone" icon={<Thermometer className="h-3.5 w-3.5 text-sky-400" />} id="thermal">
            <div className="text-xl font-bold tabular-nums text-white">{sensors.thermal}</div>
            <div className="mt-1 text-xs text-gray-500">메인보드 ACPI 센서 기준</div>
          </Tile>
          <Tile caption="GPU 상태 · 온도 · 소비전력" icon={<Gauge className="h-3.5 w-3.5 text-amber-400" />} id="gpu">
            <div className="flex items-baseline gap-2">
              {gpu.value.kind === 'temp' ? (
                <>
                  <span className="text-xl font-bold tabular-nums text-white">{gpu.value.temp}</span>
                  {gpu.value.power && <span className="text-sm font-semibold tabular-nums text-amber-400">{gpu.value.power}</span>}
                </>
              ) : gpu.value.kind === 'util' ? (
                <span className="text-xl font-bold tabular-nums text-white">{gpu.value.text}</span>
              ) : (
                <span className={gpu.value.detected ? 'py-1 text-sm font-semibold text-emerald-400' : 'text-xl font-bold text-white'}>{gpu.value.text}</span>
              )}
            </div>
            <div className="mt-1 truncate text-xs text-gray-500" title={gpu.tooltip}>
              {gpu.second}
            </div>
          </Tile>
          <Tile caption="메모리 · 최상위 프로세스" id="mem">
            <div className="flex items-baseline gap-2">
              <span className="text-xl font-bold tabular-nums text-white">{sensors.mem}</span>
              {sensors.memMb && <span className="text-xs tabular-nums text-gray-500">{sensors.memMb}</span>}
            </div>
            <div className="mt-1 truncate text-xs text-gray-500" title={sensors.top}>
              {sensors.top}
            </div>
          </Tile>
        </div>

        {sessions.length > 0 && (
          <div className="mt-5 border-t border-white/5 pt-4" data-sessions>
            <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
              <span className="text-xs text-gray-400">저장된 블랙박스 세션 ({sessions.length}개 · 클릭 시 직전 60초 타임라인 표시)</span>
              <button type="button" onClick={() => void clearFinishedSessions()} className="flex items-center gap-1 text-xs text-gray-400 hover:text-rose-300">
                <Trash2 className="h-3.5 w-3.5" />
                완료 세션 정리
              </button>
            </div>
            <div className="grid gap-2 md:grid-cols-2">
              {sessions.slice(0, SHOWN_SESSIONS).map((s) => {
                const chip = sessionChip(s);
                const peaks = sessionPeaks(s);
                return (
                  <button
                    key={s.sessionId}
                    type="button"
                    data-session={s.sessionId}
                    disabled={detailLoading}
                    onClick={() => void openSessionDetail(s.sessionId)}
                    className={`flex items-center justify-between gap-3 rounded-lg border bg-raised px-3 py-2 text-left hover:bg-hover disabled:cursor-wait disabled:opacity-60 ${
                      s.suspectedCrash ? 'border-rose/50' : 'border-white/[0.06]'
                    }`}
                  >
                    <div className="min-w-0">
                      <div className="flex min-w-0 items-center gap-2">
                        <span className={`shrink-0 rounded border px-1.5 py-0.5 text-[10px] font-semibold ${chipTone[chip.tone]}`}>{chip.label}</span>
                        <span className="truncate font-mono text-xs text-gray-300">{s.sessionId}</span>
                      </div>
                      <div className="mt-1 truncate font-mono text-[11px] text-gray-500">
                        {s.startedAt} ~ {s.lastSampleAt} ({s.sampleCount}초)
                      </div>
                    </div>
                    <div className="shrink-0 text-right font-mono text-[11px] text-gray-400">
                      <div>{peaks.cpu}</div>
                      <div>{peaks.gpu}</div>
                    </div>
                  </button>
                );
              })}
            </div>
          </div>
        )}

        {detail && <SessionDetail detail={detail} onClose={() => setDetail(null)} />}
      </section>
    </div>
  );
}

function Tile({ caption, icon, id, children }: { caption: string; icon?: ReactNode; id: string; children: ReactNode }) {
  return (
    <div className="min-w-0 rounded-xl border border-white/[0.06] bg-raised p-4" data-tile={id}>
      <div className="mb-2 flex items-center gap-1.5 text-[11px] text-gray-400">
        {icon}
        {caption}
      </div>
      {children}
    </div>
  );
}

function VerdictCard({ stats, onRunRepair }: { stats: SuddenRebootStats; onRunRepair?: (actionId: string) => void }) {
  const tone = verdictTone(stats.verdictLevel);
  const autoReboot = settingReadout(stats.autoRebootEnabled, 'AutoReboot');
  const fastStartup = settingReadout(stats.fastStartupEnabled, 'Hiberboot');
  const incidents = stats.incidents.slice(0, SHOWN_INCIDENTS);
  return (
    <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="verdict">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0 max-w-2xl">
          <h3 className="flex items-center gap-2 text-base font-bold text-white">
            <ShieldAlert className="h-4 w-4 text-rose-400" />
            무로그 돌연사(Kernel-Power 41) XML 정밀 판별
          </h3>
          <p className="mt-1 break-keep text-xs leading-relaxed text-gray-400">
            EventData(BugcheckCode · PowerButtonTimestamp · SleepInProgress)를 직접 파싱해 블루스크린인지 하드웨어 즉시 전원 차단인지 구분합니다.
          </p>
        </div>
        <span className={`rounded-lg border px-3 py-1 text-xs font-semibold ${chipTone[tone]}`} data-verdict={stats.verdictLevel}>
          {stats.verdictTitle}
        </span>
      </div>
      <div className="mt-3 break-keep rounded-lg bg-page p-3 text-sm leading-relaxed text-gray-300" data-verdict-summary>
        {stats.verdictSummary}
      </div>
      <div className="mt-3 grid grid-cols-2 gap-3 sm:grid-cols-4">
        <VerdictCounter caption="돌연사 (Bugcheck=0)" tone="text-rose-400" id="silent">
          {stats.silentPowerCutCount}
        </VerdictCounter>
        <VerdictCounter caption="숨겨진 BSOD" tone="text-amber-400" id="hidden">
          {stats.hiddenBsodCount}
        </VerdictCounter>
        <VerdictCounter caption="덤프 생성 실패 (volmgr)" tone="text-gray-200" id="dumpfail">
          {stats.dumpCreationFailures}
        </VerdictCounter>
        <VerdictCounter caption="배드블록 / GPU TDR" tone="text-sky-400" id="badblock">
          {stats.badBlockEvents} / {stats.gpuTdrEvents}
        </VerdictCounter>
      </div>
      <div className="mt-3 flex flex-wrap items-center justify-between gap-3 rounded-lg border border-white/[0.06] bg-raised px-3 py-2.5">
        <div className="flex flex-wrap gap-x-5 gap-y-1 font-mono text-xs">
          <span data-readout="autoReboot">
            <span className="text-gray-400">BSOD 자동 재부팅:</span> <span className={textTone[autoReboot.tone]}>{autoReboot.text}</span>
          </span>
          <span data-readout="fastStartup">
            <span className="text-gray-400">Windows 빠른 시작:</span> <span className={textTone[fastStartup.tone]}>{fastStartup.text}</span>
          </span>
        </div>
        {onRunRepair && (
          <div className="flex flex-wrap gap-2">
            {stats.autoRebootEnabled === true && (
              <button
                type="button"
                onClick={() => onRunRepair('disable_auto_reboot')}
                className="rounded-lg border border-amber/50 px-3 py-1.5 text-xs font-semibold text-amber-300 hover:bg-amber/10"
              >
                BSOD 자동 재부팅 끄기
              </button>
            )}
            {stats.fastStartupEnabled === true && (
              <button
                type="button"
                onClick={() => onRunRepair('disable_fast_startup')}
                className="rounded-lg border border-white/15 px-3 py-1.5 text-xs font-semibold text-gray-300 hover:bg-hover"
              >
                빠른 시작 끄기
              </button>
            )}
          </div>
        )}
      </div>
      {incidents.length > 0 && (
        <div className="mt-3 overflow-x-auto">
          <table className="w-full text-xs" data-table="incidents">
            <thead>
              <tr className="border-b border-white/5 text-left text-gray-500">
                <th className="py-2 pr-3 font-medium">발생 시각</th>
                <th className="py-2 pr-3 font-medium">Bugcheck</th>
                <th className="py-2 pr-3 font-medium">전원버튼</th>
                <th className="py-2 pr-3 font-medium">절전중</th>
                <th className="py-2 pr-3 font-medium">정밀 판정</th>
                <th className="py-2 font-medium">직전 마지막 활성 이벤트</th>
              </tr>
            </thead>
            <tbody>
              {incidents.map((inc, i) => (
                <tr key={`${inc.timestampMs}-${i}`} className="border-b border-white/[0.04]" data-incident={i}>
                  <td className="whitespace-nowrap py-2 pr-3 font-mono text-gray-300">{inc.timestamp}</td>
                  <td className="py-2 pr-3 font-mono text-gray-300">{inc.bugcheckHex}</td>
                  <td className="py-2 pr-3 font-mono tabular-nums text-gray-300">{inc.powerButtonTimestamp}</td>
                  <td className="py-2 pr-3 font-mono tabular-nums text-gray-300">{inc.sleepInProgress}</td>
                  <td className="py-2 pr-3">
                    <span className={`whitespace-nowrap rounded border px-1.5 py-0.5 text-[11px] ${chipTone[classificationTone(inc)]}`}>{inc.classificationLabel}</span>
                  </td>
                  <td className="max-w-[280px] truncate py-2 font-mono text-gray-400" title={inc.lastActiveEvent ?? '-'}>
                    {inc.lastActiveEvent ?? '-'}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}

function VerdictCounter({ caption, tone, id, children }: { caption: string; tone: string; id: string; children: ReactNode }) {
  return (
    <div className="rounded-lg border border-white/[0.06] bg-raised p-3" data-counter={id}>
      <div className="text-[11px] text-gray-400">{caption}</div>
      <div className={`mt-1 text-lg font-bold tabular-nums ${tone}`}>
        {children}
        <span className="ml-1 text-xs font-medium text-gray-400">건</span>
      </div>
    </div>
  );
}

function SessionDetail({ detail, onClose }: { detail: BlackboxSessionDetail; onClose: () => void }) {
  const rows = [...detail.tailSamples].reverse();
  return (
    <div className="mt-4 rounded-lg border border-emerald/40 bg-page p-4" data-detail={detail.summary.sessionId}>
      <div className="mb-2 flex items-center justify-between gap-2">
        <span className="min-w-0 break-all text-sm font-semibold text-emerald-300">
          블랙박스 세션 상세: {detail.summary.sessionId} (직전 {detail.tailSamples.length}초 · 최신순)
        </span>
        <button type="button" onClick={onClose} className="shrink-0 text-xs text-gray-400 hover:text-gray-200">
          닫기
        </button>
      </div>
      {detail.diagnosisNotes.length > 0 && (
        <ul className="mb-3 space-y-1 text-xs text-gray-300" data-notes>
          {detail.diagnosisNotes.map((n, i) => (
            <li key={i}>• {n}</li>
          ))}
        </ul>
      )}
      <div className="max-h-64 overflow-auto rounded border border-white/5">
        <table className="w-full font-mono text-[11px]" data-table="tail">
          <thead className="sticky top-0 bg-raised text-left text-gray-400">
            <tr>
              {['시각', 'CPU', 'ACPI', 'GPU 온도', 'GPU 전력', 'RAM', '상위 프로세스'].map((h) => (
                <th key={h} className="whitespace-nowrap px-2 py-1.5 font-medium">
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((s, i) => (
              <tr key={`${s.timestampMs}-${i}`} className={i === 0 ? 'bg-rose/15 text-rose-200' : 'border-t border-white/[0.04] text-gray-300'} data-newest={i === 0 ? 'true' : undefined}>
                {detailCells(s).map((c, j) => (
                  <td key={j} className={`whitespace-nowrap px-2 py-1 ${j === 6 ? 'max-w-[220px] truncate' : ''}`}>
                    {c}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
