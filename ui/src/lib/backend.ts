// The backend client: one entry per backend command, in one table (method,
// command, argument builder, preview sample), and the two backend events.
// Every page reaches the backend through `backendApi` and nothing else.
import { callBackend, listenBackend, type HostEvent } from './host';
import * as preview from './preview';
import type {
  ActionResult,
  AiDiagnosis,
  AppSettings,
  BlackboxSessionDetail,
  BlackboxSessionSummary,
  BlackboxStatus,
  CleanerSnapshot,
  DumpAnalysis,
  LiveSensorSample,
  LiveTelemetry,
  LogAnalysis,
  MemTestConfig,
  MemTestStatus,
  OllamaStatus,
  PhysicalDisk,
  ProcessInfo,
  ReliabilityPoint,
  RepairHistoryEntry,
  ReportRequest,
  ReportResult,
  SecurityPosture,
  SfcCbsSummary,
  StartupApp,
  SystemOverview,
  TrashBatchResult,
  UpdateCheckResult,
  UpdateStatus,
  WingetApp,
} from './types';

export { APP_VERSION, DEFAULT_OLLAMA_ENDPOINT, DEFAULT_UPDATE_SERVER_URL } from './constants';
export { previewSettings } from './preview';
export type * from './types';

type Args = Record<string, unknown>;

interface Entry<P extends unknown[], T> {
  command: string;
  args: (...params: P) => Args | undefined;
  preview: (...params: P) => T;
}

function entry<T, P extends unknown[] = []>(
  command: string,
  args: ((...params: P) => Args) | null,
  previewFn: (...params: P) => T,
): Entry<P, T> {
  return { command, args: args ?? (() => undefined), preview: previewFn };
}

const nothing = (): void => undefined;
const none = null;

