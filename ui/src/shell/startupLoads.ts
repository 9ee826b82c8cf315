// The start-up loads, all begun at once before the first render, so that the
// overview's answer (a quick one) can be in the very first frame. The shell
// takes the pending answers over when it mounts and applies them as its own
// loaders would.
import { backendApi } from '../lib/backend';
import { isDesktopHost } from '../lib/host';
import type {
  AppSettings,
  BlackboxStatus,
  CleanerSnapshot,
  LiveTelemetry,
  LogAnalysis,
  MemTestStatus,
  PhysicalDisk,
  ReliabilityPoint,
  SecurityPosture,
  SystemOverview,
} from '../lib/types';

/** The days of the log analysis that start-up asks for. */
export const STARTUP_LOG_DAYS = 7;

export interface StartupLoads {
  overview: Promise<SystemOverview>;
  logs: Promise<LogAnalysis>;
  disks: Promise<PhysicalDisk[]>;
  reliability: Promise<ReliabilityPoint[]>;
  security: Promise<SecurityPosture>;
  snapshot: Promise<CleanerSnapshot>;
  memTest: Promise<MemTestStatus>;
  telemetry: Promise<LiveTelemetry>;
  /** Desktop host only. */
  blackbox: Promise<BlackboxStatus> | null;
  /** Desktop host only. */
  settings: Promise<AppSettings> | null;
  /** The overview once it has been answered (null before, or after a failure). */
  readonly overviewAnswer: SystemOverview | null;
}

// Whoever takes a load over handles its failure; until then a failure must
// not count as unhandled.
function quiet<T>(promise: Promise<T>): Promise<T> {
  promise.catch(() => undefined);
  return promise;
}

/** Starts the seven shared loads and, in the desktop host, the recorder status and the settings. */
export function beginStartupLoads(): StartupLoads {
  const overview = quiet(backendApi.getSystemOverview());
  const loads: StartupLoads = {
    overview,
    logs: quiet(backendApi.analyzeWindowsLogs(STARTUP_LOG_DAYS)),
    disks: quiet(backendApi.getPhysicalDisksHealth()),
    reliability: quiet(backendApi.getReliabilityHistory()),
    security: quiet(backendApi.getSecurityPosture()),
    snapshot: quiet(backendApi.getCleanerSnapshot()),
    memTest: quiet(backendApi.getMemoryTestStatus()),
    telemetry: quiet(backendApi.getLiveTelemetry()),
    blackbox: isDesktopHost() ? quiet(backendApi.getBlackboxStatus()) : null,
    settings: isDesktopHost() ? quiet(backendApi.getAppSettings()) : null,
    overviewAnswer: null,
  };
  overview.then(
    (answer) => {
      (loads as { overviewAnswer: SystemOverview | null }).overviewAnswer = answer;
    },
    () => undefined,
  );
  return loads;
}

/**
 * Resolves when the overview has been answered (or has failed), or after
 * `waitMs` at the latest: the moment to draw the first frame.
 */
export function firstFrameReady(loads: StartupLoads, waitMs: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, waitMs);
    loads.overview.then(
      () => {
        clearTimeout(timer);
        resolve();
      },
      () => {
        clearTimeout(timer);
        resolve();
      },
    );
  });
}
