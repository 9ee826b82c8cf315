// The records the backend answers, under the keys and in the key order the
// backend writes them. The client passes them through unchanged.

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

// ---- system monitoring ----

export interface DriveInfo {
  name: string;
  mountPoint: string;
  fileSystem: string;
  totalBytes: number;
  availableBytes: number;
  usedBytes: number;
}

export interface SystemOverview {
  hostName: string;
  osName: string;
  osVersion: string;
  cpuBrand: string;
  cpuCores: number;
  uptimeSeconds: number;
  totalMemoryBytes: number;
  usedMemoryBytes: number;
  availableMemoryBytes: number;
  drives: DriveInfo[];
  userProfile: string;
}

export interface LiveTelemetry {
  timestampMs: number;
  cpuUsagePercent: number;
  memoryUsedBytes: number;
  memoryTotalBytes: number;
  memoryPercent: number;
}

export interface LiveSensorSample {
  timestamp: string;
  timestampMs: number;
  cpuUsagePct: number;
  cpuFreqMhz: number;
  memUsedPct: number;
  memUsedMb: number;
  thermalZoneC: number | null;
  gpuName: string | null;
  gpuTempC: number | null;
  gpuPowerW: number | null;
  gpuPowerLimitW: number | null;
  gpuUtilPct: number | null;
  gpuFanPct: number | null;
  topProcess: string;
}

export interface ProcessInfo {
  pid: number;
  name: string;
  cpuUsage: number;
  memoryBytes: number;
  status: string;
  isProtected: boolean;
}

export interface StartupApp {
  name: string;
  command: string;
  scope: string;
  impactHint: string;
}

export interface SecurityPosture {
  defenderEnabled: boolean | null;
  realTimeProtection: boolean | null;
  firewallDomain: boolean | null;
  firewallPrivate: boolean | null;
  firewallPublic: boolean | null;
  tpmPresent: boolean | null;
  tpmReady: boolean | null;
}

export interface PhysicalDisk {
  friendlyName: string;
  mediaType: string;
  busType: string;
  healthStatus: string;
  sizeBytes: number;
  temperatureC: number | null;
  wearPercent: number | null;
  readErrors: number | null;
  writeErrors: number | null;
  powerOnHours: number | null;
}

export interface BlackboxSessionSummary {
  sessionId: string;
  filePath: string;
  startedAt: string;
  lastSampleAt: string;
  sampleCount: number;
  cleanlyClosed: boolean;
  suspectedCrash: boolean;
  maxCpuPct: number;
  maxThermalC: number | null;
  maxGpuTempC: number | null;
  maxGpuPowerW: number | null;
  verdict: string;
}

export interface BlackboxStatus {
  recording: boolean;
  activeSessionId: string | null;
  activeFilePath: string | null;
  samplesWritten: number;
  elapsedSeconds: number;
  storageDir: string;
  latestSample: LiveSensorSample | null;
  unclosedCrashSession: BlackboxSessionSummary | null;
}

export interface BlackboxSessionDetail {
  summary: BlackboxSessionSummary;
  tailSamples: LiveSensorSample[];
  diagnosisNotes: string[];
}

export type MemTestPattern =
  | 'solid'
  | 'checkerboard'
  | 'walking_bit'
  | 'moving_inversions'
  | 'block_move'
  | 'random_stride';

export interface MemTestConfig {
  allocMb: number;
  threads: number;
  passes: number;
  patterns: MemTestPattern[];
}

export interface MemTestError {
  pass: number;
  pattern: string;
  threadId: number;
  offsetBytes: number;
  expected: string;
  actual: string;
  xorBits: string;
}

export interface MemTestStatus {
  state: 'idle' | 'running' | 'completed' | 'cancelled' | 'error';
  allocatedMb: number;
  threads: number;
  currentPass: number;
  totalPasses: number;
  currentPattern: string;
  progressPercent: number;
  elapsedSeconds: number;
  throughputMbS: number;
  verifiedBytes: number;
  errorCount: number;
  errors: MemTestError[];
  message: string;
}

// ---- failure analysis ----

export type Severity = 'critical' | 'warning' | 'info';

export interface Incident {
  timestamp: string;
  timestampMs: number;
  bugcheckCode: number;
  bugcheckHex: string;
  bugcheckParams: string[];
  sleepInProgress: number;
  powerButtonTimestamp: number;
  longPowerButton: boolean;
  classification: string;
  classificationLabel: string;
  lastActiveEvent: string | null;
}

export interface SuddenRebootStats {
  kp41Count: number;
  silentPowerCutCount: number;
  hiddenBsodCount: number;
  autoRebootEnabled: boolean | null;
  fastStartupEnabled: boolean | null;
  dumpCreationFailures: number;
  badBlockEvents: number;
  gpuTdrEvents: number;
  verdictLevel: 'critical' | 'warning' | 'clean';
  verdictTitle: string;
  verdictSummary: string;
  incidents: Incident[];
}

export interface AppRanking {
  appName: string;
  hangCount: number;
  crashCount: number;
  totalCount: number;
  topModule: string | null;
  latestTimestamp: string;
}

export interface MinidumpFile {
  fileName: string;
  path: string;
  modified: string;
  sizeBytes: number;
}

export interface Recommendation {
  id: string;
  severity: Severity;
  category: string;
  title: string;
  causeSummary: string;
  evidence: string;
  steps: string[];
  commands: string[];
  suggestedTab: string | null;
  repairActionId: string | null;
}

