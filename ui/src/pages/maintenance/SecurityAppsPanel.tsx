// The security tab: the Windows security posture the shell holds, and the
// installed applications winget can upgrade, one by one or the selected ones
// in a confirmed bulk run, with the output of the last upgrade.
import { CircleArrowUp, Package, RefreshCw, ShieldCheck, Square, SquareCheckBig, Terminal } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { backendApi } from '../../lib/backend';
import { failureText } from '../../lib/host';
import type { ActionResult, SecurityPosture, WingetApp } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { RefreshButton, type Refresh } from '../../widgets/RefreshButton';
import { toggleId } from './cleanerRules';
import { allAppIds, bulkTargets, postureRows, runBulkUpgrade, statusChip, upgradeOutputText, withoutApp } from './securityRules';

export interface SecurityAppsPanelProps {
  securityPosture: SecurityPosture | null;
  onRefreshSecurity: Refresh;
  onNotify: (type: ToastType, text: string) => void;
}

const chipClasses = {
  emerald: 'bg-emerald/15 text-emerald-300',
  rose: 'bg-rose/15 text-rose-300',
  neutral: 'bg-white/[0.06] text-gray-400',
};

export function StatusRow({ label, ok }: { label: string; ok?: boolean | null }) {
  const chip = statusChip(ok);
  return (
    <div className="flex items-center justify-between gap-3 rounded-lg bg-raised px-3.5 py-3" data-status-row={label}>
      <span className="break-keep text-sm text-gray-200">{label}</span>
      <span className={`shrink-0 rounded-md px-2 py-0.5 text-xs font-semibold ${chipClasses[chip.tone]}`} data-chip data-tone={chip.tone}>
        {chip.text}
      </span>
    </div>
  );
}

