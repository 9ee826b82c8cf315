// The root view: sidebar, header, the active page and the toasts; the data
// several pages share, its loading and polling, and the finish toasts of the
// background jobs.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { backendApi, onBlackboxChanged } from '../lib/backend';
import { failureText, isDesktopHost } from '../lib/host';
import type {
  CleanerSnapshot,
  LiveTelemetry,
  LogAnalysis,
  MemTestStatus,
  PhysicalDisk,
  ReliabilityPoint,
  SecurityPosture,
  SystemOverview,
} from '../lib/types';
import { DiagnosticsPage } from '../pages/diagnostics/DiagnosticsPage';
import { HardwarePage } from '../pages/hardware/HardwarePage';
import { MaintenancePage } from '../pages/maintenance/MaintenancePage';
import { OperationsPage } from '../pages/operations/OperationsPage';
import { OverviewPage } from '../pages/overview/OverviewPage';
import { ErrorBoundary } from '../widgets/ErrorBoundary';
import { Toasts, type ToastMessage } from '../widgets/Toasts';
import { usePolling } from '../widgets/usePolling';
import { Header } from './Header';
import {
  anyDiskJobRunning,
  backgroundJobs,
  memTestFinish,
  noWatchFlags,
  snapshotFinishes,
  type BackgroundJobEntry,
  type ToastType,
} from './jobs';
import { initialNavState, resolveNavigation, type NavState, type PageId } from './navigation';
import { Sidebar } from './Sidebar';
import { beginStartupLoads, STARTUP_LOG_DAYS, type StartupLoads } from './startupLoads';

export const TELEMETRY_PERIOD_MS = 1500;
export const SNAPSHOT_PERIOD_MS = 300;
export const MEMTEST_PERIOD_MS = 400;
export const TOAST_LIFETIME_MS = 4500;
export const LIVE_HISTORY_LENGTH = 60;

export interface AppShellProps {
  /** The start-up loads when they were begun before the first render. */
  startup?: StartupLoads;
}

