// The backend client: one method per backend command. The rest of the
// commands join this table as their pages arrive.
import { callBackend, listenBackend, type HostEvent } from './host';

export const APP_VERSION = '1.3.1';
export const DEFAULT_UPDATE_SERVER_URL = 'https://updates.zov-avoduz.example/latest.json';

export interface AppSettings {
  autoStartWindows: boolean;
  autoStartBlackbox: boolean;
  scheduleEnabled: boolean;
  scheduleMode: 'on_boot' | 'daily' | 'weekly';
  scheduleTime: string;
  scheduleWeekday: number;
  taskLogCheck: boolean;
  taskSafeClean: boolean;
  taskSaveReport: boolean;
  lastRunAt: string | null;
  lastRunSummary: string | null;
  lastReportPath: string | null;
  reportsDir: string;
  updateServerUrl: string;
  autoCheckUpdates: boolean;
}

const PREVIEW_DATA_DIR = 'C:\\Users\\preview\\AppData\\Local\\ZOV_AVODUZ';

export function previewSettings(): AppSettings {
  return {
    autoStartWindows: false,
    autoStartBlackbox: true,
    scheduleEnabled: false,
    scheduleMode: 'on_boot',
    scheduleTime: '09:00',
    scheduleWeekday: 1,
    taskLogCheck: true,
    taskSafeClean: false,
    taskSaveReport: true,
    lastRunAt: null,
    lastRunSummary: null,
    lastReportPath: null,
    reportsDir: `${PREVIEW_DATA_DIR}\\scheduled_reports`,
    updateServerUrl: DEFAULT_UPDATE_SERVER_URL,
    autoCheckUpdates: true,
  };
}

export const backendApi = {
  getAppSettings: () => callBackend<AppSettings>('get_app_settings', undefined, previewSettings),
  saveAppSettings: (settings: AppSettings) =>
    callBackend<AppSettings>('save_app_settings', { settings }, () => settings),
  hideToTray: () => callBackend<void>('hide_to_tray', undefined, () => undefined),
  quitApp: () => callBackend<void>('quit_app', undefined, () => undefined),
};

export type BackendEvent = 'blackbox-changed' | 'settings-changed';

export function onBlackboxChanged(handler: (event: HostEvent<boolean>) => void) {
  return listenBackend<boolean>('blackbox-changed', handler);
}

export function onSettingsChanged(handler: (event: HostEvent<AppSettings>) => void) {
  return listenBackend<AppSettings>('settings-changed', handler);
}
