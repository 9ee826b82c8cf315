// Pages, their sub-tabs and the navigation targets (with their aliases).

export type PageId = 'overview' | 'diagnostics' | 'hardware' | 'maintenance' | 'operations';
export type DiagnosticsTab = 'blackbox' | 'summary' | 'timeline' | 'dumps_ai';
export type HardwareTab = 'processes' | 'disks' | 'memtest';
export type MaintenanceTab = 'rules' | 'explorer' | 'duplicates' | 'security';
export type OperationsTab = 'repair' | 'report' | 'schedule' | 'updater';

export interface NavState {
  activePage: PageId;
  diagnosticsTab: DiagnosticsTab;
  hardwareTab: HardwareTab;
  maintenanceTab: MaintenanceTab;
  operationsTab: OperationsTab;
}

export const initialNavState: NavState = {
  activePage: 'overview',
  diagnosticsTab: 'blackbox',
  hardwareTab: 'processes',
  maintenanceTab: 'rules',
  operationsTab: 'repair',
};

export const DIAGNOSTICS_TABS: readonly DiagnosticsTab[] = ['blackbox', 'summary', 'timeline', 'dumps_ai'];
export const HARDWARE_TABS: readonly HardwareTab[] = ['processes', 'disks', 'memtest'];
export const MAINTENANCE_TABS: readonly MaintenanceTab[] = ['rules', 'explorer', 'duplicates', 'security'];
export const OPERATIONS_TABS: readonly OperationsTab[] = ['repair', 'report', 'schedule', 'updater'];

function pick<T extends string>(tabs: readonly T[], subTab: string | undefined): T | undefined {
  return subTab !== undefined && (tabs as readonly string[]).includes(subTab) ? (subTab as T) : undefined;
}

/** The navigation state after `navigate(target, subTab)`. */
export function resolveNavigation(state: NavState, target: string, subTab?: string): NavState {
  switch (target) {
    case 'overview':
      return { ...state, activePage: 'overview' };
    case 'diagnostics':
      return { ...state, activePage: 'diagnostics', diagnosticsTab: pick(DIAGNOSTICS_TABS, subTab) ?? state.diagnosticsTab };
    case 'blackbox':
      return { ...state, activePage: 'diagnostics', diagnosticsTab: 'blackbox' };
    case 'logs':
      return { ...state, activePage: 'diagnostics', diagnosticsTab: pick(DIAGNOSTICS_TABS, subTab) ?? 'summary' };
    case 'hardware':
      return { ...state, activePage: 'hardware', hardwareTab: pick(HARDWARE_TABS, subTab) ?? state.hardwareTab };
    case 'monitor':
      return { ...state, activePage: 'hardware', hardwareTab: pick(['disks', 'memtest'] as const, subTab) ?? 'processes' };
    case 'memtest':
      return { ...state, activePage: 'hardware', hardwareTab: 'memtest' };
    case 'maintenance':
      return {
        ...state,
        activePage: 'maintenance',
        maintenanceTab: pick(MAINTENANCE_TABS, subTab) ?? state.maintenanceTab,
      };
    case 'cleaner':
      return {
        ...state,
        activePage: 'maintenance',
        maintenanceTab: pick(['explorer', 'duplicates', 'security'] as const, subTab) ?? 'rules',
      };
    case 'apps':
      return { ...state, activePage: 'maintenance', maintenanceTab: 'security' };
    case 'operations':
      return { ...state, activePage: 'operations', operationsTab: pick(OPERATIONS_TABS, subTab) ?? state.operationsTab };
    case 'repair':
      return { ...state, activePage: 'operations', operationsTab: 'repair' };
    case 'report':
      return { ...state, activePage: 'operations', operationsTab: 'report' };
    case 'automation':
      return { ...state, activePage: 'operations', operationsTab: subTab === 'updater' ? 'updater' : 'schedule' };
    case 'updater':
      return { ...state, activePage: 'operations', operationsTab: 'updater' };
    default:
      return { ...state, activePage: 'overview' };
  }
}

export type Navigate = (target: string, subTab?: string) => void;
