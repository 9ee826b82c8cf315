// The automation tabs: start with Windows, the black box at start, the
// scheduled checks and their last result (section "schedule"); the update
// server, the update check and the installer's download with its progress
// (section "updater"). Both sections edit one local copy of the settings, so
// switching between them keeps the unsaved edits and a running installation.
import { useEffect, useRef, useState } from 'react';
import { backendApi, onSettingsChanged } from '../../lib/backend';
import { failureSentence } from '../../lib/format';
import { failureText, isDesktopHost } from '../../lib/host';
import type { AppSettings, UpdateCheckResult, UpdateStatus } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import { usePolling } from '../../widgets/usePolling';
import { canInstall, checkToast, type AutomationSection } from './automationRules';
import type { Flag } from './automationTiles';
import { ScheduleSection } from './ScheduleSection';
import { UpdaterCard } from './UpdaterCard';

export interface AutomationPanelProps {
  section: AutomationSection;
  onNotify: (type: ToastType, text: string) => void;
  /** Every answered update check: the shell's header and badges follow the latest one. */
  onUpdateChecked: (result: UpdateCheckResult) => void;
}

const INSTALL_POLL_MS = 300;

export function AutomationPanel({ section, onNotify, onUpdateChecked }: AutomationPanelProps) {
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
      if (alive.current) onNotify('error', failureSentence('설정 저장 실패: ', failureText(e)));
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
      onUpdateChecked(result);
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

  if (section === 'updater') {
    return (
      <UpdaterCard
        settings={automationSettings}
        edit={edit}
        toggle={toggle}
        updateChecking={updateChecking}
        updateInstalling={updateInstalling}
        updateCheckResult={updateCheckResult}
        updateError={updateError}
        installStatus={installStatus}
        onCheck={() => void checkUpdatesNow()}
        onInstall={() => void installUpdate()}
      />
    );
  }
  return (
    <ScheduleSection
      settings={automationSettings}
      edit={edit}
      toggle={toggle}
      settingsSaving={settingsSaving}
      testRunning={testRunning}
      onSave={() => void saveAutomationSettings()}
      onTestRun={() => void runScheduleTestNow()}
      onOpenReportsFolder={() => void openReportsFolder()}
      onOpenLastReport={openLastReport}
    />
  );
}
