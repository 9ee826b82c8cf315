// The RAM test tab: set-up (size, threads, passes, patterns, presets), start
// and stop, and the live status the shell polls while the test runs.
import { CircleCheck, CircleStop, MemoryStick, Play, Square, TriangleAlert } from 'lucide-react';
import { useEffect, useState } from 'react';
import { backendApi } from '../../lib/backend';
import { failureText } from '../../lib/host';
import { formatBytes } from '../../lib/format';
import type { MemTestPattern, MemTestStatus, SystemOverview } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { useOnePress } from '../../widgets/onePress';
import {
  allPatternIds,
  choicesWith,
  memTestPatterns,
  memTestPresets,
  memTestSizing,
  needsStartConfirmation,
  PASS_CHOICES,
  presetAllocMb,
  sliderMaxMb,
  threadChoices,
  togglePattern,
} from './memTestSizing';
import { memTestHeadline, type MemTestMark } from './memTestStatus';

const markIcons: Record<MemTestMark, JSX.Element> = {
  ok: <CircleCheck className="h-4 w-4 text-emerald-400" />,
  errors: <TriangleAlert className="h-4 w-4 text-rose-400" />,
  stopped: <CircleStop className="h-4 w-4 text-amber-400" />,
  failed: <TriangleAlert className="h-4 w-4 text-rose-400" />,
};

const markBars: Record<MemTestMark, string> = {
  ok: 'bg-emerald',
  errors: 'bg-rose',
  stopped: 'bg-amber',
  failed: 'bg-rose',
};

export interface MemoryTestPanelProps {
  overview: SystemOverview | null;
  status: MemTestStatus | null;
  onStatusChange: (status: MemTestStatus) => void;
  onNotify: (type: ToastType, text: string) => void;
}

