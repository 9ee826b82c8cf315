// The preview samples carry the backend's keys in the backend's order: the
// records the backend already answers are compared with answers saved from
// it (e2e/fixtures), the others with their field tables.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { backendApi } from './backend';
import * as preview from './preview';

const fixture = (name: string) => JSON.parse(readFileSync(join(__dirname, '../../e2e/fixtures', name), 'utf8'));
const keys = (o: object) => Object.keys(o);

describe('preview samples against saved backend answers', () => {
  it.each([
    ['system_overview.json', preview.previewOverview()],
    ['app_settings.json', preview.previewSettings()],
    ['update_status.json', preview.previewUpdateStatus()],
    ['telemetry_1.json', preview.previewTelemetry()],
  ])('%s', (name, sample) => {
    expect(keys(sample)).toEqual(keys(fixture(name)));
  });

  it('drive and posture records', async () => {
    expect(keys(preview.previewOverview().drives[0])).toEqual(keys(fixture('system_overview.json').drives[0]));
    // No window object here: the client answers with its preview sample.
    expect(keys(await backendApi.getSecurityPosture())).toEqual(keys(fixture('security_posture.json')));
  });
});

const JOB = ['kind', 'running', 'cancelled', 'title', 'currentPath', 'completed', 'total', 'filesProcessed', 'bytesProcessed', 'elapsedSeconds', 'error'];
const SENSOR = ['timestamp', 'timestampMs', 'cpuUsagePct', 'cpuFreqMhz', 'memUsedPct', 'memUsedMb', 'thermalZoneC', 'gpuName', 'gpuTempC', 'gpuPowerW', 'gpuPowerLimitW', 'gpuUtilPct', 'gpuFanPct', 'topProcess'];
const MEMTEST = ['state', 'allocatedMb', 'threads', 'currentPass', 'totalPasses', 'currentPattern', 'progressPercent', 'elapsedSeconds', 'throughputMbS', 'verifiedBytes', 'errorCount', 'errors', 'message'];
const ACTION = ['actionId', 'title', 'success', 'exitCode', 'launchedElevated', 'stdout', 'stderr', 'durationMs'];

describe('preview samples against the field tables', () => {
  const logs = preview.previewLogAnalysis(7);
  const snapshot = preview.previewCleanerSnapshot();
  it.each([
    ['LogAnalysis', logs, ['days', 'bsodCount', 'appHangCount', 'appCrashCount', 'precursorCount', 'suddenReboot', 'appRankings', 'minidumps', 'recommendations', 'timeline', 'warnings']],
    ['SuddenRebootStats', logs.suddenReboot, ['kp41Count', 'silentPowerCutCount', 'hiddenBsodCount', 'autoRebootEnabled', 'fastStartupEnabled', 'dumpCreationFailures', 'badBlockEvents', 'gpuTdrEvents', 'verdictLevel', 'verdictTitle', 'verdictSummary', 'incidents']],
    ['AppRanking', logs.appRankings[0], ['appName', 'hangCount', 'crashCount', 'totalCount', 'topModule', 'latestTimestamp']],
    ['Recommendation', logs.recommendations[0], ['id', 'severity', 'category', 'title', 'causeSummary', 'evidence', 'steps', 'commands', 'suggestedTab', 'repairActionId']],
    ['TimelineEvent', logs.timeline[0], ['id', 'channel', 'eventId', 'provider', 'timestamp', 'timestampMs', 'level', 'category', 'severity', 'summary', 'appName', 'faultingModule', 'exceptionCode', 'rawDetails']],
    ['CleanerSnapshot', snapshot, ['scanJob', 'exploreJob', 'cleanJob', 'largeFilesJob', 'duplicatesJob', 'rules', 'explorePath', 'dirEntries', 'largeFiles', 'duplicateGroups', 'cleanResult']],
    ['JobProgress', snapshot.duplicatesJob, JOB],
    ['MemTestStatus idle', preview.previewMemTestIdle(), MEMTEST],
    ['MemTestStatus refused', preview.previewMemTestRefused(), MEMTEST],
    ['LiveSensorSample', preview.previewSensorSample(), SENSOR],
    ['BlackboxStatus', preview.previewBlackboxStatus(), ['recording', 'activeSessionId', 'activeFilePath', 'samplesWritten', 'elapsedSeconds', 'storageDir', 'latestSample', 'unclosedCrashSession']],
    ['BlackboxSessionDetail', preview.previewBlackboxSessionDetail('x'), ['summary', 'tailSamples', 'diagnosisNotes']],
    ['BlackboxSessionSummary', preview.previewBlackboxSessionDetail('x').summary, ['sessionId', 'filePath', 'startedAt', 'lastSampleAt', 'sampleCount', 'cleanlyClosed', 'suspectedCrash', 'maxCpuPct', 'maxThermalC', 'maxGpuTempC', 'maxGpuPowerW', 'verdict']],
    ['DumpAnalysis', preview.previewDumpAnalysis('p'), ['fileName', 'path', 'sizeBytes', 'dumpKind', 'osInfo', 'cpuInfo', 'crashReason', 'crashAddress', 'threadCount', 'modules', 'note']],
    ['ActionResult', preview.previewActionResult('a', 'e'), ACTION],
    ['OllamaStatus', preview.previewOllamaStatus(), ['reachable', 'endpoint', 'models', 'error']],
    ['SfcCbsSummary', preview.previewSfcSummary(), ['found', 'logPath', 'sessionStart', 'sessionEnd', 'status', 'summary', 'repairedFiles', 'unrepairableFiles', 'verifiedBatches', 'keySrLines']],
    ['ReportResult', preview.previewDiagnosticReport('html'), ['savedPath', 'format', 'previewMarkdown']],
    ['UpdateCheckResult', preview.previewUpdateCheck(), ['currentVersion', 'latestVersion', 'updateAvailable', 'releaseDate', 'notes', 'downloadUrl', 'sha256', 'sizeBytes', 'checkedUrl']],
    ['AppSettings after a run', preview.previewScheduledRun(), keys(preview.previewSettings())],
  ])('%s', (_name, sample, expected) => {
    expect(keys(sample)).toEqual(expected);
  });

  it('fills the five idle jobs with their kinds', () => {
    expect([snapshot.scanJob, snapshot.exploreJob, snapshot.cleanJob, snapshot.largeFilesJob, snapshot.duplicatesJob].map((j) => j.kind)).toEqual([
      'scan_rules', 'explore_dir', 'clean', 'large_files', 'duplicates',
    ]);
  });

  it('holds the documented preview figures', () => {
    const o = preview.previewOverview();
    expect(o.drives[0].totalBytes - o.drives[0].availableBytes).toBe(o.drives[0].usedBytes);
    expect(o.totalMemoryBytes - o.availableMemoryBytes).toBe(o.usedMemoryBytes);
    expect(preview.previewBlackboxStatus().storageDir.endsWith('\\ZOV_AVODUZ\\blackbox')).toBe(true);
    expect(preview.previewSettings().reportsDir.endsWith('\\ZOV_AVODUZ\\scheduled_reports')).toBe(true);
  });
});
