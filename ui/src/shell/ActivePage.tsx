// The page the navigation shows, handed the shared data and the shell's
// operations that page uses.
import { useCallback, useMemo, type Dispatch, type SetStateAction } from 'react';
import { DiagnosticsPage } from '../pages/diagnostics/DiagnosticsPage';
import { HardwarePage } from '../pages/hardware/HardwarePage';
import { MaintenancePage } from '../pages/maintenance/MaintenancePage';
import { OperationsPage } from '../pages/operations/OperationsPage';
import { OverviewPage } from '../pages/overview/OverviewPage';
import type { UpdateCheckResult } from '../lib/types';
import type { ToastType } from './jobs';
import type { NavState, Navigate } from './navigation';
import type { JobRecords } from './useJobRecords';
import type { SystemData } from './useSystemData';

export interface ActivePageProps {
  nav: NavState;
  setNav: Dispatch<SetStateAction<NavState>>;
  data: SystemData;
  records: JobRecords;
  availableUpdateVersion: string | null;
  pendingActionId: string | null;
  onClearPending: () => void;
  checkupRunning: boolean;
  onFullCheckup: () => void;
  navigate: Navigate;
  requestRepairAction: (actionId: string) => void;
  notify: (type: ToastType, text: string) => void;
  /** Every answered update check of the updater tab (the header's badge follows it). */
  onUpdateChecked: (result: UpdateCheckResult) => void;
}

export function ActivePage({
  nav,
  setNav,
  data,
  records,
  availableUpdateVersion,
  pendingActionId,
  onClearPending,
  checkupRunning,
  onFullCheckup,
  navigate,
  requestRepairAction,
  notify,
  onUpdateChecked,
}: ActivePageProps) {
  const { systemOverview, logAnalysis, logDays, logsLoading, disksHealth, reliabilityPoints, securityPosture, liveHistory } = data;
  const { loadLogAnalysis, loadDisksHealth, loadReliabilityAndSecurity, changeLogDays } = data;
  const { cleanerSnapshot, memTestStatus, refreshCleanerSnapshot, onMemTestStatusChange } = records;

  // The pages' refresh handlers always ask anew (whatever a handler is called with).
  const refreshDisks = useCallback(() => loadDisksHealth(), [loadDisksHealth]);
  const refreshSnapshot = useCallback(() => refreshCleanerSnapshot(), [refreshCleanerSnapshot]);
  const refreshSecurity = useCallback(() => loadReliabilityAndSecurity(), [loadReliabilityAndSecurity]);
  const cleanerRules = useMemo(() => cleanerSnapshot?.rules ?? [], [cleanerSnapshot]);

  switch (nav.activePage) {
    case 'diagnostics':
      return (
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
    case 'hardware':
      return (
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
    case 'maintenance':
      return (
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
    case 'operations':
      return (
        <OperationsPage
          tab={nav.operationsTab}
          onSelectTab={(tab) => setNav((s) => ({ ...s, operationsTab: tab }))}
          availableUpdateVersion={availableUpdateVersion}
          pendingActionId={pendingActionId}
          onClearPending={onClearPending}
          onNotify={notify}
          onUpdateChecked={onUpdateChecked}
        />
      );
    default:
      return (
        <OverviewPage
          overview={systemOverview}
          logs={logAnalysis}
          cleanerRules={cleanerRules}
          disksHealth={disksHealth}
          liveHistory={liveHistory}
          reliabilityPoints={reliabilityPoints}
          securityPosture={securityPosture}
          checkupRunning={checkupRunning}
          onFullCheckup={onFullCheckup}
          onNavigate={navigate}
          onRunRepair={requestRepairAction}
        />
      );
  }
}