export interface TimelineEvent {
  id: string;
  channel: 'System' | 'Application';
  eventId: number;
  provider: string;
  timestamp: string;
  timestampMs: number;
  level: number;
  category: string;
  severity: Severity;
  summary: string;
  appName: string | null;
  faultingModule: string | null;
  exceptionCode: string | null;
  rawDetails: string;
}

export interface LogAnalysis {
  days: number;
  bsodCount: number;
  appHangCount: number;
  appCrashCount: number;
  precursorCount: number;
  suddenReboot: SuddenRebootStats;
  appRankings: AppRanking[];
  minidumps: MinidumpFile[];
  recommendations: Recommendation[];
  timeline: TimelineEvent[];
  warnings: string[];
}

export interface ReliabilityPoint {
  timestamp: string;
  index: number;
}

export interface DumpAnalysis {
  fileName: string;
  path: string;
  sizeBytes: number;
  dumpKind: string;
  osInfo: string;
  cpuInfo: string;
  crashReason: string;
  crashAddress: string;
  threadCount: number;
  modules: string[];
  note: string | null;
}

export interface OllamaStatus {
  reachable: boolean;
  endpoint: string;
  models: string[];
  error: string | null;
}

export interface AiDiagnosis {
  model: string;
  analysis: string;
  durationMs: number;
}

// ---- cleanup and disk tools ----

export type JobKind = 'scan_rules' | 'explore_dir' | 'clean' | 'large_files' | 'duplicates';

export interface JobProgress {
  kind: JobKind | string;
  running: boolean;
  cancelled: boolean;
  title: string;
  currentPath: string;
  completed: number;
  total: number;
  filesProcessed: number;
  bytesProcessed: number;
  elapsedSeconds: number;
  error: string | null;
}

export interface CleanRule {
  id: string;
  name: string;
  category: string;
  tier: number;
  reasonBadge: string;
  rawPath: string;
  resolvedPath: string;
  action: string;
  safety: string;
  description: string;
  exists: boolean;
  reclaimableBytes: number;
  targetItemCount: number;
  keptNote: string | null;
}

export interface CleanOutcome {
  id: string;
  name: string;
  deletedItems: number;
  freedBytes: number;
  skippedLocked: number;
  errors: string[];
}

export interface CleanResult {
  dryRun: boolean;
  totalFreedBytes: number;
  totalDeletedItems: number;
  totalSkippedLocked: number;
  outcomes: CleanOutcome[];
}

export interface DirEntry {
  name: string;
  path: string;
  isDir: boolean;
  sizeBytes: number;
  /** The path as a delete request must name it (differs from path only for names that are not text). */
  exactPath: string;
}

export interface LargeFile {
  name: string;
  path: string;
  ext: string;
  sizeBytes: number;
  daysSinceModified: number;
  modified: string;
  categoryLabel: string;
  exactPath: string;
}

export interface DuplicateFile {
  path: string;
  name: string;
  modified: string;
  exactPath: string;
}

export interface DuplicateGroup {
  hashShort: string;
  sizeBytes: number;
  wastedBytes: number;
  files: DuplicateFile[];
}

export interface CleanerSnapshot {
  scanJob: JobProgress;
  exploreJob: JobProgress;
  cleanJob: JobProgress;
  largeFilesJob: JobProgress;
  duplicatesJob: JobProgress;
  rules: CleanRule[];
  explorePath: string;
  dirEntries: DirEntry[];
  largeFiles: LargeFile[];
  duplicateGroups: DuplicateGroup[];
  cleanResult: CleanResult | null;
}

/** The answer of trash_multiple_paths: moved count, bytes moved, messages. */
export type TrashBatchResult = [number, number, string[]];

// ---- repair, updates and automation ----

export interface ActionResult {
  actionId: string;
  title: string;
  success: boolean;
  exitCode: number;
  launchedElevated: boolean;
  stdout: string;
  stderr: string;
  durationMs: number;
}

export interface RepairHistoryEntry {
  id: string;
  actionId: string;
  title: string;
  timestamp: string;
  elevated: boolean;
  status: 'launched' | 'completed' | 'failed';
  logFile: string | null;
  outputPreview: string;
}

export interface SfcCbsSummary {
  found: boolean;
  logPath: string;
  sessionStart: string;
  sessionEnd: string;
  status: 'not_found' | 'clean' | 'repaired' | 'unrepairable';
  summary: string;
  repairedFiles: string[];
  unrepairableFiles: string[];
  verifiedBatches: number;
  keySrLines: string[];
}

export interface ReportRequest {
  format: string;
  outputPath?: string | null;
  includeOverview: boolean;
  includeLogs: boolean;
  includeCleaner: boolean;
  includeMemtest: boolean;
  includeRepairs: boolean;
  logDays: number;
}

export interface ReportResult {
  savedPath: string;
  format: string;
  previewMarkdown: string;
}

export interface WingetApp {
  name: string;
  id: string;
  currentVersion: string;
  availableVersion: string;
  source: string;
}

export interface UpdateCheckResult {
  currentVersion: string;
  latestVersion: string;
  updateAvailable: boolean;
  releaseDate: string;
  notes: string;
  downloadUrl: string;
  sha256: string;
  sizeBytes: number;
  checkedUrl: string;
}

export interface UpdateStatus {
  state: 'idle' | 'downloading' | 'verifying' | 'launching' | 'error';
  version: string;
  downloadedBytes: number;
  totalBytes: number;
  progressPercent: number;
  message: string;
}
