// The processes and disks tabs: the top 25 processes with a guarded kill, the
// programs Windows starts at log-in, and one card per physical disk.
import { Cpu, HardDrive, Lock, Power, RefreshCw, Search, ShieldCheck, Skull } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { backendApi } from '../../lib/backend';
import { failureText } from '../../lib/host';
import { formatBytes } from '../../lib/format';
import type { PhysicalDisk, ProcessInfo, StartupApp } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { RefreshButton, type Refresh } from '../../widgets/RefreshButton';
import { usePolling } from '../../widgets/usePolling';
import {
  diskReadouts,
  filterProcesses,
  impactTone,
  isCpuHot,
  isDiskHealthy,
  largestMemory,
  memoryBarPercent,
  type ChipTone,
} from './processRules';

export interface ProcessesDisksPanelProps {
  section: 'processes' | 'disks';
  disksHealth: PhysicalDisk[];
  onRefreshDisks: Refresh;
  onNotify: (type: ToastType, text: string) => void;
}

const PROCESS_REFRESH_MS = 3000;
const PROCESS_LIMIT = 25;

const chipClasses: Record<ChipTone, string> = {
  amber: 'bg-amber/15 text-amber-300',
  rose: 'bg-rose/15 text-rose-300',
  sky: 'bg-sky/15 text-sky-300',
  neutral: 'bg-white/[0.08] text-gray-300',
};

