// Sample calls of the methods, shared by the client tests: each method's
// parameters (optional ones left out, so that the defaults show) and the
// argument object it sends (its command is the method's name in snake_case).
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

// method, parameters, the argument object sent
export const CALLS: [string, unknown[], Record<string, unknown>][] = [
  ['getSystemOverview', [], {}],
  ['analyzeWindowsLogs', [30], { days: 30 }],
  ['startCleanerScan', [], {}],
  ['startDirectoryScan', ['C:\\Users'], { path: 'C:\\Users', limit: 30 }],
  ['startCleanExecution', [['a', 'b'], true], { ruleIds: ['a', 'b'], dryRun: true }],
  ['startLargeFilesScan', [], { minMb: 50 }],
  ['startDuplicateScan', ['D:\\'], { path: 'D:\\', minMb: 5 }],
  ['cancelCleanerScan', [], {}],
  ['cancelDirectoryScan', [], {}],
  ['cancelCleanExecution', [], {}],
  ['cancelLargeFilesScan', [], {}],
  ['cancelDuplicateScan', [], {}],
  ['getCleanerSnapshot', [], {}],
  ['getLiveTelemetry', [], {}],
  ['getTopProcesses', [], { sortBy: 'memory', limit: 25 }],
  ['killProcessByPid', [1234], { pid: 1234 }],
  ['getPhysicalDisksHealth', [], {}],
  ['getStartupApps', [], {}],
  ['openInExplorer', ['C:\\x'], { path: 'C:\\x' }],
  ['deleteSinglePath', ['C:\\x\\f'], { path: 'C:\\x\\f', permanent: false }],
  ['trashMultiplePaths', [['a', 'b']], { paths: ['a', 'b'] }],
  ['analyzeDumpFile', ['C:\\d.dmp'], { path: 'C:\\d.dmp' }],
  ['getReliabilityHistory', [], {}],
  ['getSecurityPosture', [], {}],
  ['listOutdatedApps', [], {}],
  ['upgradeWingetApp', ['Git.Git'], { appId: 'Git.Git' }],
  ['checkOllamaStatus', [], {}],
  ['launchOllamaPull', ['qwen2.5:3b'], { model: 'qwen2.5:3b' }],
  ['runLocalAiDiagnosis', ['m', 7], { model: 'm', days: 7 }],
  ['runRepairAction', ['sfc_scan'], { actionId: 'sfc_scan' }],
  ['parseSfcCbsLog', [], {}],
  ['getRepairHistory', [], {}],
  ['exportRepairReport', ['md'], { format: 'md' }],
  ['startMemoryTest', [config], { config }],
  ['stopMemoryTest', [], {}],
  ['getMemoryTestStatus', [], {}],
  ['getLiveSensorSnapshot', [], {}],
  ['startBlackboxRecording', [], {}],
  ['stopBlackboxRecording', [], {}],
  ['getBlackboxStatus', [], {}],
  ['listBlackboxSessions', [], {}],
  ['getBlackboxSessionDetail', ['bb_1'], { sessionId: 'bb_1' }],
  ['clearBlackboxSessions', [], {}],
  ['getAppSettings', [], {}],
  ['saveAppSettings', [settings], { settings }],
  ['runScheduledTasksNow', [], {}],
  ['checkForUpdates', ['http://127.0.0.1:1/latest.json'], { serverUrl: 'http://127.0.0.1:1/latest.json' }],
  ['getUpdateStatus', [], {}],
  ['downloadAndInstallUpdate', ['u', 'abc', '1.4.0'], { downloadUrl: 'u', expectedSha256: 'abc', version: '1.4.0' }],
  ['hideToTray', [], {}],
  ['quitApp', [], {}],
  ['exportDiagnosticReport', [request], { request }],
];