export function AppShell({ startup }: AppShellProps) {
  const desktop = isDesktopHost();
  const [nav, setNav] = useState<NavState>(initialNavState);
  const [systemOverview, setSystemOverview] = useState<SystemOverview | null>(() => startup?.overviewAnswer ?? null);
  const [logAnalysis, setLogAnalysis] = useState<LogAnalysis | null>(null);
  const [logDays, setLogDays] = useState(7);
  const [logsLoading, setLogsLoading] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [checkupRunning, setCheckupRunning] = useState(false);
  const [cleanerSnapshot, setCleanerSnapshot] = useState<CleanerSnapshot | null>(null);
  const [memTestStatus, setMemTestStatus] = useState<MemTestStatus | null>(null);
  const [disksHealth, setDisksHealth] = useState<PhysicalDisk[]>([]);
  const [reliabilityPoints, setReliabilityPoints] = useState<ReliabilityPoint[]>([]);
  const [securityPosture, setSecurityPosture] = useState<SecurityPosture | null>(null);
  const [liveHistory, setLiveHistory] = useState<LiveTelemetry[]>([]);
  const [pendingActionId, setPendingActionId] = useState<string | null>(null);
  const [blackboxRecording, setBlackboxRecording] = useState(false);
  const [availableUpdateVersion, setAvailableUpdateVersion] = useState<string | null>(null);
  const [toasts, setToasts] = useState<ToastMessage[]>([]);

  // Watch flags: which job was running at the last poll (not drawn state).
  const watch = useRef(noWatchFlags());
  const busy = useRef({ refreshing: false, checkup: false });

  // The last toast id given: two toasts within the same millisecond could
  // draw the same time-plus-random id, which would draw one toast twice and
  // remove both at the first one's time-out, so a new id is always above it.
  const lastToastId = useRef(0);
  const notify = useCallback((type: ToastType, text: string) => {
    const id = Math.max(Date.now() + Math.floor(Math.random() * 1000), lastToastId.current + 1);
    lastToastId.current = id;
    setToasts((list) => [...list.slice(-3), { id, type, text }]);
    setTimeout(() => setToasts((list) => list.filter((t) => t.id !== id)), TOAST_LIFETIME_MS);
  }, []);

  const closeToast = useCallback((id: number) => setToasts((list) => list.filter((t) => t.id !== id)), []);

  const navigate = useCallback((target: string, subTab?: string) => {
    setNav((state) => resolveNavigation(state, target, subTab));
  }, []);

  const requestRepairAction = useCallback((actionId: string) => {
    setPendingActionId(actionId);
    setNav((state) => ({ ...state, activePage: 'operations', operationsTab: 'repair' }));
  }, []);

  // ---- loaders ----
  // Each loader asks the backend itself, or applies an answer already asked
  // for (the start-up loads).
  const loadOverview = useCallback(async (pending?: Promise<SystemOverview>) => {
    try {
      setSystemOverview(await (pending ?? backendApi.getSystemOverview()));
    } catch (e) {
      notify('error', `시스템 정보 조회 실패: ${failureText(e)}`);
    }
  }, [notify]);

  const loadLogAnalysis = useCallback(
    async (days: number, pending?: Promise<LogAnalysis>) => {
      setLogsLoading(true);
      try {
        setLogAnalysis(await (pending ?? backendApi.analyzeWindowsLogs(days)));
      } catch (e) {
        notify('error', `로그 분석 실패: ${failureText(e)}`);
      } finally {
        setLogsLoading(false);
      }
    },
    [notify],
  );

  const loadDisksHealth = useCallback(async (pending?: Promise<PhysicalDisk[]>) => {
    try {
      setDisksHealth(await (pending ?? backendApi.getPhysicalDisksHealth()));
    } catch {
      /* the old list stays */
    }
  }, []);

  const loadReliabilityAndSecurity = useCallback(
    async (pending?: [Promise<ReliabilityPoint[]>, Promise<SecurityPosture>]) => {
      try {
        const [points, posture] = await Promise.all(
          pending ?? [backendApi.getReliabilityHistory(), backendApi.getSecurityPosture()],
        );
        setReliabilityPoints(points);
        setSecurityPosture(posture);
      } catch {
        /* both keep their old values */
      }
    },
    [],
  );

  const pollLiveTelemetry = useCallback(async (pending?: Promise<LiveTelemetry>) => {
    try {
      const sample = await (pending ?? backendApi.getLiveTelemetry());
      setLiveHistory((list) => [...list.slice(-(LIVE_HISTORY_LENGTH - 1)), sample]);
    } catch {
      /* ignored */
    }
  }, []);

  // Set when a real clean ended while a rule scan ran: that scan is followed by another.
  const rescanAfterScan = useRef(false);

  const refreshCleanerSnapshot = useCallback(async (pending?: Promise<CleanerSnapshot>) => {
    let snapshot: CleanerSnapshot;
    try {
      snapshot = await (pending ?? backendApi.getCleanerSnapshot());
    } catch {
      return;
    }
    setCleanerSnapshot(snapshot);
    // The rule list after a real clean: the clean leaves the list as it was
    // measured before, so a new scan measures what is left (failures ignored,
    // like the full check-up's scan start).
    const rescanRules = async () => {
      try {
        await backendApi.startCleanerScan();
      } catch {
        return;
      }
      await refreshCleanerSnapshot();
    };
    const scanWasWatched = watch.current.scan;
    const outcome = snapshotFinishes(snapshot, watch.current);
    watch.current = outcome.flags;
    for (const t of outcome.toasts) notify(t.type, t.text);
    if (outcome.reloadOverview) void loadOverview();
    // A scan that was already running when the clean ended may have measured
    // some folders before the clean emptied them: measure once more after it,
    // unless the user stopped it.
    const scanEnded = scanWasWatched && !snapshot.scanJob.running;
    if (scanEnded && rescanAfterScan.current) {
      rescanAfterScan.current = false;
      if (!snapshot.scanJob.cancelled) void rescanRules();
    }
    if (outcome.rescanRules) {
      if (snapshot.scanJob.running) rescanAfterScan.current = true;
      else void rescanRules();
    }
  }, [notify, loadOverview]);

  const acceptMemTestStatus = useCallback(
    (status: MemTestStatus) => {
      setMemTestStatus(status);
      const finish = memTestFinish(status, watch.current.mem);
      if (finish) notify(finish.type, finish.text);
      watch.current = { ...watch.current, mem: status.state === 'running' };
    },
    [notify],
  );

  const refreshMemTestStatus = useCallback(async (pending?: Promise<MemTestStatus>) => {
    try {
      acceptMemTestStatus(await (pending ?? backendApi.getMemoryTestStatus()));
    } catch {
      /* ignored */
    }
  }, [acceptMemTestStatus]);

  /** A status the RAM test panel got from its start or stop call. */
  const onMemTestStatusChange = useCallback((status: MemTestStatus) => {
    setMemTestStatus(status);
    if (status.state === 'running') watch.current = { ...watch.current, mem: true };
  }, []);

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

  const changeLogDays = useCallback(
    (days: number) => {
      setLogDays(days);
      void loadLogAnalysis(days);
    },
    [loadLogAnalysis],
  );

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
        const result = await backendApi.checkForUpdates(settings.updateServerUrl);
        if (result.updateAvailable) setAvailableUpdateVersion(result.latestVersion);
      })
      .catch(() => undefined);
  }, [startup, loadOverview, loadLogAnalysis, loadDisksHealth, loadReliabilityAndSecurity, refreshCleanerSnapshot, refreshMemTestStatus, pollLiveTelemetry]);

  // ---- timers and the event ----
  usePolling(true, TELEMETRY_PERIOD_MS, () => pollLiveTelemetry());
  usePolling(anyDiskJobRunning(cleanerSnapshot), SNAPSHOT_PERIOD_MS, () => refreshCleanerSnapshot());
  usePolling(memTestStatus?.state === 'running', MEMTEST_PERIOD_MS, () => refreshMemTestStatus());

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
  // the task after it once they are done.
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.dataset.zovState = systemOverview ? 'loaded' : 'loading';
    if (systemOverview && !root.dataset.zovFirstData) {
      root.dataset.zovFirstData = '';
      requestAnimationFrame(() =>
        setTimeout(() => {
          root.dataset.zovFirstData = String(Date.now());
        }, 0),
      );
    }
  }, [systemOverview]);

  const jobs = backgroundJobs(cleanerSnapshot, memTestStatus, logsLoading, logDays);
  const cancelJob = useCallback((job: BackgroundJobEntry) => {
    if (job.cancel) backendApi[job.cancel]().catch(() => undefined);
  }, []);

  // The pages' refresh handlers always ask anew (whatever a handler is called with).
  const refreshDisks = useCallback(() => loadDisksHealth(), [loadDisksHealth]);
  const refreshSnapshot = useCallback(() => refreshCleanerSnapshot(), [refreshCleanerSnapshot]);
  const refreshSecurity = useCallback(() => void loadReliabilityAndSecurity(), [loadReliabilityAndSecurity]);

  const selectPage = useCallback((page: PageId) => setNav((s) => ({ ...s, activePage: page })), []);
  const cleanerRules = useMemo(() => cleanerSnapshot?.rules ?? [], [cleanerSnapshot]);

  // Each page opens at its top (header and tabs in view), not where the last one was left.
  const pageArea = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (pageArea.current) pageArea.current.scrollTop = 0;
  }, [nav.activePage]);

  let page;
  switch (nav.activePage) {
    case 'diagnostics':
      page = (
        <DiagnosticsPage
          logs={logAnalysis}
          loading={logsLoading}
          days={logDays}
          activeSubTab={nav.diagnosticsTab}
          onChangeSubTab={(tab) => setNav((s) => ({ ...s, diagnosticsTab: tab }))}
          onChangeDays={changeLogDays}
          onRefresh={() => void loadLogAnalysis(logDays)}
          onNavigate={navigate}
          onRunRepair={requestRepairAction}
          onNotify={notify}
        />
      );
      break;
    case 'hardware':
      page = (
        <HardwarePage
          tab={nav.hardwareTab}
          onSelectTab={(tab) => setNav((s) => ({ ...s, hardwareTab: tab }))}
          overview={systemOverview}
          disksHealth={disksHealth}
          memTestStatus={memTestStatus}
          onRefreshDisks={refreshDisks}
          onMemTestStatusChange={onMemTestStatusChange}
          onNotify={notify}
        />
      );
      break;
    case 'maintenance':
      page = (
        <MaintenancePage
          tab={nav.maintenanceTab}
          onSelectTab={(tab) => setNav((s) => ({ ...s, maintenanceTab: tab }))}
          snapshot={cleanerSnapshot}
          defaultExplorePath={systemOverview?.userProfile ?? 'C:\\Users'}
          securityPosture={securityPosture}
          onRefreshSnapshot={refreshSnapshot}
          onRefreshSecurity={refreshSecurity}
          onNotify={notify}
        />
      );
      break;
    case 'operations':
      page = (
        <OperationsPage
          tab={nav.operationsTab}
          onSelectTab={(tab) => setNav((s) => ({ ...s, operationsTab: tab }))}
          availableUpdateVersion={availableUpdateVersion}
          pendingActionId={pendingActionId}
          onClearPending={() => setPendingActionId(null)}
          onNotify={notify}
        />
      );
      break;
    default:
      page = (
        <OverviewPage
          overview={systemOverview}
          logs={logAnalysis}
          cleanerRules={cleanerRules}
          disksHealth={disksHealth}
          liveHistory={liveHistory}
          reliabilityPoints={reliabilityPoints}
          securityPosture={securityPosture}
          checkupRunning={checkupRunning}
          onFullCheckup={() => void runFullCheckup()}
          onNavigate={navigate}
          onRunRepair={requestRepairAction}
        />
      );
  }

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
            onHideToTray={() => void backendApi.hideToTray().catch(() => undefined)}
            onQuit={() => void backendApi.quitApp().catch(() => undefined)}
          />
          <div className="flex min-w-0 flex-1 flex-col">
            <Header
              overview={systemOverview}
              availableUpdateVersion={availableUpdateVersion}
              refreshing={refreshing}
              onRefresh={() => void refreshAll()}
              onOpenUpdater={() => navigate('operations', 'updater')}
            />
            <main ref={pageArea} className="flex-1 overflow-y-auto p-6 [scrollbar-gutter:stable]" data-page={nav.activePage}>
              <div className="mx-auto flex max-w-[1152px] flex-col gap-6">{page}</div>
            </main>
          </div>
        </div>
      </ErrorBoundary>
      <Toasts toasts={toasts} onClose={closeToast} />
    </>
  );
}
