import { useEffect, useRef } from 'react';

/**
 * Calls `tick` every `periodMs` while `active` is true: the first call comes one period after it
 * turns active, and none after it turns false or the component goes away. The timer keeps its
 * beat across drawings (the latest `tick` is the one called, so a new function on every drawing
 * does not restart it) and starts its beat anew only when `active`, `periodMs` or `restartKey`
 * changes: a caller that has just loaded by hand passes what made it load, so the next poll comes
 * a full period after that load. A tick's answer is not waited for; each tick handles its own
 * failures.
 */
export function usePolling(active: boolean, periodMs: number, tick: () => unknown, restartKey?: unknown): void {
  const latest = useRef(tick);
  latest.current = tick;
  useEffect(() => {
    if (!active) return undefined;
    const timer = setInterval(() => {
      void latest.current();
    }, periodMs);
    return () => clearInterval(timer);
  }, [active, periodMs, restartKey]);
}