export function SecurityAppsPanel({ securityPosture, onRefreshSecurity, onNotify }: SecurityAppsPanelProps) {
  const [outdatedApps, setOutdatedApps] = useState<WingetApp[]>([]);
  const [loadingApps, setLoadingApps] = useState(false);
  const [selectedAppIds, setSelectedAppIds] = useState<string[]>([]);
  const [upgradingAppId, setUpgradingAppId] = useState<string | null>(null);
  const [bulkUpgradeRunning, setBulkUpgradeRunning] = useState(false);
  const [bulkConfirmOpen, setBulkConfirmOpen] = useState(false);
  const [lastUpgradeResult, setLastUpgradeResult] = useState<ActionResult | null>(null);
  // The last listing's failure, until a listing succeeds: an empty table after
  // a failed listing must not read as "nothing to update".
  const [listingError, setListingError] = useState<string | null>(null);

  const loadOutdatedApps = useCallback(async () => {
    setLoadingApps(true);
    try {
      const apps = await backendApi.listOutdatedApps();
      setOutdatedApps(apps);
      setSelectedAppIds([]);
      setListingError(null);
    } catch (e) {
      const text = `WinGet 업데이트 확인 실패: ${failureText(e)}`;
      setListingError(text);
      onNotify('error', text);
    } finally {
      setLoadingApps(false);
    }
  }, [onNotify]);

  useEffect(() => {
    // Once, when the tab is shown.
    void loadOutdatedApps();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const dropApp = (id: string) => {
    setOutdatedApps((list) => withoutApp(list, id));
    setSelectedAppIds((ids) => ids.filter((x) => x !== id));
  };

  const upgradeOneApp = async (app: WingetApp) => {
    setUpgradingAppId(app.id);
    try {
      const result = await backendApi.upgradeWingetApp(app.id);
      setLastUpgradeResult(result);
      if (result.success) {
        onNotify('success', `${app.name} 업데이트 완료`);
        dropApp(app.id);
      } else {
        onNotify('warning', `${app.name} 업데이트 종료 (코드 ${result.exitCode})`);
      }
    } catch (e) {
      onNotify('error', failureText(e));
    } finally {
      setUpgradingAppId(null);
    }
  };

  const upgradeSelectedApps = async () => {
    if (selectedAppIds.length === 0) return;
    setBulkUpgradeRunning(true);
    const targets = bulkTargets(outdatedApps, selectedAppIds);
    try {
      const outcome = await runBulkUpgrade(targets, {
        upgrade: (id) => backendApi.upgradeWingetApp(id),
        onStart: (app) => setUpgradingAppId(app.id),
        onResult: (app, result) => {
          setLastUpgradeResult(result);
          if (result.success) dropApp(app.id);
        },
      });
      if (outcome.kind === 'done') onNotify('success', '선택한 앱 일괄 업데이트를 완료했습니다.');
      else onNotify('error', failureText(outcome.error));
    } finally {
      setUpgradingAppId(null);
      setBulkUpgradeRunning(false);
    }
  };

  const rows = postureRows(securityPosture);
  const selectedSet = new Set(selectedAppIds);

  return (
    <div className="space-y-6" data-panel="security">
      <section className="surface-card rounded-xl p-5" data-card="posture">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="min-w-0">
            <h3 className="flex items-center gap-2 text-base font-bold text-white">
              <ShieldCheck className="h-4 w-4 shrink-0 text-emerald-400" />
              Windows 11 보안 태세 점검
            </h3>
            <p className="mt-1 text-xs text-gray-400">
              Defender 실시간 보호, 방화벽 프로필, TPM 2.0 보안 칩 상태를 확인합니다.
            </p>
          </div>
          <RefreshButton onRefresh={onRefreshSecurity} />
        </div>
        <div className="mt-4 grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-4">
          {rows.map((r) => (
            <StatusRow key={r.label} label={r.label} ok={r.ok} />
          ))}
        </div>
      </section>

      <section className="surface-card rounded-xl p-5" data-card="winget">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="min-w-0">
            <h3 className="flex items-center gap-2 text-base font-bold text-white" data-winget-heading>
              <Package className="h-4 w-4 shrink-0 text-emerald-400" />
              {`WinGet 구버전 소프트웨어 보안 · 업데이트 감사 (${outdatedApps.length}개)`}
            </h3>
            <p className="mt-1 text-xs text-gray-400">
              설치된 프로그램 중 최신 보안/기능 업데이트가 있는 항목을 자동으로 찾아 무인 업데이트합니다.
            </p>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <button
              type="button"
              onClick={() => setSelectedAppIds(allAppIds(outdatedApps))}
              disabled={outdatedApps.length === 0 || bulkUpgradeRunning}
              className="rounded-lg border border-white/10 px-3 py-1.5 text-xs text-gray-300 hover:bg-hover disabled:opacity-40"
            >
              전체 선택
            </button>
            <button
              type="button"
              onClick={() => void loadOutdatedApps()}
              disabled={loadingApps || bulkUpgradeRunning}
              className="flex items-center gap-1.5 rounded-lg border border-white/10 px-3 py-1.5 text-xs text-gray-300 hover:bg-hover disabled:opacity-40"
            >
              <RefreshCw className={`h-3.5 w-3.5 ${loadingApps ? 'animate-spin' : ''}`} />
              업데이트 확인
            </button>
            <button
              type="button"
              onClick={() => setBulkConfirmOpen(true)}
              disabled={selectedAppIds.length === 0 || bulkUpgradeRunning || upgradingAppId !== null}
              className="flex items-center gap-1.5 rounded-lg btn-primary px-3 py-1.5 text-xs font-semibold  disabled:opacity-40"
            >
              <CircleArrowUp className="h-3.5 w-3.5" />
              {`선택 일괄 업데이트 (${selectedAppIds.length})`}
            </button>
          </div>
        </div>

        {listingError && outdatedApps.length > 0 && (
          <p className="mt-3 break-words text-xs text-rose-300" data-listing-error>
            {`${listingError} (이전 목록을 표시합니다)`}
          </p>
        )}
        <div className="mt-4 overflow-x-auto">
          <table className="w-full min-w-[640px] text-left text-sm" data-table="winget">
            <thead className="border-b border-white/5 text-xs text-gray-400">
              <tr>
                <th className="w-8 py-2" />
                <th className="py-2 pr-3 font-medium">프로그램</th>
                <th className="py-2 pr-3 font-medium">패키지 ID</th>
                <th className="py-2 pr-3 text-right font-medium">현재 버전</th>
                <th className="py-2 pr-3 text-right font-medium">최신 버전</th>
                <th className="py-2 text-right font-medium">업데이트</th>
              </tr>
            </thead>
            <tbody>
              {outdatedApps.length === 0 ? (
                <tr>
                  {loadingApps ? (
                    <td colSpan={6} className="py-8 text-center text-xs text-gray-500">
                      WinGet 저장소에서 업데이트 목록을 조회하고 있습니다...
                    </td>
                  ) : listingError ? (
                    <td colSpan={6} className="break-words py-8 text-center text-xs text-rose-300" data-listing-error>
                      {listingError}
                    </td>
                  ) : (
                    <td colSpan={6} className="py-8 text-center text-xs text-gray-500">
                      업데이트가 필요한 프로그램이 없거나 조회 전입니다.
                    </td>
                  )}
                </tr>
              ) : (
                outdatedApps.map((app, index) => {
                  const selected = selectedSet.has(app.id);
                  return (
                    <tr key={`${index}:${app.id}`} className="border-b border-white/[0.04]" data-app-id={app.id}>
                      <td className="py-2">
                        <button
                          type="button"
                          aria-label={`${app.name} 선택`}
                          aria-pressed={selected}
                          onClick={() => setSelectedAppIds((ids) => toggleId(ids, app.id))}
                          className="flex items-center"
                        >
                          {selected ? (
                            <SquareCheckBig className="h-4 w-4 text-emerald-400" />
                          ) : (
                            <Square className="h-4 w-4 text-gray-600" />
                          )}
                        </button>
                      </td>
                      <td className="py-2 pr-3 text-gray-100">{app.name}</td>
                      <td className="py-2 pr-3 font-mono text-xs text-gray-500">{app.id}</td>
                      <td className="py-2 pr-3 text-right font-mono tabular-nums text-gray-300">{app.currentVersion}</td>
                      <td className="py-2 pr-3 text-right font-mono font-semibold tabular-nums text-emerald-300">
                        {app.availableVersion}
                      </td>
                      <td className="py-2 text-right">
                        <button
                          type="button"
                          onClick={() => void upgradeOneApp(app)}
                          disabled={upgradingAppId !== null}
                          className="rounded-md border border-emerald/50 px-2.5 py-1 text-xs text-emerald-300 hover:bg-emerald/10 disabled:opacity-40"
                        >
                          {upgradingAppId === app.id ? '설치 중...' : '업데이트'}
                        </button>
                      </td>
                    </tr>
                  );
                })
              )}
            </tbody>
          </table>
        </div>
      </section>

      {lastUpgradeResult && (
        <section className="surface-card rounded-xl p-5" data-card="upgrade-output">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <h3 className="flex min-w-0 items-center gap-2 text-sm font-bold text-white">
              <Terminal className="h-4 w-4 shrink-0 text-emerald-400" />
              <span className="truncate">{lastUpgradeResult.title}</span>
            </h3>
            <span className="font-mono text-xs text-gray-400" data-upgrade-exit>
              {`Exit ${lastUpgradeResult.exitCode} · ${lastUpgradeResult.durationMs} ms`}
            </span>
          </div>
          <pre
            className="mt-3 max-h-56 overflow-y-auto whitespace-pre-wrap break-all rounded-lg border border-white/5 bg-page p-3 font-mono text-xs text-gray-300"
            data-upgrade-output
          >
            {upgradeOutputText(lastUpgradeResult)}
          </pre>
        </section>
      )}

      <ConfirmDialog
        open={bulkConfirmOpen}
        title="선택한 앱을 일괄 업데이트할까요?"
        description={`선택한 ${selectedAppIds.length}개 프로그램을 WinGet 무인 모드로 업데이트합니다. 실행 중인 앱은 자동으로 닫히거나 재시작될 수 있습니다.`}
        confirmLabel="업데이트 시작"
        onCancel={() => setBulkConfirmOpen(false)}
        onConfirm={() => {
          setBulkConfirmOpen(false);
          void upgradeSelectedApps();
        }}
      />
    </div>
  );
}
