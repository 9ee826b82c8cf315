// What the pages show of the PC itself: the overview, the log analysis, the
// disks, reliability and security, and the live telemetry; each with its
// loader, which asks the backend itself or applies an answer already asked
// for (the start-up loads).
import { useCallback, useState } from 'react';
import { backendApi } from '../lib/backend';
import { failureText } from '../lib/host';
import type { LiveTelemetry, LogAnalysis, PhysicalDisk, ReliabilityPoint, SecurityPosture, SystemOverview } from '../lib/types';
import { usePolling } from '../widgets/usePolling';
import type { ToastType } from './jobs';

export const TELEMETRY_PERIOD_MS = 1500;
export const LIVE_HISTORY_LENGTH = 60;

export function useSystemData(notify: (type: ToastType, text: string) => void, firstOverview: SystemOverview | null) {
  const [systemOverview, setSystemOverview] = useState<SystemOverview | null>(firstOverview);
  const [logAnalysis, setLogAnalysis] = useState<LogAnalysis | null>(null);
  const [logDays, setLogDays] = useState(7);
  const [logsLoading, setLogsLoading] = useState(false);
  const [disksHealth, setDisksHealth] = useState<PhysicalDisk[]>([]);
  const [reliabilityPoints, setReliabilityPoints] = useState<ReliabilityPoint[]>([]);
  const [securityPosture, setSecurityPosture] = useState<SecurityPosture | null>(null);
  const [liveHistory, setLiveHistory] = useState<LiveTelemetry[]>([]);

  const loadOverview = useCallback(async (pending?: Promise<SystemOverview>) => {
    try {
      setSystemOverview(await (pending ?? backendApi.getSystemOverview()));
    } catch (e) {
      notify('error', `시스템 정보 조회 실패: ${failureText(e)}`);
    }
  }, [notify]);

  const loadLogAnalysis = useCallback(
    async (days: number, pending?: Promise<LogAnalysis>) => {
      setLogsLoading(true);
      try {
        setLogAnalysis(await (pending ?? backendApi.analyzeWindowsLogs(days)));
      } catch (e) {
        notify('error', `로그 분석 실패: ${failureText(e)}`);
      } finally {
        setLogsLoading(false);
      }
    },
    [notify],
  );

  // Both silent loads resolve with their failure's text (null when they took a
  // fresh answer), for the pages' refresh buttons to tell.
  const loadDisksHealth = useCallback(async (pending?: Promise<PhysicalDisk[]>): Promise<string | null> => {
    try {
      setDisksHealth(await (pending ?? backendApi.getPhysicalDisksHealth()));
      return null;
    } catch (e) {
      // the old list stays
      return failureText(e);
    }
  }, []);

  const loadReliabilityAndSecurity = useCallback(
    async (pending?: [Promise<ReliabilityPoint[]>, Promise<SecurityPosture>]): Promise<string | null> => {
      try {
        const [points, posture] = await Promise.all(
          pending ?? [backendApi.getReliabilityHistory(), backendApi.getSecurityPosture()],
        );
        setReliabilityPoints(points);
        setSecurityPosture(posture);
        return null;
      } catch (e) {
        // both keep their old values
        return failureText(e);
      }
    },
    [],
  );

  const pollLiveTelemetry = useCallback(async (pending?: Promise<LiveTelemetry>) => {
    try {
      const sample = await (pending ?? backendApi.getLiveTelemetry());
      setLiveHistory((list) => [...list.slice(-(LIVE_HISTORY_LENGTH - 1)), sample]);
    } catch {
      /* ignored */
    }
  }, []);

  const changeLogDays = useCallback(
    (days: number) => {
      setLogDays(days);
      void loadLogAnalysis(days);
    },
    [loadLogAnalysis],
  );

  usePolling(true, TELEMETRY_PERIOD_MS, () => pollLiveTelemetry());

  return {
    systemOverview,
    logAnalysis,
    logDays,
    logsLoading,
    disksHealth,
    reliabilityPoints,
    securityPosture,
    liveHistory,
    loadOverview,
    loadLogAnalysis,
    loadDisksHealth,
    loadReliabilityAndSecurity,
    pollLiveTelemetry,
    changeLogDays,
  };
}

export type SystemData = ReturnType<typeof useSystemData>;