export function MemoryTestPanel({ overview, status, onStatusChange, onNotify }: MemoryTestPanelProps) {
  const sizing = memTestSizing(overview);
  const [allocMb, setAllocMb] = useState(sizing.defaultAllocMb);
  const [threads, setThreads] = useState(sizing.defaultThreads);
  const [passes, setPasses] = useState(4);
  const [patterns, setPatterns] = useState<MemTestPattern[]>(allPatternIds);
  const [memTestStartError, setMemTestStartError] = useState<string | null>(null);
  const [memTestConfirmOpen, setMemTestConfirmOpen] = useState(false);

  const running = status?.state === 'running';
  const press = useOnePress();
  const { safeMaxMb, warnAboveMb } = sizing;

  // Never above the safe maximum: checked once after the first drawing and on every change of it.
  useEffect(() => {
    setAllocMb((mb) => (mb > safeMaxMb ? safeMaxMb : mb));
  }, [safeMaxMb]);

  const applyPreset = (fraction: number, capMb: number, presetPasses: number, withinWarnLine?: boolean) => {
    setAllocMb(presetAllocMb(sizing, fraction, capMb, withinWarnLine));
    setPasses(presetPasses);
    setPatterns(allPatternIds());
  };

  const startMemTest = async () => {
    setMemTestStartError(null);
    try {
      onStatusChange(await backendApi.startMemoryTest({ allocMb, threads, passes, patterns: [...patterns] }));
    } catch (e) {
      const text = failureText(e);
      setMemTestStartError(text);
      onNotify('error', text);
    }
  };

  const requestStart = () => {
    if (needsStartConfirmation(allocMb, sizing)) setMemTestConfirmOpen(true);
    else void startMemTest();
  };

  const stopMemTest = async () => {
    try {
      onStatusChange(await backendApi.stopMemoryTest());
      onNotify('warning', '메모리 테스트 중단을 요청했습니다.');
    } catch {
      // a failed stop is not reported
    }
  };

  const errorCount = status?.errorCount ?? 0;
  const headline = status ? memTestHeadline(status) : null;
  const selectClass =
    'mt-1 w-full rounded-lg border border-white/10 bg-black/30 px-2 py-1.5 text-sm text-gray-100 disabled:opacity-50';

  return (
    <div className="space-y-5">
      <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="memtest-setup">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div>
            <h3 className="flex items-center gap-2 text-base font-bold text-white">
              <MemoryStick className="h-4 w-4 text-emerald-400" />
              멀티스레드 RAM 패턴 · 안정화 테스트
            </h3>
            <p className="mt-1 text-xs text-gray-400">
              물리 메모리를 직접 할당해 DRAM 비트 오류, 캐시 우회 스트라이드, 데이터 보존 안정성을 다단계로 정밀 검증합니다.
            </p>
          </div>
          {overview && (
            <div className="rounded-lg bg-black/30 px-3 py-2 text-right text-xs shadow-inner" data-memory-box>
              <div className="text-gray-400">전체 {formatBytes(overview.totalMemoryBytes)}</div>
              <div className="font-bold text-emerald-400">현재 가용 {formatBytes(overview.availableMemoryBytes)}</div>
            </div>
          )}
        </div>

        <div className="mt-4 flex flex-wrap items-center gap-2 text-xs">
          <span className="text-gray-400">검증 강도 프리셋:</span>
          {memTestPresets.map((p) => (
            <button
              key={p.label}
              type="button"
              disabled={running}
              onClick={() => applyPreset(p.fraction, p.capMb, p.passes, p.withinWarnLine)}
              className={`rounded-lg border px-2.5 py-1.5 disabled:opacity-50 ${p.look}`}
            >
              {p.label}
            </button>
          ))}
        </div>

        <div className="mt-4 grid grid-cols-1 gap-3 md:grid-cols-3">
          <div className="rounded-lg bg-black/20 p-3">
            <div className="flex items-center justify-between text-xs text-gray-400">
              <span>테스트 할당 용량</span>
              <span className="text-sm font-bold text-emerald-400" data-alloc>
                {allocMb} MB
              </span>
            </div>
            <input
              type="range"
              aria-label="테스트 할당 용량"
              min={64}
              max={sliderMaxMb(safeMaxMb)}
              step={64}
              value={allocMb}
              disabled={running}
              onChange={(e) => setAllocMb(Number(e.target.value))}
              className="mt-3 w-full accent-emerald-500"
            />
            <div className="mt-1 flex justify-between text-[11px] text-gray-500">
              <span>64 MB</span>
              <span>안전 상한 {safeMaxMb} MB (75%)</span>
            </div>
          </div>
          <div className="rounded-lg bg-black/20 p-3 text-xs text-gray-400">
            <label className="block">
              작업 스레드 수
              <select
                aria-label="작업 스레드 수"
                value={threads}
                disabled={running}
                onChange={(e) => setThreads(Number(e.target.value))}
                className={selectClass}
              >
                {choicesWith(threadChoices(sizing.coreCap), threads).map((n) => (
                  <option key={n} value={n}>
                    {n} 스레드
                  </option>
                ))}
              </select>
            </label>
            <label className="mt-3 block">
              반복 횟수 (Passes)
              <select
                aria-label="반복 횟수 (Passes)"
                value={passes}
                disabled={running}
                onChange={(e) => setPasses(Number(e.target.value))}
                className={selectClass}
              >
                {choicesWith(PASS_CHOICES, passes).map((n) => (
                  <option key={n} value={n}>
                    {n} Pass
                  </option>
                ))}
              </select>
            </label>
          </div>
          <div className="rounded-lg bg-black/20 p-3 text-xs text-gray-400">
            <div>검증 패턴 선택</div>
            <div className="mt-2 space-y-1">
              {memTestPatterns.map((p) => (
                <label key={p.id} className="flex items-center gap-2 text-gray-200">
                  <input
                    type="checkbox"
                    data-pattern={p.id}
                    checked={patterns.includes(p.id)}
                    disabled={running}
                    onChange={() => setPatterns((cur) => togglePattern(cur, p.id))}
                    className="accent-emerald-500"
                  />
                  {p.label}
                </label>
              ))}
            </div>
          </div>
        </div>

        {allocMb > warnAboveMb && (
          <div
            data-warn
            className="mt-4 flex items-center gap-2 rounded-lg border border-amber/40 bg-amber/10 px-3 py-2 text-xs text-amber-300"
          >
            <TriangleAlert className="h-4 w-4 shrink-0" />
            현재 가용 RAM의 50%({warnAboveMb} MB)를 초과해 할당하면 다른 실행 중인 프로그램이 느려질 수 있습니다.
          </div>
        )}
        {memTestStartError && (
          <div data-start-error className="mt-4 rounded-lg border border-rose/40 bg-rose/10 px-3 py-2 text-xs text-rose-300">
            {memTestStartError}
          </div>
        )}

        <div className="mt-4 flex items-center gap-3">
          {running ? (
            <button
              type="button"
              onClick={(e) => press(e, stopMemTest)}
              className="flex items-center gap-1.5 rounded-lg btn-danger px-4 py-2 text-sm font-bold "
            >
              <Square className="h-4 w-4" />
              즉시 중단
            </button>
          ) : (
            <button
              type="button"
              onClick={(e) => press(e, requestStart)}
              className="flex items-center gap-1.5 rounded-lg btn-primary px-4 py-2 text-sm font-bold "
            >
              <Play className="h-4 w-4" />
              메모리 테스트 시작
            </button>
          )}
          <span className="text-xs text-gray-400" data-status-message>
            {status ? status.message : '테스트 대기 중'}
          </span>
        </div>
      </section>

      {status && headline && (
        <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="memtest-status" data-mark={headline.mark}>
          <div className="flex flex-wrap items-center justify-between gap-3">
            <div className="flex items-center gap-2 text-sm font-semibold text-gray-100">
              {markIcons[headline.mark]}
              <span data-progress-line>{headline.text}</span>
            </div>
            <div className="flex flex-wrap gap-4 font-mono text-xs text-gray-400">
              <span>누적 검증: {formatBytes(status.verifiedBytes ?? 0)}</span>
              <span>속도: {Number(status.throughputMbS).toFixed(0)} MB/s</span>
              <span>경과: {Number(status.elapsedSeconds).toFixed(1)}s</span>
              <span data-error-count className={errorCount > 0 ? 'font-bold text-rose-400' : 'text-emerald-400'}>
                오류: {errorCount}건
              </span>
            </div>
          </div>
          <div className="mt-3 h-2 overflow-hidden rounded-full bg-white/[0.06]">
            <div
              data-progress-bar
              className={`h-full transition-[width] duration-300 ${markBars[headline.mark]}`}
              style={{ width: `${Math.min(100, status.progressPercent)}%` }}
            />
          </div>
          {status.errors.length > 0 && (
            <table className="mt-4 w-full font-mono text-xs text-rose-300" data-table="memtest-errors">
              <thead>
                <tr className="border-b border-white/[0.06] text-left text-gray-500">
                  {['Pass', '패턴', 'Thread', 'Offset', 'Expected', 'Actual', 'XOR'].map((h) => (
                    <th key={h} className="py-1.5 font-medium">
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {status.errors.map((e, i) => (
                  <tr key={i} className="border-b border-white/[0.03]">
                    <td className="py-1">{e.pass}</td>
                    <td className="py-1">{e.pattern}</td>
                    <td className="py-1">#{e.threadId}</td>
                    <td className="py-1">0x{e.offsetBytes.toString(16).toUpperCase()}</td>
                    <td className="py-1">{e.expected}</td>
                    <td className="py-1">{e.actual}</td>
                    <td className="py-1 text-amber-400">{e.xorBits}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>
      )}

      <ConfirmDialog
        open={memTestConfirmOpen}
        title="대용량 메모리 테스트를 시작할까요?"
        description={`${allocMb} MB를 ${threads}개 스레드로 ${passes}회 검사합니다. 진행 중 시스템 메모리 사용량이 높아지며, 언제든 '즉시 중단' 버튼으로 멈출 수 있습니다.`}
        confirmLabel="테스트 시작"
        onConfirm={() => {
          setMemTestConfirmOpen(false);
          void startMemTest();
        }}
        onCancel={() => setMemTestConfirmOpen(false)}
      />
    </div>
  );
}