export function ProcessesDisksPanel({ section, disksHealth, onRefreshDisks, onNotify }: ProcessesDisksPanelProps) {
  const [sortBy, setSortBy] = useState<'memory' | 'cpu'>('memory');
  const [processRows, setProcessRows] = useState<ProcessInfo[]>([]);
  const [processesLoading, setProcessesLoading] = useState(false);
  const [autoRefresh, setAutoRefresh] = useState(true);
  const [processFilter, setProcessFilter] = useState('');
  const [killTarget, setKillTarget] = useState<ProcessInfo | null>(null);
  const [startupApps, setStartupApps] = useState<StartupApp[]>([]);
  const [startupLoading, setStartupLoading] = useState(false);

  const loadProcesses = useCallback(async () => {
    setProcessesLoading(true);
    try {
      setProcessRows(await backendApi.getTopProcesses(sortBy, PROCESS_LIMIT));
    } catch (e) {
      onNotify('error', `프로세스 조회 실패: ${failureText(e)}`);
    } finally {
      setProcessesLoading(false);
    }
  }, [sortBy, onNotify]);

  const loadStartupApps = useCallback(async () => {
    setStartupLoading(true);
    try {
      setStartupApps(await backendApi.getStartupApps());
    } catch {
      // the last list stays
    } finally {
      setStartupLoading(false);
    }
  }, []);

  // At creation and on every change of order.
  useEffect(() => {
    void loadProcesses();
  }, [loadProcesses]);

  useEffect(() => {
    void loadStartupApps();
  }, [loadStartupApps]);

  // A change of order loads at once (above), so the next auto refresh comes a full period later.
  usePolling(autoRefresh, PROCESS_REFRESH_MS, loadProcesses, sortBy);

  const confirmKill = async () => {
    const target = killTarget;
    setKillTarget(null);
    if (!target) return;
    try {
      const text = await backendApi.killProcessByPid(target.pid);
      onNotify('success', text);
      void loadProcesses();
    } catch (e) {
      onNotify('error', failureText(e));
    }
  };

  const shown = filterProcesses(processRows, processFilter);
  const largest = largestMemory(processRows);

  return (
    <div className="space-y-5">
      {section === 'processes' ? (
        <>
          <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="processes">
            <div className="flex flex-wrap items-start justify-between gap-3">
              <div>
                <h3 className="flex items-center gap-2 text-base font-bold text-white">
                  <Cpu className="h-4 w-4 text-emerald-400" />
                  실시간 리소스 점유 TOP 25 프로세스
                </h3>
                <p className="mt-1 text-xs text-gray-400">
                  PC가 느려지거나 먹통일 때 CPU·RAM을 과도하게 점유한 앱을 확인하고 안전하게 종료할 수 있습니다.
                </p>
              </div>
              <div className="flex items-center gap-2">
                <label className="relative">
                  <Search className="pointer-events-none absolute left-2 top-1/2 h-3.5 w-3.5 -translate-y-1/2 text-gray-500" />
                  <input
                    value={processFilter}
                    onChange={(e) => setProcessFilter(e.target.value)}
                    placeholder="프로세스 / PID"
                    className="w-40 rounded-lg border border-white/10 bg-black/30 py-1.5 pl-7 pr-2 text-xs text-gray-100 outline-none focus:border-emerald/50"
                  />
                </label>
                <div className="flex overflow-hidden rounded-lg border border-white/10 text-xs">
                  {(
                    [
                      ['memory', 'RAM 순'],
                      ['cpu', 'CPU 순'],
                    ] as const
                  ).map(([id, label]) => (
                    <button
                      key={id}
                      type="button"
                      aria-pressed={sortBy === id}
                      onClick={() => setSortBy(id)}
                      className={`px-2.5 py-1.5 ${sortBy === id ? 'bg-emerald/20 font-bold text-emerald-300' : 'text-gray-400 hover:text-gray-200'}`}
                    >
                      {label}
                    </button>
                  ))}
                </div>
                <button
                  type="button"
                  aria-pressed={autoRefresh}
                  onClick={() => setAutoRefresh((v) => !v)}
                  className={`rounded-lg border px-2.5 py-1.5 text-xs ${autoRefresh ? 'border-emerald/60 text-emerald-300' : 'border-white/10 text-gray-400'}`}
                >
                  자동 갱신 {autoRefresh ? 'ON' : 'OFF'}
                </button>
                <button
                  type="button"
                  title="지금 새로고침"
                  aria-label="지금 새로고침"
                  disabled={processesLoading}
                  onClick={() => void loadProcesses()}
                  className="flex h-8 w-8 items-center justify-center rounded-lg border border-white/10 text-gray-300 hover:text-white disabled:opacity-50"
                >
                  <RefreshCw className={`h-3.5 w-3.5 ${processesLoading ? 'animate-spin' : ''}`} />
                </button>
              </div>
            </div>
            <table className="mt-4 w-full table-fixed text-sm" data-table="processes">
              <thead>
                <tr className="border-b border-white/[0.06] text-left text-xs text-gray-500">
                  <th className="w-[34%] py-2 font-medium">프로세스</th>
                  <th className="w-[10%] py-2 text-right font-medium">PID</th>
                  <th className="w-[10%] py-2 text-right font-medium">CPU</th>
                  <th className="py-2 pl-6 font-medium">메모리 점유</th>
                  <th className="w-[16%] py-2 text-right font-medium">제어</th>
                </tr>
              </thead>
              <tbody>
                {shown.length === 0 ? (
                  <tr>
                    <td colSpan={5} className="py-6 text-center text-xs text-gray-500">
                      표시할 프로세스가 없습니다.
                    </td>
                  </tr>
                ) : (
                  shown.map((row) => {
                    const pct = memoryBarPercent(row.memoryBytes, largest);
                    return (
                      <tr key={row.pid} data-pid={row.pid} className="border-b border-white/[0.03]">
                        <td className="truncate py-1.5 font-mono text-xs text-gray-100" title={row.name}>
                          {row.name}
                        </td>
                        <td className="py-1.5 text-right text-xs text-gray-400">{row.pid}</td>
                        <td
                          data-cpu
                          className={`py-1.5 text-right text-xs ${isCpuHot(row.cpuUsage) ? 'font-bold text-amber-400' : 'text-gray-400'}`}
                        >
                          {row.cpuUsage.toFixed(1)}%
                        </td>
                        <td className="py-1.5 pl-6">
                          <div className="flex items-center gap-2">
                            <div className="h-1.5 w-[7rem] overflow-hidden rounded-full bg-white/[0.06]">
                              <div data-membar className="h-full bg-emerald" style={{ width: `${pct}%` }} />
                            </div>
                            <span className="text-xs text-gray-300">{formatBytes(row.memoryBytes)}</span>
                          </div>
                        </td>
                        <td className="py-1.5 text-right">
                          {row.isProtected ? (
                            <span className="inline-flex items-center gap-1 rounded bg-white/[0.06] px-2 py-0.5 text-[11px] text-gray-400">
                              <Lock className="h-3 w-3" />
                              시스템 보호
                            </span>
                          ) : (
                            <button
                              type="button"
                              onClick={() => setKillTarget(row)}
                              className="inline-flex items-center gap-1 rounded bg-rose/15 px-2 py-0.5 text-[11px] font-semibold text-rose-300 hover:bg-rose/25"
                            >
                              <Skull className="h-3 w-3" />
                              종료
                            </button>
                          )}
                        </td>
                      </tr>
                    );
                  })
                )}
              </tbody>
            </table>
          </section>

          <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="startup">
            <div className="flex items-start justify-between gap-3">
              <div>
                <h3 className="flex items-center gap-2 text-base font-bold text-white">
                  <Power className="h-4 w-4 text-emerald-400" />
                  시작 프로그램 · 부팅 지연 요인 점검 ({startupApps.length}개)
                </h3>
                <p className="mt-1 text-xs text-gray-400">
                  Windows 로그인 시 자동 실행되는 항목 중 무거운 상주 앱이나 금융·보안 모듈을 분류합니다.
                </p>
              </div>
              <button
                type="button"
                disabled={startupLoading}
                onClick={() => void loadStartupApps()}
                className="flex items-center gap-1.5 rounded-lg border border-white/10 px-2.5 py-1.5 text-xs text-gray-300 hover:text-white disabled:opacity-50"
              >
                <RefreshCw className={`h-3.5 w-3.5 ${startupLoading ? 'animate-spin' : ''}`} />
                재조회
              </button>
            </div>
            {startupApps.length === 0 ? (
              <p className="mt-4 text-xs text-gray-500">조회된 시작 프로그램이 없습니다.</p>
            ) : (
              <ul className="mt-4 space-y-2">
                {startupApps.map((app, i) => (
                  <li key={`${app.scope}-${app.name}-${i}`} data-startup className="rounded-lg bg-black/20 px-3 py-2">
                    <div className="flex items-center gap-2 text-sm">
                      <ShieldCheck className="h-3.5 w-3.5 text-gray-400" />
                      <span className="font-semibold text-gray-100">{app.name}</span>
                      <span
                        data-impact={impactTone(app.impactHint)}
                        className={`rounded px-1.5 py-0.5 text-[11px] ${chipClasses[impactTone(app.impactHint)]}`}
                      >
                        {app.impactHint}
                      </span>
                      <span className="text-[11px] text-gray-500">{app.scope}</span>
                    </div>
                    <div className="mt-1 truncate pl-5 font-mono text-[11px] text-gray-400">
                      {app.command === '' ? '(경로 정보 없음)' : app.command}
                    </div>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </>
      ) : (
        <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="disks">
          <div className="flex items-start justify-between gap-3">
            <div>
              <h3 className="flex items-center gap-2 text-base font-bold text-white">
                <HardDrive className="h-4 w-4 text-emerald-400" />
                물리 디스크 SMART 건강 상태
              </h3>
              <p className="mt-1 text-xs text-gray-400">
                Windows 스토리지 드라이버 기준 물리 드라이브 수명, 버스 종류 및 오류 카운터를 확인합니다.
              </p>
            </div>
            <RefreshButton onRefresh={onRefreshDisks} />
          </div>
          {disksHealth.length === 0 ? (
            <p className="mt-4 text-xs text-gray-500">물리 디스크 정보를 불러오지 못했거나 미리보기 모드입니다.</p>
          ) : (
            <div className="mt-4 grid grid-cols-1 gap-3 lg:grid-cols-2">
              {disksHealth.map((disk, i) => {
                const healthy = isDiskHealthy(disk);
                const r = diskReadouts(disk);
                return (
                  <div key={`${disk.friendlyName}-${i}`} data-disk className="rounded-lg border border-white/[0.06] bg-black/20 p-4">
                    <div className="flex items-start justify-between gap-2">
                      <div className="min-w-0">
                        <div className="truncate font-bold text-gray-100">{disk.friendlyName}</div>
                        <div className="mt-1 flex flex-wrap gap-1 text-[11px]">
                          {[disk.mediaType, disk.busType, formatBytes(disk.sizeBytes)].map((t, k) => (
                            <span key={k} className="rounded bg-black/40 px-1.5 py-0.5 text-gray-300">
                              {t}
                            </span>
                          ))}
                        </div>
                      </div>
                      <span
                        data-health={healthy ? 'healthy' : 'bad'}
                        className={`shrink-0 rounded px-2 py-0.5 text-xs font-semibold ${healthy ? 'bg-emerald/15 text-emerald-300' : 'bg-rose/15 text-rose-300'}`}
                      >
                        {healthy ? '정상 (Healthy)' : disk.healthStatus}
                      </span>
                    </div>
                    <div className="mt-3 grid grid-cols-3 gap-2 border-t border-white/[0.06] pt-3 text-xs text-gray-400">
                      <div data-readout="temperature">
                        온도: <span className="text-gray-200">{r.temperature}</span>
                      </div>
                      <div data-readout="wear">
                        마모도: <span className="text-gray-200">{r.wear}</span>
                      </div>
                      <div data-readout="errors">
                        읽기/쓰기 오류: <span className="text-gray-200">{r.errors}</span>
                      </div>
                    </div>
                  </div>
                );
              })}
            </div>
          )}
        </section>
      )}

      <ConfirmDialog
        open={killTarget !== null}
        danger
        title="프로세스를 강제 종료할까요?"
        description={
          killTarget
            ? `${killTarget.name} (PID ${killTarget.pid}, RAM ${formatBytes(killTarget.memoryBytes)})를 종료합니다. 저장하지 않은 작업 내용이 손실될 수 있습니다.`
            : undefined
        }
        confirmLabel="프로세스 종료"
        onConfirm={() => void confirmKill()}
        onCancel={() => setKillTarget(null)}
      />
    </div>
  );
}
