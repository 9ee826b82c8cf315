// The built-in samples the client answers with in a plain web browser, where
// no backend exists. Keys are written in the backend's own order.
import { APP_VERSION, DEFAULT_OLLAMA_ENDPOINT, DEFAULT_UPDATE_SERVER_URL } from './constants';
import type {
  ActionResult,
  AppSettings,
  BlackboxSessionDetail,
  BlackboxStatus,
  CleanerSnapshot,
  DumpAnalysis,
  JobProgress,
  LiveSensorSample,
  LiveTelemetry,
  LogAnalysis,
  MemTestStatus,
  OllamaStatus,
  ReportResult,
  SfcCbsSummary,
  SystemOverview,
  UpdateCheckResult,
  UpdateStatus,
} from './types';

const GiB = 1024 ** 3;
export const PREVIEW_USER_PROFILE = 'C:\\Users\\preview';
export const PREVIEW_DATA_DIR = `${PREVIEW_USER_PROFILE}\\AppData\\Local\\ZOV_AVODUZ`;

export function previewOverview(): SystemOverview {
  const totalBytes = Math.round(465.12 * GiB);
  const availableBytes = Math.round(141.1 * GiB);
  return {
    hostName: 'PREVIEW-PC',
    osName: 'Windows 11 Pro',
    osVersion: 'Windows 11 (브라우저 미리보기 모드)',
    cpuBrand: 'Sample x64 Processor',
    cpuCores: 16,
    uptimeSeconds: 18420,
    totalMemoryBytes: 32 * GiB,
    usedMemoryBytes: 14 * GiB,
    availableMemoryBytes: 18 * GiB,
    drives: [
      {
        name: 'OS',
        mountPoint: 'C:\\',
        fileSystem: 'NTFS',
        totalBytes,
        availableBytes,
        usedBytes: totalBytes - availableBytes,
      },
    ],
    userProfile: PREVIEW_USER_PROFILE,
  };
}

export function previewLogAnalysis(days: number): LogAnalysis {
  return {
    days,
    bsodCount: 0,
    appHangCount: 2,
    appCrashCount: 1,
    precursorCount: 1,
    suddenReboot: {
      kp41Count: 0,
      silentPowerCutCount: 0,
      hiddenBsodCount: 0,
      autoRebootEnabled: true,
      fastStartupEnabled: true,
      dumpCreationFailures: 0,
      badBlockEvents: 0,
      gpuTdrEvents: 0,
      verdictLevel: 'clean',
      verdictTitle: '비정상 돌연사 재부팅 없음 (미리보기)',
      verdictSummary: 'ZOV_AVODUZ 데스크톱 앱 실행 시 실제 Kernel-Power 41 XML 데이터를 정밀 판별합니다.',
      incidents: [],
    },
    appRankings: [
      {
        appName: 'SampleApp.exe',
        hangCount: 2,
        crashCount: 1,
        totalCount: 3,
        topModule: 'ntdll.dll',
        latestTimestamp: '2026-12-11 10:15:22',
      },
    ],
    minidumps: [],
    recommendations: [
      {
        id: 'preview-rec',
        severity: 'warning',
        category: 'app_hang',
        title: '반복 장애 프로세스 #1: SampleApp.exe (먹통 2 · 충돌 1)',
        causeSummary: 'Windows 핵심 런타임(ntdll.dll) 또는 플러그인 충돌로 예기치 않게 종료되었습니다.',
        evidence: '최근 발생: 2026-12-11 10:15:22 / 주요 모듈: ntdll.dll',
        steps: [
          '문제 앱을 최신 버전으로 업데이트하고 서드파티 애드인/플러그인을 잠시 해제한 상태로 테스트하세요.',
          '관리자 권한 터미널에서 sfc /scannow로 시스템 파일 무결성을 확인하세요.',
        ],
        commands: ['sfc /scannow'],
        suggestedTab: null,
        repairActionId: 'sfc_scan',
      },
    ],
    timeline: [
      {
        id: 'preview-1',
        channel: 'Application',
        eventId: 1002,
        provider: 'Application Hang',
        timestamp: '2026-12-11 10:15:22',
        timestampMs: Date.now() - 3_600_000,
        level: 2,
        category: 'app_hang',
        severity: 'warning',
        summary: '앱 응답 없음(먹통): SampleApp.exe (미리보기 예시)',
        appName: 'SampleApp.exe',
        faultingModule: null,
        exceptionCode: null,
        rawDetails:
          '브라우저 미리보기용 샘플 데이터입니다. ZOV_AVODUZ 데스크톱 앱 실행 시 실제 Windows 이벤트 로그를 조회합니다.',
      },
    ],
    warnings: ['현재 브라우저 미리보기 모드입니다. 실제 PC 진단은 ZOV_AVODUZ 데스크톱 앱에서 동작합니다.'],
  };
}

export function emptyJobProgress(kind: string): JobProgress {
  return {
    kind,
    running: false,
    cancelled: false,
    title: '',
    currentPath: '',
    completed: 0,
    total: 0,
    filesProcessed: 0,
    bytesProcessed: 0,
    elapsedSeconds: 0,
    error: null,
  };
}

export function previewCleanerSnapshot(): CleanerSnapshot {
  return {
    scanJob: emptyJobProgress('scan_rules'),
    exploreJob: emptyJobProgress('explore_dir'),
    cleanJob: emptyJobProgress('clean'),
    largeFilesJob: emptyJobProgress('large_files'),
    duplicatesJob: emptyJobProgress('duplicates'),
    rules: [],
    explorePath: '',
    dirEntries: [],
    largeFiles: [],
    duplicateGroups: [],
    cleanResult: null,
  };
}

