// How the RAM test's status card reads a status: its mark and its headline.
// A test that was stopped or failed says so; only a run that is going or
// went through shows the step it is on.
import type { MemTestStatus } from '../../lib/types';

/** ok: no error so far; errors: memory errors found; stopped: stopped by the user; failed: the test could not run on. */
export type MemTestMark = 'ok' | 'errors' | 'stopped' | 'failed';

export interface MemTestHeadline {
  mark: MemTestMark;
  text: string;
}

export function memTestHeadline(status: MemTestStatus): MemTestHeadline {
  const progress = `진행률 ${Number(status.progressPercent).toFixed(1)}% · Pass ${status.currentPass}/${status.totalPasses}`;
  const errors = (status.errorCount ?? 0) > 0;
  switch (status.state) {
    case 'cancelled':
      // The step it was on when stopped ("초기화 중" when stopped before the first) was not finished.
      return { mark: errors ? 'errors' : 'stopped', text: `중단됨 · ${progress}` };
    case 'error':
      return { mark: 'failed', text: `실패 · ${progress}` };
    default:
      return { mark: errors ? 'errors' : 'ok', text: `${progress} (${status.currentPattern})` };
  }
}
