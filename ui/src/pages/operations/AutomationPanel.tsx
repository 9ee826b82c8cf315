// The automation tabs: start with Windows, the black box at start, the
// scheduled checks and their last result (section "schedule"); the update
// server, the update check and the installer's download with its progress
// (section "updater"). Both sections edit one local copy of the settings, so
// switching between them keeps the unsaved edits and a running installation.
import {
  CalendarClock,
  CircleCheck,
  CloudDownload,
  FolderOpen,
  Play,
  Power,
  RefreshCw,
  Save,
  ShieldCheck,
} from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { backendApi, onSettingsChanged } from '../../lib/backend';
import { APP_VERSION, DEFAULT_UPDATE_SERVER_URL } from '../../lib/constants';
import { failureText, isDesktopHost } from '../../lib/host';
import type { AppSettings, UpdateCheckResult, UpdateStatus } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import { Code } from '../../widgets/Code';
import { usePolling } from '../../widgets/usePolling';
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
  type AutomationSection,
} from './automationRules';

export interface AutomationPanelProps {
  section: AutomationSection;
  onNotify: (type: ToastType, text: string) => void;
}

const INSTALL_POLL_MS = 300;

type Flag =
  | 'autoStartWindows'
  | 'autoStartBlackbox'
  | 'scheduleEnabled'
  | 'taskLogCheck'
  | 'taskSafeClean'
  | 'taskSaveReport'
  | 'autoCheckUpdates';

