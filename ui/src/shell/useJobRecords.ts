// The polled records of the background jobs: the disk jobs' snapshot and the
// RAM test's status, their polling while a job runs, and the finish toasts
// (with what a finish asks to be loaded again).
import { useCallback, useRef, useState } from 'react';
import { backendApi } from '../lib/backend';
import type { CleanerSnapshot, MemTestStatus } from '../lib/types';
import { usePolling } from '../widgets/usePolling';
import { anyDiskJobRunning, memTestFinish, noWatchFlags, snapshotFinishes, type ToastType } from './jobs';

export const SNAPSHOT_PERIOD_MS = 300;
export const MEMTEST_PERIOD_MS = 400;

export function useJobRecords(notify: (type: ToastType, text: string) => void, loadOverview: () => Promise<void>) {
  const [cleanerSnapshot, setCleanerSnapshot] = useState<CleanerSnapshot | null>(null);
  const [memTestStatus, setMemTestStatus] = useState<MemTestStatus | null>(null);

  // Watch flags: which job was running at the last poll (not drawn state).
  const watch = useRef(noWatchFlags());
  // Set when a real clean ended while a rule scan ran: that scan is followed by another.
  const rescanAfterScan = useRef(false);

  const refreshCleanerSnapshot = useCallback(async (pending?: Promise<CleanerSnapshot>) => {
    let snapshot: CleanerSnapshot;
    try {
      snapshot = await (pending ?? backendApi.getCleanerSnapshot());
    } catch {
      return;
    }
    setCleanerSnapshot(snapshot);
    // The rule list after a real clean: the clean leaves the list as it was
    // measured before, so a new scan measures what is left (failures ignored,
    // like the full check-up's scan start).
    const rescanRules = async () => {
      try {
        await backendApi.startCleanerScan();
      } catch {
        return;
      }
      await refreshCleanerSnapshot();
    };
    const scanWasWatched = watch.current.scan;
    const outcome = snapshotFinishes(snapshot, watch.current);
    watch.current = outcome.flags;
    for (const t of outcome.toasts) notify(t.type, t.text);
    if (outcome.reloadOverview) void loadOverview();
    // A scan that was already running when the clean ended may have measured
    // some folders before the clean emptied them: measure once more after it,
    // unless the user stopped it.
    const scanEnded = scanWasWatched && !snapshot.scanJob.running;
    if (scanEnded && rescanAfterScan.current) {
      rescanAfterScan.current = false;
      if (!snapshot.scanJob.cancelled) void rescanRules();
    }
    if (outcome.rescanRules) {
      if (snapshot.scanJob.running) rescanAfterScan.current = true;
      else void rescanRules();
    }
  }, [notify, loadOverview]);

  const acceptMemTestStatus = useCallback(
    (status: MemTestStatus) => {
      setMemTestStatus(status);
      const finish = memTestFinish(status, watch.current.mem);
      if (finish) notify(finish.type, finish.text);
      watch.current = { ...watch.current, mem: status.state === 'running' };
    },
    [notify],
  );

  const refreshMemTestStatus = useCallback(async (pending?: Promise<MemTestStatus>) => {
    try {
      acceptMemTestStatus(await (pending ?? backendApi.getMemoryTestStatus()));
    } catch {
      /* ignored */
    }
  }, [acceptMemTestStatus]);

  /** A status the RAM test panel got from its start or stop call. */
  const onMemTestStatusChange = useCallback((status: MemTestStatus) => {
    setMemTestStatus(status);
    if (status.state === 'running') watch.current = { ...watch.current, mem: true };
  }, []);

  usePolling(anyDiskJobRunning(cleanerSnapshot), SNAPSHOT_PERIOD_MS, () => refreshCleanerSnapshot());
  usePolling(memTestStatus?.state === 'running', MEMTEST_PERIOD_MS, () => refreshMemTestStatus());

  return { cleanerSnapshot, memTestStatus, refreshCleanerSnapshot, refreshMemTestStatus, onMemTestStatusChange };
}

export type JobRecords = ReturnType<typeof useJobRecords>;