export function previewTelemetry(): LiveTelemetry {
  return {
    timestampMs: Date.now(),
    cpuUsagePercent: 18.4,
    memoryUsedBytes: 14 * GiB,
    memoryTotalBytes: 32 * GiB,
    memoryPercent: 43.8,
  };
}

function memTestStatus(state: MemTestStatus['state'], message: string): MemTestStatus {
  return {
    state,
    allocatedMb: 0,
    threads: 0,
    currentPass: 0,
    totalPasses: 0,
    currentPattern: '-',
    progressPercent: 0,
    elapsedSeconds: 0,
    throughputMbS: 0,
    verifiedBytes: 0,
    errorCount: 0,
    errors: [],
    message,
  };
}

export function previewMemTestIdle(): MemTestStatus {
  return memTestStatus('idle', '테스트 대기 중');
}

export function previewMemTestRefused(): MemTestStatus {
  return memTestStatus('error', 'ZOV_AVODUZ 데스크톱 앱에서만 실행할 수 있습니다.');
}

export function previewSensorSample(): LiveSensorSample {
  return {
    timestamp: '2026-12-11 16:45:00',
    timestampMs: Date.now(),
    cpuUsagePct: 12,
    cpuFreqMhz: 3696,
    memUsedPct: 45,
    memUsedMb: 14745,
    thermalZoneC: 29.9,
    gpuName: 'Preview GPU',
    gpuTempC: 24,
    gpuPowerW: 11.2,
    gpuPowerLimitW: 130,
    gpuUtilPct: 0,
    gpuFanPct: 33,
    topProcess: 'chrome.exe (4% · 640 MB)',
  };
}

export function previewBlackboxStatus(): BlackboxStatus {
  return {
    recording: false,
    activeSessionId: null,
    activeFilePath: null,
    samplesWritten: 0,
    elapsedSeconds: 0,
    storageDir: `${PREVIEW_DATA_DIR}\\blackbox`,
    latestSample: null,
    unclosedCrashSession: null,
  };
}

export function previewBlackboxSessionDetail(sessionId: string): BlackboxSessionDetail {
  return {
    summary: {
      sessionId,
      filePath: '',
      startedAt: '-',
      lastSampleAt: '-',
      sampleCount: 0,
      cleanlyClosed: true,
      suspectedCrash: false,
      maxCpuPct: 0,
      maxThermalC: null,
      maxGpuTempC: null,
      maxGpuPowerW: null,
      verdict: '미리보기 모드',
    },
    tailSamples: [],
    diagnosisNotes: ['브라우저 미리보기 모드입니다.'],
  };
}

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

export function previewScheduledRun(): AppSettings {
  return {
    ...previewSettings(),
    scheduleEnabled: true,
    lastRunAt: '2026-12-15 09:00:00',
    lastRunSummary: '미리보기 모드 실행 예시',
    reportsDir: '',
  };
}

export function previewDumpAnalysis(path: string): DumpAnalysis {
  return {
    fileName: path,
    path,
    sizeBytes: 0,
    dumpKind: '미리보기',
    osInfo: '-',
    cpuInfo: '-',
    crashReason: '-',
    crashAddress: '-',
    threadCount: 0,
    modules: [],
    note: '미리보기 모드에서는 덤프를 읽을 수 없습니다.',
  };
}

export function previewActionResult(id: string, stderr: string): ActionResult {
  return {
    actionId: id,
    title: id,
    success: false,
    exitCode: -1,
    launchedElevated: false,
    stdout: '',
    stderr,
    durationMs: 0,
  };
}

export function previewOllamaStatus(endpoint?: string): OllamaStatus {
  return {
    reachable: false,
    endpoint: endpoint ?? DEFAULT_OLLAMA_ENDPOINT,
    models: [],
    error: '미리보기 모드',
  };
}

export function previewSfcSummary(): SfcCbsSummary {
  return {
    found: false,
    logPath: 'C:\\Windows\\Logs\\CBS\\CBS.log',
    sessionStart: '-',
    sessionEnd: '-',
    status: 'not_found',
    summary: '미리보기 모드에서는 CBS.log를 읽을 수 없습니다.',
    repairedFiles: [],
    unrepairableFiles: [],
    verifiedBatches: 0,
    keySrLines: [],
  };
}

export function previewRepairReport(format: string): ReportResult {
  return {
    savedPath: '미리보기 모드에서는 저장되지 않습니다.',
    format,
    previewMarkdown: '# 복구 리포트 미리보기',
  };
}

export function previewDiagnosticReport(format: string): ReportResult {
  return {
    savedPath: '미리보기 모드에서는 파일이 저장되지 않습니다.',
    format,
    previewMarkdown: '# ZOV_AVODUZ 미리보기 리포트\n\nZOV_AVODUZ 데스크톱 앱에서 실제 데이터를 저장할 수 있습니다.',
  };
}

export function previewUpdateCheck(serverUrl?: string): UpdateCheckResult {
  return {
    currentVersion: APP_VERSION,
    latestVersion: APP_VERSION,
    updateAvailable: false,
    releaseDate: '2026-12-15',
    notes: '미리보기 모드입니다.',
    downloadUrl: '',
    sha256: '',
    sizeBytes: 0,
    checkedUrl: serverUrl || DEFAULT_UPDATE_SERVER_URL,
  };
}

export function previewUpdateStatus(): UpdateStatus {
  return {
    state: 'idle',
    version: APP_VERSION,
    downloadedBytes: 0,
    totalBytes: 0,
    progressPercent: 0,
    message: '대기 중',
  };
}