export function AutomationPanel({ section, onNotify }: AutomationPanelProps) {
  const [automationSettings, setAutomationSettings] = useState<AppSettings | null>(null);
  const [settingsSaving, setSettingsSaving] = useState(false);
  const [testRunning, setTestRunning] = useState(false);
  const [updateChecking, setUpdateChecking] = useState(false);
  const [updateCheckResult, setUpdateCheckResult] = useState<UpdateCheckResult | null>(null);
  const [updateError, setUpdateError] = useState<string | null>(null);
  const [updateInstalling, setUpdateInstalling] = useState(false);
  const [installStatus, setInstallStatus] = useState<UpdateStatus | null>(null);

  // Answers that arrive after the panel went away are dropped.
  const alive = useRef(true);
  const notifyRef = useRef(onNotify);
  notifyRef.current = onNotify;

  useEffect(() => {
    alive.current = true;
    let stopListening: (() => void) | null = null;
    let gone = false;
    backendApi.getAppSettings().then(
      (settings) => {
        if (!gone) setAutomationSettings(settings);
      },
      (e) => {
        if (!gone) notifyRef.current('error', `설정 조회 실패: ${failureText(e)}`);
      },
    );
    if (isDesktopHost()) {
      void onSettingsChanged((event) => {
        if (!gone && event.payload !== null && event.payload !== undefined) setAutomationSettings(event.payload);
      }).then((stop) => {
        if (gone) stop();
        else stopListening = stop;
      });
    }
    return () => {
      gone = true;
      alive.current = false;
      stopListening?.();
    };
  }, []);

  // The installer's status every 300 ms while an installation runs.
  usePolling(updateInstalling, INSTALL_POLL_MS, () =>
    backendApi.getUpdateStatus().then(
      (status) => {
        if (alive.current) setInstallStatus(status);
      },
      () => {
        // a failed poll is skipped; the last status stays
      },
    ),
  );

  const edit = (change: Partial<AppSettings>) =>
    setAutomationSettings((current) => (current ? { ...current, ...change } : current));
  const toggle = (key: Flag) => (checked: boolean) => edit({ [key]: checked } as Partial<AppSettings>);

  const saveAutomationSettings = async () => {
    const copy = automationSettings;
    if (!copy) return;
    setSettingsSaving(true);
    try {
      const saved = await backendApi.saveAppSettings(copy);
      if (!alive.current) return;
      setAutomationSettings(saved);
      onNotify('success', '자동 실행 및 예약 점검 설정을 저장했습니다.');
    } catch (e) {
      if (alive.current) onNotify('error', `설정 저장 실패: ${failureText(e)}`);
    } finally {
      if (alive.current) setSettingsSaving(false);
    }
  };

  const runScheduleTestNow = async () => {
    const copy = automationSettings;
    if (!copy) return;
    setTestRunning(true);
    try {
      await backendApi.saveAppSettings(copy);
      const after = await backendApi.runScheduledTasksNow();
      if (!alive.current) return;
      setAutomationSettings(after);
      onNotify('success', '예약 점검 작업을 즉시 실행했습니다.');
    } catch (e) {
      if (alive.current) onNotify('error', `예약 점검 실행 실패: ${failureText(e)}`);
    } finally {
      if (alive.current) setTestRunning(false);
    }
  };

  const openReportsFolder = async () => {
    const dir = automationSettings?.reportsDir ?? '';
    if (dir === '') return;
    try {
      await backendApi.openInExplorer(dir);
    } catch (e) {
      if (alive.current) onNotify('error', failureText(e));
    }
  };

  const openLastReport = (path: string) => {
    backendApi.openInExplorer(path).catch(() => {
      // not reported
    });
  };

  const checkUpdatesNow = async () => {
    const copy = automationSettings;
    if (!copy) return;
    setUpdateChecking(true);
    setUpdateError(null);
    try {
      await backendApi.saveAppSettings(copy);
      const result = await backendApi.checkForUpdates(copy.updateServerUrl);
      if (!alive.current) return;
      setUpdateCheckResult(result);
      const toast = checkToast(result);
      onNotify(toast.type, toast.text);
    } catch (e) {
      if (!alive.current) return;
      const text = failureText(e);
      setUpdateError(text);
      onNotify('error', text);
    } finally {
      if (alive.current) setUpdateChecking(false);
    }
  };

  const installUpdate = async () => {
    const result = updateCheckResult;
    if (!canInstall(result) || !result) return;
    setUpdateInstalling(true);
    setUpdateError(null);
    try {
      await backendApi.downloadAndInstallUpdate(result.downloadUrl, result.sha256, result.latestVersion);
      if (alive.current) onNotify('success', '업데이트 설치 프로그램을 실행했습니다. 잠시 후 앱이 재시작됩니다.');
    } catch (e) {
      if (!alive.current) return;
      const text = failureText(e);
      setUpdateError(text);
      onNotify('error', text);
      setUpdateInstalling(false);
    }
  };

  if (!automationSettings) {
    return (
      <section className="surface-card rounded-xl p-5" data-panel="automation" data-loading>
        <p className="text-xs text-gray-500">자동 실행 및 예약 설정을 불러오는 중...</p>
      </section>
    );
  }

  const s = automationSettings;

  if (section === 'updater') {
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
                onClick={() => void checkUpdatesNow()}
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
            <CheckTile
              title="앱 실행 시 자동 업데이트 확인"
              checked={s.autoCheckUpdates}
              onChange={toggle('autoCheckUpdates')}
              field="autoCheckUpdates"
            />
          </div>

          {updateError && (
            <div
              className="mt-4 whitespace-pre-wrap break-words rounded-lg border border-rose/35 bg-rose/10 px-3 py-2 text-xs text-rose-200"
              data-update-error
            >
              {updateError}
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
                    onClick={() => void installUpdate()}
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

  return (
    <div className="space-y-5" data-panel="automation" data-section="schedule">
      <section className="surface-card rounded-xl p-5" data-card="startup-options">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="min-w-0 flex-1">
            <h3 className="flex items-center gap-2 text-base font-bold text-white">
              <Power className="h-4 w-4 shrink-0 text-emerald-400" />
              PC 시작 · 트레이 상주 · 블랙박스 자동 실행
            </h3>
            <p className="mt-1 text-xs leading-relaxed text-gray-400">
              PC가 부팅될 때 화면 방해 없이 시스템 트레이로 자동 실행하고, 1초 돌연사 블랙박스 감시를 즉시 시작하도록 설정합니다.
            </p>
          </div>
          <SaveButton busy={settingsSaving} busyLabel="저장 중..." onClick={() => void saveAutomationSettings()} />
        </div>
        <div className="mt-4 grid gap-3 md:grid-cols-2">
          <CheckTile
            title="PC 시작 시 자동 실행 (시스템 트레이 상주)"
            desc="Windows 로그인 시 별도 창을 띄우지 않고 트레이에 조용히 상주합니다. (트레이 우클릭 메뉴와 연동됩니다)"
            checked={s.autoStartWindows}
            onChange={toggle('autoStartWindows')}
            field="autoStartWindows"
          />
          <CheckTile
            title="프로그램 실행 시 돌연사 블랙박스 자동 기록"
            desc="수동으로 시작 버튼을 누르지 않아도 실행과 동시에 1초 블랙박스(최근 10분 롤링 유지)를 자동으로 켭니다."
            checked={s.autoStartBlackbox}
            onChange={toggle('autoStartBlackbox')}
            field="autoStartBlackbox"
          />
        </div>
      </section>

      <section className="surface-card rounded-xl p-5" data-card="schedule">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="min-w-0 flex-1">
            <h3 className="flex items-center gap-2 text-base font-bold text-white">
              <CalendarClock className="h-4 w-4 shrink-0 text-emerald-400" />
              자동 점검 · 정리 예약 스케줄러
            </h3>
            <p className="mt-1 text-xs leading-relaxed text-gray-400">
              트레이 상주 중에 지정한 주기마다 PC 이상 로그·안전 임시 파일·진단 리포트를 백그라운드에서 자동 처리합니다.
            </p>
          </div>
          <label className="flex shrink-0 cursor-pointer items-center gap-2 rounded-lg border border-white/10 px-3 py-1.5 text-xs font-semibold text-gray-200">
            <input
              type="checkbox"
              checked={s.scheduleEnabled}
              onChange={(e) => toggle('scheduleEnabled')(e.target.checked)}
              data-field="scheduleEnabled"
              className="accent-emerald-500"
            />
            예약 점검 사용
          </label>
        </div>

        <p className="mt-4 text-xs font-semibold text-gray-300">실행 주기</p>
        <div className="mt-2 grid gap-2 sm:grid-cols-3">
          {scheduleModeOptions.map((mode) => {
            const active = s.scheduleMode === mode.id;
            return (
              <button
                key={mode.id}
                type="button"
                aria-pressed={active}
                data-mode={mode.id}
                onClick={() => edit({ scheduleMode: mode.id })}
                className={`rounded-lg border px-3 py-2.5 text-left ${
                  active ? 'border-emerald/50 bg-emerald/10 text-emerald-200' : 'border-white/[0.06] bg-page text-gray-400 hover:border-white/15'
                }`}
              >
                <span className="block text-sm font-semibold">{mode.title}</span>
                <span className="mt-0.5 block text-[11px] text-gray-500">{mode.desc}</span>
              </button>
            );
          })}
        </div>

        {showsScheduleTime(s.scheduleMode) && (
          <div className="mt-3 flex flex-wrap items-center gap-3 rounded-lg border border-white/[0.06] px-3 py-2.5" data-row="schedule-time">
            <label className="flex items-center gap-2 text-xs text-gray-300">
              실행 시각:
              <input
                type="time"
                value={s.scheduleTime}
                onChange={(e) => edit({ scheduleTime: scheduleTimeFromInput(e.target.value, s.scheduleTime) })}
                data-field="scheduleTime"
                className="rounded-md border border-white/10 bg-page px-2 py-1 text-xs text-gray-100 outline-none [color-scheme:dark] focus:border-emerald/50"
              />
            </label>
            {showsWeekdays(s.scheduleMode) && (
              <div className="flex flex-wrap items-center gap-1.5" data-row="schedule-weekday">
                <span className="text-xs text-gray-300">요일:</span>
                {weekdayOptions.map((day) => {
                  const active = s.scheduleWeekday === day.id;
                  return (
                    <button
                      key={day.id}
                      type="button"
                      aria-pressed={active}
                      data-weekday={day.id}
                      onClick={() => edit({ scheduleWeekday: day.id })}
                      className={`h-7 w-7 rounded-md text-xs font-semibold ${
                        active ? 'btn-primary' : 'bg-card text-gray-400 hover:text-gray-200'
                      }`}
                    >
                      {day.label}
                    </button>
                  );
                })}
              </div>
            )}
          </div>
        )}

        <p className="mt-4 text-xs font-semibold text-gray-300">자동으로 수행할 작업</p>
        <div className="mt-2 grid gap-2 md:grid-cols-3">
          <TaskTile
            title="장애 · 돌연사 로그 점검"
            desc="최근 7일 KP41·먹통·충돌 집계"
            checked={s.taskLogCheck}
            onChange={toggle('taskLogCheck')}
            field="taskLogCheck"
          />
          <TaskTile
            title="안전 임시 파일 자동 정리"
            desc="사용자 문서 보존 · 안전 규칙만 삭제"
            checked={s.taskSafeClean}
            onChange={toggle('taskSafeClean')}
            field="taskSafeClean"
          />
          <TaskTile
            title="HTML 진단 리포트 자동 저장"
            desc="예약 리포트 폴더에 최근 20개 보관"
            checked={s.taskSaveReport}
            onChange={toggle('taskSaveReport')}
            field="taskSaveReport"
          />
        </div>

        <div className="mt-4 flex flex-wrap items-center gap-2 border-t border-white/[0.06] pt-4">
          <SaveButton busy={settingsSaving} busyLabel="설정 저장" onClick={() => void saveAutomationSettings()} />
          <button
            type="button"
            onClick={() => void runScheduleTestNow()}
            disabled={testRunning}
            className="flex items-center gap-1.5 rounded-lg border border-white/10 bg-raised px-3 py-1.5 text-xs font-semibold text-gray-200 hover:bg-hover disabled:cursor-not-allowed disabled:opacity-60"
          >
            <Play className="h-3.5 w-3.5 text-emerald-400" />
            {testRunning ? '실행 중...' : '지금 예약 작업 테스트 실행'}
          </button>
          <button
            type="button"
            onClick={() => void openReportsFolder()}
            className="flex items-center gap-1.5 rounded-lg border border-white/10 bg-page px-3 py-1.5 text-xs font-semibold text-gray-300 hover:text-gray-100"
          >
            <FolderOpen className="h-3.5 w-3.5" />
            예약 리포트 폴더
          </button>
          <span className="ml-auto flex items-center gap-1.5 text-[11px] text-gray-500">
            <ShieldCheck className="h-3.5 w-3.5 shrink-0 text-emerald-400" />
            설정 저장 경로: AppData\Local\ZOV_AVODUZ\settings.json
          </span>
        </div>
      </section>

      {s.lastRunAt && (
        <section className="surface-card rounded-xl p-5" data-card="last-run">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <h3 className="flex items-center gap-2 text-sm font-bold text-emerald-200">
              <CircleCheck className="h-4 w-4 shrink-0" />
              최근 자동 예약 점검 결과 ({s.lastRunAt})
            </h3>
            {s.lastReportPath && (
              <button
                type="button"
                onClick={() => openLastReport(s.lastReportPath ?? '')}
                className="rounded-md border border-white/10 bg-raised px-2.5 py-1 text-[11px] text-gray-300 hover:bg-hover"
              >
                생성된 리포트 위치 열기
              </button>
            )}
          </div>
          <p className="mt-3 whitespace-pre-wrap break-words rounded-lg bg-page px-3 py-2.5 text-xs leading-relaxed text-gray-300" data-last-summary>
            {lastRunSummaryText(s.lastRunSummary)}
          </p>
        </section>
      )}
    </div>
  );
}

function SaveButton({ busy, busyLabel, onClick }: { busy: boolean; busyLabel: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={busy}
      data-action="save-settings"
      className="flex shrink-0 items-center gap-1.5 rounded-lg btn-primary px-3 py-1.5 text-xs font-bold  disabled:cursor-not-allowed disabled:opacity-60"
    >
      <Save className="h-3.5 w-3.5" />
      {busy ? busyLabel : '설정 저장'}
    </button>
  );
}

function CheckTile({
  title,
  desc,
  checked,
  onChange,
  field,
}: {
  title: string;
  desc?: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  field: string;
}) {
  return (
    <label className="surface-raised flex cursor-pointer items-center justify-between gap-3 rounded-lg px-4 py-3" data-tile={field}>
      <span className="min-w-0">
        <span className="block text-sm font-semibold text-gray-100">{title}</span>
        {desc && <span className="mt-1 block text-xs leading-relaxed text-gray-400">{desc}</span>}
      </span>
      <input
        type="checkbox"
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
        data-field={field}
        className="h-4 w-4 shrink-0 accent-emerald-500"
      />
    </label>
  );
}

function TaskTile({
  title,
  desc,
  checked,
  onChange,
  field,
}: {
  title: string;
  desc: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  field: string;
}) {
  return (
    <label className="surface-raised flex cursor-pointer items-start gap-2.5 rounded-lg px-3 py-2.5" data-tile={field}>
      <input
        type="checkbox"
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
        data-field={field}
        className="mt-0.5 h-4 w-4 shrink-0 accent-emerald-500"
      />
      <span className="min-w-0">
        <span className="block text-sm font-semibold text-gray-100">{title}</span>
        <span className="mt-0.5 block text-[11px] text-gray-500">{desc}</span>
      </span>
    </label>
  );
}