/** The 52 backend commands, in the order the backend lists them. */
export const commandTable = {
  getSystemOverview: entry<SystemOverview>('get_system_overview', none, preview.previewOverview),
  analyzeWindowsLogs: entry<LogAnalysis, [days: number]>(
    'analyze_windows_logs',
    (days) => ({ days }),
    (days) => preview.previewLogAnalysis(days),
  ),
  startCleanerScan: entry<void>('start_cleaner_scan', none, nothing),
  startDirectoryScan: entry<void, [path: string, limit?: number]>(
    'start_directory_scan',
    (path, limit = 30) => ({ path, limit }),
    nothing,
  ),
  startCleanExecution: entry<void, [ruleIds: string[], dryRun: boolean]>(
    'start_clean_execution',
    (ruleIds, dryRun) => ({ ruleIds, dryRun }),
    nothing,
  ),
  startLargeFilesScan: entry<void, [minMb?: number]>('start_large_files_scan', (minMb = 50) => ({ minMb }), nothing),
  startDuplicateScan: entry<void, [path: string, minMb?: number]>(
    'start_duplicate_scan',
    (path, minMb = 5) => ({ path, minMb }),
    nothing,
  ),
  cancelCleanerScan: entry<void>('cancel_cleaner_scan', none, nothing),
  cancelDirectoryScan: entry<void>('cancel_directory_scan', none, nothing),
  cancelCleanExecution: entry<void>('cancel_clean_execution', none, nothing),
  cancelLargeFilesScan: entry<void>('cancel_large_files_scan', none, nothing),
  cancelDuplicateScan: entry<void>('cancel_duplicate_scan', none, nothing),
  getCleanerSnapshot: entry<CleanerSnapshot>('get_cleaner_snapshot', none, preview.previewCleanerSnapshot),
  getLiveTelemetry: entry<LiveTelemetry>('get_live_telemetry', none, preview.previewTelemetry),
  getTopProcesses: entry<ProcessInfo[], [sortBy?: string, limit?: number]>(
    'get_top_processes',
    (sortBy = 'memory', limit = 25) => ({ sortBy, limit }),
    () => [],
  ),
  killProcessByPid: entry<string, [pid: number]>(
    'kill_process_by_pid',
    (pid) => ({ pid }),
    (pid) => `미리보기 모드: PID ${pid}`,
  ),
  getPhysicalDisksHealth: entry<PhysicalDisk[]>('get_physical_disks_health', none, () => []),
  getStartupApps: entry<StartupApp[]>('get_startup_apps', none, () => []),
  openInExplorer: entry<void, [path: string]>('open_in_explorer', (path) => ({ path }), nothing),
  deleteSinglePath: entry<number, [path: string, permanent?: boolean]>(
    'delete_single_path',
    (path, permanent = false) => ({ path, permanent }),
    () => 0,
  ),
  trashMultiplePaths: entry<TrashBatchResult, [paths: string[]]>(
    'trash_multiple_paths',
    (paths) => ({ paths }),
    () => [0, 0, []],
  ),
  analyzeDumpFile: entry<DumpAnalysis, [path: string]>(
    'analyze_dump_file',
    (path) => ({ path }),
    (path) => preview.previewDumpAnalysis(path),
  ),
  getReliabilityHistory: entry<ReliabilityPoint[]>('get_reliability_history', none, () => []),
  getSecurityPosture: entry<SecurityPosture>('get_security_posture', none, () => ({
    defenderEnabled: true,
    realTimeProtection: true,
    firewallDomain: true,
    firewallPrivate: true,
    firewallPublic: true,
    tpmPresent: true,
    tpmReady: true,
  })),
  listOutdatedApps: entry<WingetApp[]>('list_outdated_apps', none, () => []),
  upgradeWingetApp: entry<ActionResult, [appId: string]>(
    'upgrade_winget_app',
    (appId) => ({ appId }),
    (appId) => preview.previewActionResult(appId, '미리보기 모드'),
  ),
  checkOllamaStatus: entry<OllamaStatus, [endpoint?: string]>(
    'check_ollama_status',
    (endpoint) => ({ endpoint }),
    (endpoint) => preview.previewOllamaStatus(endpoint),
  ),
  launchOllamaPull: entry<string, [model: string]>('launch_ollama_pull', (model) => ({ model }), () => '미리보기 모드'),
  runLocalAiDiagnosis: entry<AiDiagnosis, [model: string, days: number, endpoint?: string]>(
    'run_local_ai_diagnosis',
    (model, days, endpoint) => ({ endpoint, model, days }),
    (model) => ({ model, analysis: '미리보기 모드', durationMs: 0 }),
  ),
  runRepairAction: entry<ActionResult, [actionId: string]>(
    'run_repair_action',
    (actionId) => ({ actionId }),
    (actionId) => preview.previewActionResult(actionId, '미리보기 모드에서는 실행할 수 없습니다.'),
  ),
  parseSfcCbsLog: entry<SfcCbsSummary>('parse_sfc_cbs_log', none, preview.previewSfcSummary),
  getRepairHistory: entry<RepairHistoryEntry[]>('get_repair_history', none, () => []),
  exportRepairReport: entry<ReportResult, [format: string]>(
    'export_repair_report',
    (format) => ({ format }),
    (format) => preview.previewRepairReport(format),
  ),
  startMemoryTest: entry<MemTestStatus, [config: MemTestConfig]>(
    'start_memory_test',
    (config) => ({ config }),
    preview.previewMemTestRefused,
  ),
  stopMemoryTest: entry<MemTestStatus>('stop_memory_test', none, preview.previewMemTestIdle),
  getMemoryTestStatus: entry<MemTestStatus>('get_memory_test_status', none, preview.previewMemTestIdle),
  getLiveSensorSnapshot: entry<LiveSensorSample>('get_live_sensor_snapshot', none, preview.previewSensorSample),
  startBlackboxRecording: entry<BlackboxStatus>('start_blackbox_recording', none, preview.previewBlackboxStatus),
  stopBlackboxRecording: entry<BlackboxStatus>('stop_blackbox_recording', none, preview.previewBlackboxStatus),
  getBlackboxStatus: entry<BlackboxStatus>('get_blackbox_status', none, preview.previewBlackboxStatus),
  listBlackboxSessions: entry<BlackboxSessionSummary[]>('list_blackbox_sessions', none, () => []),
  getBlackboxSessionDetail: entry<BlackboxSessionDetail, [sessionId: string]>(
    'get_blackbox_session_detail',
    (sessionId) => ({ sessionId }),
    (sessionId) => preview.previewBlackboxSessionDetail(sessionId),
  ),
  clearBlackboxSessions: entry<number>('clear_blackbox_sessions', none, () => 0),
  getAppSettings: entry<AppSettings>('get_app_settings', none, preview.previewSettings),
  saveAppSettings: entry<AppSettings, [settings: AppSettings]>(
    'save_app_settings',
    (settings) => ({ settings }),
    (settings) => settings,
  ),
  runScheduledTasksNow: entry<AppSettings>('run_scheduled_tasks_now', none, preview.previewScheduledRun),
  checkForUpdates: entry<UpdateCheckResult, [serverUrl?: string]>(
    'check_for_updates',
    (serverUrl) => ({ serverUrl }),
    (serverUrl) => preview.previewUpdateCheck(serverUrl),
  ),
  getUpdateStatus: entry<UpdateStatus>('get_update_status', none, preview.previewUpdateStatus),
  downloadAndInstallUpdate: entry<string, [downloadUrl: string, expectedSha256: string, version: string]>(
    'download_and_install_update',
    (downloadUrl, expectedSha256, version) => ({ downloadUrl, expectedSha256, version }),
    () => '',
  ),
  hideToTray: entry<void>('hide_to_tray', none, nothing),
  quitApp: entry<void>('quit_app', none, nothing),
  exportDiagnosticReport: entry<ReportResult, [request: ReportRequest]>(
    'export_diagnostic_report',
    (request) => ({ request }),
    (request) => preview.previewDiagnosticReport(request.format),
  ),
};

type Table = typeof commandTable;
export type MethodName = keyof Table;
type ParamsOf<E> = E extends Entry<infer P, unknown> ? P : never;
type AnswerOf<E> = E extends Entry<never, infer T> ? T : never;

export type BackendApi = {
  [K in MethodName]: (...params: ParamsOf<Table[K]>) => Promise<AnswerOf<Table[K]>>;
};

function method<P extends unknown[], T>(e: Entry<P, T>) {
  return (...params: P): Promise<T> => callBackend(e.command, e.args(...params), () => e.preview(...params));
}

export const backendApi = Object.fromEntries(
  Object.entries(commandTable).map(([name, e]) => [name, method(e as Entry<unknown[], unknown>)]),
) as BackendApi;

export type BackendEvent = 'blackbox-changed' | 'settings-changed';

export function onBlackboxChanged(handler: (event: HostEvent<boolean>) => void) {
  return listenBackend<boolean>('blackbox-changed', handler);
}

export function onSettingsChanged(handler: (event: HostEvent<AppSettings>) => void) {
  return listenBackend<AppSettings>('settings-changed', handler);
}
