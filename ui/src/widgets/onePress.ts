import { useCallback, useRef } from 'react';
import type { MouseEvent } from 'react';

/**
 * For a button that changes its meaning once pressed (start → stop): a press is taken only
 * while no earlier one is still at work, and the second click of a double click never is, so
 * that a double click on "start" does not stop what it started. The guard lifts once the
 * press's work has finished and the page has drawn what it set (React draws in a posted
 * message; one posted after it arrives once that drawing is done).
 */
export function useOnePress() {
  const busy = useRef(false);
  return useCallback((e: MouseEvent, work: () => unknown) => {
    if (e.detail > 1 || busy.current) return;
    busy.current = true;
    void Promise.resolve()
      .then(work)
      .catch(() => undefined)
      .finally(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          channel.port1.close();
          busy.current = false;
        };
        channel.port2.postMessage(null);
      });
  }, []);
}
