// The updater tab: the manifest URL, the automatic check at start, the check
// and its result, and the installer's download with its progress.
import { CloudDownload, RefreshCw } from 'lucide-react';
import { APP_VERSION, DEFAULT_UPDATE_SERVER_URL } from '../../lib/constants';
import type { AppSettings, UpdateCheckResult, UpdateStatus } from '../../lib/types';
import { Code } from '../../widgets/Code';
import { Sentence } from '../../widgets/Sentence';
import { canInstall, checkResultSize, checkResultTitle, installProgress, sha256Preview } from './automationRules';
import { CheckTile, UPDATE_CHECK_TILE, type ToggleFlag } from './automationTiles';

export interface UpdaterCardProps {
  settings: AppSettings;
  edit: (change: Partial<AppSettings>) => void;
  toggle: ToggleFlag;
  updateChecking: boolean;
  updateInstalling: boolean;
  updateCheckResult: UpdateCheckResult | null;
  updateError: string | null;
  installStatus: UpdateStatus | null;
  onCheck: () => void;
  onInstall: () => void;
}

export function UpdaterCard({
  settings: s,
  edit,
  toggle,
  updateChecking,
  updateInstalling,
  updateCheckResult,
  updateError,
  installStatus,
  onCheck,
  onInstall,
}: UpdaterCardProps) {
  const progress = installStatus ? installProgress(installStatus) : null;
  const size = updateCheckResult ? checkResultSize(updateCheckResult) : null;
  const digest = updateCheckResult ? sha256Preview(updateCheckResult.sha256) : null;
  return (
    <div className="space-y-5" data-panel="automation" data-section="updater">
      <section className="surface-card rounded-xl p-5" data-card="updater">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="min-w-0 flex-1">
            <h3 className="flex items-center gap-2 text-base font-bold text-white">
              <CloudDownload className="h-4 w-4 shrink-0 text-emerald-400" />
              프로그램 업데이트 서버 · 앱 내 즉시 업데이트
            </h3>
            <p className="mt-1 text-xs leading-relaxed text-gray-400">
              사내/배포 업데이트 서버(<Code>latest.json</Code>)에서 새 버전을 확인하고 SHA-256 무결성 검증 후 바로 설치합니다.
            </p>
          </div>
          <div className="flex shrink-0 items-center gap-2">
            <span className="rounded-md border border-white/10 bg-page px-2 py-1 font-mono text-xs text-gray-300" data-current-version>
              현재 버전 v{APP_VERSION}
            </span>
            <button
              type="button"
              onClick={onCheck}
              disabled={updateChecking || updateInstalling}
              className="flex items-center gap-1.5 rounded-lg btn-primary px-3 py-1.5 text-xs font-bold  disabled:cursor-not-allowed disabled:opacity-50"
            >
              <RefreshCw className={`h-3.5 w-3.5 ${updateChecking ? 'animate-spin' : ''}`} />
              {updateChecking ? '확인 중...' : '업데이트 확인'}
            </button>
          </div>
        </div>

        <div className="mt-4 grid gap-3 md:grid-cols-3">
          <label className="block md:col-span-2">
            <span className="text-xs font-semibold text-gray-300">업데이트 서버 매니페스트 주소 (<Code>latest.json</Code>)</span>
            <input
              type="text"
              value={s.updateServerUrl}
              onChange={(e) => edit({ updateServerUrl: e.target.value })}
              placeholder={DEFAULT_UPDATE_SERVER_URL}
              spellCheck={false}
              data-field="updateServerUrl"
              className="mt-1.5 w-full rounded-lg border border-white/10 bg-page px-3 py-2 font-mono text-xs text-gray-100 outline-none placeholder:text-gray-600 focus:border-emerald/50"
            />
          </label>
          <CheckTile spec={UPDATE_CHECK_TILE} settings={s} toggle={toggle} />
        </div>

        {updateError && (
          <div
            className="mt-4 whitespace-pre-wrap break-words rounded-lg border border-rose/35 bg-rose/10 px-3 py-2 text-xs text-rose-200"
            data-update-error
          >
            <Sentence text={updateError} />
          </div>
        )}

        {updateCheckResult && (
          <div
            className={`mt-4 rounded-lg border px-4 py-3 ${
              updateCheckResult.updateAvailable ? 'border-emerald/40 bg-emerald/10' : 'border-white/[0.06] bg-page'
            }`}
            data-update-result={updateCheckResult.updateAvailable ? 'available' : 'current'}
          >
            <div className="flex flex-wrap items-center justify-between gap-2">
              <p className="text-sm font-bold text-white" data-result-title>
                {checkResultTitle(updateCheckResult)}
              </p>
              {size && (
                <span className="font-mono text-xs tabular-nums text-gray-400" data-result-size>
                  {size}
                </span>
              )}
            </div>
            {updateCheckResult.notes !== '' && (
              <p className="mt-2 whitespace-pre-wrap break-words text-xs leading-relaxed text-gray-300" data-result-notes>
                {updateCheckResult.notes}
              </p>
            )}
            {canInstall(updateCheckResult) && (
              <div className="mt-3 flex min-w-0 items-center gap-3">
                <button
                  type="button"
                  onClick={onInstall}
                  disabled={updateInstalling}
                  className="flex shrink-0 items-center gap-1.5 rounded-lg btn-primary px-3 py-1.5 text-xs font-bold  disabled:cursor-not-allowed disabled:opacity-60"
                >
                  <CloudDownload className="h-3.5 w-3.5" />
                  {updateInstalling ? '설치 파일 다운로드 중...' : `v${updateCheckResult.latestVersion} 다운로드 및 설치`}
                </button>
                {digest && (
                  <span className="min-w-0 truncate font-mono text-[10px] text-gray-500" data-result-sha>
                    {digest}
                  </span>
                )}
              </div>
            )}
            {updateInstalling && installStatus && progress && (
              <div className="mt-3" data-install-progress>
                <div className="flex items-center justify-between gap-3 font-mono text-xs text-emerald-200">
                  <span className="min-w-0 truncate" data-install-message>
                    {installStatus.message}
                  </span>
                  <span className="shrink-0 tabular-nums" data-install-percent>
                    {progress.percentText}
                  </span>
                </div>
                <div className="mt-1.5 h-1.5 w-full overflow-hidden rounded-full bg-white/[0.08]">
                  <div
                    className="h-full rounded-full bg-emerald transition-[width] duration-200"
                    style={{ width: `${progress.barPercent}%` }}
                    data-install-bar
                  />
                </div>
              </div>
            )}
          </div>
        )}
      </section>
    </div>
  );
}
