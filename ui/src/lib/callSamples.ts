// Sample calls of the 52 methods, shared by the client tests: each method's
// parameters (optional ones left out, so that the defaults show), its command
// and the argument object it sends.
import { previewSettings } from './preview';
import type { MemTestConfig, ReportRequest } from './types';

export const config: MemTestConfig = { allocMb: 1024, threads: 4, passes: 2, patterns: ['solid'] };
export const request: ReportRequest = {
  format: 'html',
  includeOverview: true,
  includeLogs: true,
  includeCleaner: true,
  includeMemtest: true,
  includeRepairs: true,
  logDays: 7,
};
export const settings = previewSettings();

// method, parameters, command, the argument object sent
export const CALLS: [string, unknown[], string, Record<string, unknown>][] = [
  ['getSystemOverview', [], 'get_system_overview', {}],
  ['analyzeWindowsLogs', [30], 'analyze_windows_logs', { days: 30 }],
  ['startCleanerScan', [], 'start_cleaner_scan', {}],
  ['startDirectoryScan', ['C:\\Users'], 'start_directory_scan', { path: 'C:\\Users', limit: 30 }],
  ['startCleanExecution', [['a', 'b'], true], 'start_clean_execution', { ruleIds: ['a', 'b'], dryRun: true }],
  ['startLargeFilesScan', [], 'start_large_files_scan', { minMb: 50 }],
  ['startDuplicateScan', ['D:\\'], 'start_duplicate_scan', { path: 'D:\\', minMb: 5 }],
  ['cancelCleanerScan', [], 'cancel_cleaner_scan', {}],
  ['cancelDirectoryScan', [], 'cancel_directory_scan', {}],
  ['cancelCleanExecution', [], 'cancel_clean_execution', {}],
  ['cancelLargeFilesScan', [], 'cancel_large_files_scan', {}],
  ['cancelDuplicateScan', [], 'cancel_duplicate_scan', {}],
  ['getCleanerSnapshot', [], 'get_cleaner_snapshot', {}],
  ['getLiveTelemetry', [], 'get_live_telemetry', {}],
  ['getTopProcesses', [], 'get_top_processes', { sortBy: 'memory', limit: 25 }],
  ['killProcessByPid', [1234], 'kill_process_by_pid', { pid: 1234 }],
  ['getPhysicalDisksHealth', [], 'get_physical_disks_health', {}],
  ['getStartupApps', [], 'get_startup_apps', {}],
  ['openInExplorer', ['C:\\x'], 'open_in_explorer', { path: 'C:\\x' }],
  ['deleteSinglePath', ['C:\\x\\f'], 'delete_single_path', { path: 'C:\\x\\f', permanent: false }],
  ['trashMultiplePaths', [['a', 'b']], 'trash_multiple_paths', { paths: ['a', 'b'] }],
  ['analyzeDumpFile', ['C:\\d.dmp'], 'analyze_dump_file', { path: 'C:\\d.dmp' }],
  ['getReliabilityHistory', [], 'get_reliability_history', {}],
  ['getSecurityPosture', [], 'get_security_posture', {}],
  ['listOutdatedApps', [], 'list_outdated_apps', {}],
  ['upgradeWingetApp', ['Git.Git'], 'upgrade_winget_app', { appId: 'Git.Git' }],
  ['checkOllamaStatus', [], 'check_ollama_status', {}],
  ['launchOllamaPull', ['qwen2.5:3b'], 'launch_ollama_pull', { model: 'qwen2.5:3b' }],
  ['runLocalAiDiagnosis', ['m', 7], 'run_local_ai_diagnosis', { model: 'm', days: 7 }],
  ['runRepairAction', ['sfc_scan'], 'run_repair_action', { actionId: 'sfc_scan' }],
  ['parseSfcCbsLog', [], 'parse_sfc_cbs_log', {}],
  ['getRepairHistory', [], 'get_repair_history', {}],
  ['exportRepairReport', ['md'], 'export_repair_report', { format: 'md' }],
  ['startMemoryTest', [config], 'start_memory_test', { config }],
  ['stopMemoryTest', [], 'stop_memory_test', {}],
  ['getMemoryTestStatus', [], 'get_memory_test_status', {}],
  ['getLiveSensorSnapshot', [], 'get_live_sensor_snapshot', {}],
  ['startBlackboxRecording', [], 'start_blackbox_recording', {}],
  ['stopBlackboxRecording', [], 'stop_blackbox_recording', {}],
  ['getBlackboxStatus', [], 'get_blackbox_status', {}],
  ['listBlackboxSessions', [], 'list_blackbox_sessions', {}],
  ['getBlackboxSessionDetail', ['bb_1'], 'get_blackbox_session_detail', { sessionId: 'bb_1' }],
  ['clearBlackboxSessions', [], 'clear_blackbox_sessions', {}],
  ['getAppSettings', [], 'get_app_settings', {}],
  ['saveAppSettings', [settings], 'save_app_settings', { settings }],
  ['runScheduledTasksNow', [], 'run_scheduled_tasks_now', {}],
  ['checkForUpdates', ['http://127.0.0.1:1/latest.json'], 'check_for_updates', { serverUrl: 'http://127.0.0.1:1/latest.json' }],
  ['getUpdateStatus', [], 'get_update_status', {}],
  ['downloadAndInstallUpdate', ['u', 'abc', '1.4.0'], 'download_and_install_update', { downloadUrl: 'u', expectedSha256: 'abc', version: '1.4.0' }],
  ['hideToTray', [], 'hide_to_tray', {}],
  ['quitApp', [], 'quit_app', {}],
  ['exportDiagnosticReport', [request], 'export_diagnostic_report', { request }],
];

