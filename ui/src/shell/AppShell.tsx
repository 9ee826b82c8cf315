// The root view: sidebar, header, the active page and the toasts; the
// navigation, the start-up loads, the header's refresh and the full
// check-up. The shared data, the job records and the toasts are hooks of
// their own (useSystemData, useJobRecords, useToasts).
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { backendApi, onBlackboxChanged } from '../lib/backend';
import { isDesktopHost } from '../lib/host';
import type { UpdateCheckResult } from '../lib/types';
import { ErrorBoundary } from '../widgets/ErrorBoundary';
import { Toasts } from '../widgets/Toasts';
import { ActivePage } from './ActivePage';
import { Header } from './Header';
import { backgroundJobs, type BackgroundJobEntry } from './jobs';
import { initialNavState, resolveNavigation, type NavState, type PageId } from './navigation';
import { Sidebar } from './Sidebar';
import { beginStartupLoads, STARTUP_LOG_DAYS, type StartupLoads } from './startupLoads';
import { useJobRecords } from './useJobRecords';
import { useSystemData } from './useSystemData';
import { useToasts } from './useToasts';

export interface AppShellProps {
  /** The start-up loads when they were begun before the first render. */
  startup?: StartupLoads;
}

export function AppShell({ startup }: AppShellProps) {
  const desktop = isDesktopHost();
  const [nav, setNav] = useState<NavState>(initialNavState);
  const [pendingActionId, setPendingActionId] = useState<string | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const [checkupRunning, setCheckupRunning] = useState(false);
  const [blackboxRecording, setBlackboxRecording] = useState(false);
  const [availableUpdateVersion, setAvailableUpdateVersion] = useState<string | null>(null);

  const { toasts, notify, closeToast } = useToasts();
  const data = useSystemData(notify, startup?.overviewAnswer ?? null);
  const { systemOverview, logAnalysis, logDays, logsLoading } = data;
  const { loadOverview, loadLogAnalysis, loadDisksHealth, loadReliabilityAndSecurity, pollLiveTelemetry } = data;
  const records = useJobRecords(notify, loadOverview);
  const { cleanerSnapshot, memTestStatus, refreshCleanerSnapshot, refreshMemTestStatus } = records;

  const busy = useRef({ refreshing: false, checkup: false });

  const navigate = useCallback((target: string, subTab?: string) => {
    setNav((state) => resolveNavigation(state, target, subTab));
  }, []);

  // The header's update badge follows the latest answered check: a check that
  // finds the program up to date takes an earlier badge away.
  const acceptUpdateCheck = useCallback((result: UpdateCheckResult) => {
    setAvailableUpdateVersion(result.updateAvailable ? result.latestVersion : null);
  }, []);

  const requestRepairAction = useCallback((actionId: string) => {
    setPendingActionId(actionId);
    setNav((state) => ({ ...state, activePage: 'operations', operationsTab: 'repair' }));
  }, []);
  const clearPending = useCallback(() => setPendingActionId(null), []);

  const refreshAll = useCallback(async () => {
    if (busy.current.refreshing) return;
    busy.current.refreshing = true;
    setRefreshing(true);
    await Promise.all([
      loadOverview(),
      loadLogAnalysis(logDays),
      loadDisksHealth(),
      loadReliabilityAndSecurity(),
      refreshCleanerSnapshot(),
      refreshMemTestStatus(),
    ]);
    busy.current.refreshing = false;
    setRefreshing(false);
  }, [logDays, loadOverview, loadLogAnalysis, loadDisksHealth, loadReliabilityAndSecurity, refreshCleanerSnapshot, refreshMemTestStatus]);

  const runFullCheckup = useCallback(async () => {
    if (busy.current.checkup) return;
    busy.current.checkup = true;
    setCheckupRunning(true);
    try {
      notify('info', '원클릭 종합검진을 시작합니다 (로그 · SMART · 신뢰성 지수 · 캐시 · 대용량 스캔)');
      await Promise.all([loadOverview(), loadLogAnalysis(7), loadDisksHealth(), loadReliabilityAndSecurity()]);
      await backendApi.startCleanerScan().catch(() => undefined);
      await backendApi.startLargeFilesScan(50).catch(() => undefined);
      await refreshCleanerSnapshot();
    } finally {
      busy.current.checkup = false;
      setCheckupRunning(false);
    }
  }, [notify, loadOverview, loadLogAnalysis, loadDisksHealth, loadReliabilityAndSecurity, refreshCleanerSnapshot]);
  const fullCheckup = useCallback(() => void runFullCheckup(), [runFullCheckup]);

  // ---- start-up, once ----
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const loads = startup ?? beginStartupLoads();
    void loadOverview(loads.overview);
    void loadLogAnalysis(STARTUP_LOG_DAYS, loads.logs);
    void loadDisksHealth(loads.disks);
    void loadReliabilityAndSecurity([loads.reliability, loads.security]);
    void refreshCleanerSnapshot(loads.snapshot);
    void refreshMemTestStatus(loads.memTest);
    void pollLiveTelemetry(loads.telemetry);
    loads.blackbox?.then((s) => setBlackboxRecording(Boolean(s.recording))).catch(() => undefined);
    loads.settings
      ?.then(async (settings) => {
        if (!settings.autoCheckUpdates || !settings.updateServerUrl) return;
        acceptUpdateCheck(await backendApi.checkForUpdates(settings.updateServerUrl));
      })
      .catch(() => undefined);
  }, [startup, loadOverview, loadLogAnalysis, loadDisksHealth, loadReliabilityAndSecurity, refreshCleanerSnapshot, refreshMemTestStatus, pollLiveTelemetry, acceptUpdateCheck]);

  // ---- the event ----
  useEffect(() => {
    if (!desktop) return;
    let stop: (() => void) | null = null;
    let alive = true;
    onBlackboxChanged((event) => setBlackboxRecording(Boolean(event.payload))).then((fn) => {
      if (alive) stop = fn;
      else fn();
    });
    return () => {
      alive = false;
      stop?.();
    };
  }, [desktop]);

  // Markers for tests outside the page: the state of the overview load, and
  // the time (epoch ms) by which the first frame that shows the overview's
  // data has been painted. Set as the data is committed, before the browser
  // paints: the frame callback comes before that frame's layout and paint,
  // the task after it once they are done. The performance marks say when
  // the data was committed and the frame begun.
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.dataset.zovState = systemOverview ? 'loaded' : 'loading';
    if (systemOverview && !root.dataset.zovFirstData) {
      root.dataset.zovFirstData = '';
      performance.mark('zov:commit');
      requestAnimationFrame(() => {
        performance.mark('zov:frame');
        setTimeout(() => {
          root.dataset.zovFirstData = String(Date.now());
        }, 0);
      });
    }
  }, [systemOverview]);

  // The sidebar and the header draw again only when what they show changes,
  // not with every live sample the overview's chart takes.
  const jobs = useMemo(
    () => backgroundJobs(cleanerSnapshot, memTestStatus, logsLoading, logDays),
    [cleanerSnapshot, memTestStatus, logsLoading, logDays],
  );
  const hideToTray = useCallback(() => void backendApi.hideToTray().catch(() => undefined), []);
  const quitApp = useCallback(() => void backendApi.quitApp().catch(() => undefined), []);
  const refreshFromHeader = useCallback(() => void refreshAll(), [refreshAll]);
  const openUpdater = useCallback(() => navigate('operations', 'updater'), [navigate]);
  const cancelJob = useCallback((job: BackgroundJobEntry) => {
    if (job.cancel) backendApi[job.cancel]().catch(() => undefined);
  }, []);

  const selectPage = useCallback((page: PageId) => setNav((s) => ({ ...s, activePage: page })), []);

  // Each page opens at its top (header and tabs in view), not where the last one was left.
  const pageArea = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (pageArea.current) pageArea.current.scrollTop = 0;
  }, [nav.activePage]);

  return (
    <>
      <ErrorBoundary>
        <div className="flex h-screen overflow-hidden bg-page text-ink">
          <Sidebar
            activePage={nav.activePage}
            onSelectPage={selectPage}
            kp41Count={logAnalysis?.suddenReboot?.kp41Count ?? 0}
            availableUpdateVersion={availableUpdateVersion}
            jobs={jobs}
            onCancelJob={cancelJob}
            onNavigate={navigate}
            blackboxRecording={blackboxRecording}
            desktop={desktop}
            onHideToTray={hideToTray}
            onQuit={quitApp}
          />
          <div className="flex min-w-0 flex-1 flex-col">
            <Header
              overview={systemOverview}
              availableUpdateVersion={availableUpdateVersion}
              refreshing={refreshing}
              onRefresh={refreshFromHeader}
              onOpenUpdater={openUpdater}
            />
            <main ref={pageArea} className="flex-1 overflow-y-auto p-6 [scrollbar-gutter:stable]" data-page={nav.activePage}>
              <div className="mx-auto flex max-w-[1152px] flex-col gap-6">
                <ActivePage
                  nav={nav}
                  setNav={setNav}
                  data={data}
                  records={records}
                  availableUpdateVersion={availableUpdateVersion}
                  pendingActionId={pendingActionId}
                  onClearPending={clearPending}
                  checkupRunning={checkupRunning}
                  onFullCheckup={fullCheckup}
                  navigate={navigate}
                  requestRepairAction={requestRepairAction}
                  notify={notify}
                  onUpdateChecked={acceptUpdateCheck}
                />
              </div>
            </main>
          </div>
        </div>
      </ErrorBoundary>
      <Toasts toasts={toasts} onClose={closeToast} />
    </>
  );
}
