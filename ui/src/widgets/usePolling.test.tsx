import { act, create, type ReactTestRenderer } from 'react-test-renderer';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePolling } from './usePolling';

// react-test-renderer warns outside a test environment it recognises.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

interface ProbeProps {
  active: boolean;
  periodMs: number;
  tick: () => unknown;
  restartKey?: unknown;
}

function Probe({ active, periodMs, tick, restartKey }: ProbeProps) {
  usePolling(active, periodMs, tick, restartKey);
  return null;
}

describe('usePolling', () => {
  let root: ReactTestRenderer | null = null;
  const draw = (props: ProbeProps) =>
    act(() => {
      if (root) root.update(<Probe {...props} />);
      else root = create(<Probe {...props} />);
    });
  const advance = (ms: number) =>
    act(() => {
      vi.advanceTimersByTime(ms);
    });

  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    act(() => root?.unmount());
    root = null;
    vi.useRealTimers();
  });

  it('ticks one period after it turns active and every period after that', () => {
    const tick = vi.fn();
    draw({ active: true, periodMs: 300, tick });
    advance(299);
    expect(tick).toHaveBeenCalledTimes(0);
    advance(1);
    expect(tick).toHaveBeenCalledTimes(1);
    advance(900);
    expect(tick).toHaveBeenCalledTimes(4);
  });

  it('does not tick while inactive, stops when it turns inactive and starts a new beat when it turns active again', () => {
    const tick = vi.fn();
    draw({ active: false, periodMs: 400, tick });
    advance(2000);
    expect(tick).toHaveBeenCalledTimes(0);

    draw({ active: true, periodMs: 400, tick });
    advance(1000);
    expect(tick).toHaveBeenCalledTimes(2);

    draw({ active: false, periodMs: 400, tick });
    advance(4000);
    expect(tick).toHaveBeenCalledTimes(2);

    // 200 ms into the old beat's period: the new beat counts from the turn.
    draw({ active: true, periodMs: 400, tick });
    advance(399);
    expect(tick).toHaveBeenCalledTimes(2);
    advance(1);
    expect(tick).toHaveBeenCalledTimes(3);
  });

  it('calls the latest function without restarting its beat', () => {
    const first = vi.fn();
    const second = vi.fn();
    draw({ active: true, periodMs: 1500, tick: first });
    advance(1000);
    // A new function on a later drawing, as an inline arrow gives on every drawing.
    draw({ active: true, periodMs: 1500, tick: second });
    advance(500);
    expect(first).toHaveBeenCalledTimes(0);
    expect(second).toHaveBeenCalledTimes(1);
  });

  it('starts a new beat when the period or the restart key changes', () => {
    const tick = vi.fn();
    draw({ active: true, periodMs: 3000, tick, restartKey: 'memory' });
    advance(2000);
    draw({ active: true, periodMs: 3000, tick, restartKey: 'cpu' });
    advance(2999);
    expect(tick).toHaveBeenCalledTimes(0);
    advance(1);
    expect(tick).toHaveBeenCalledTimes(1);

    draw({ active: true, periodMs: 1000, tick, restartKey: 'cpu' });
    advance(1000);
    expect(tick).toHaveBeenCalledTimes(2);
  });

  it('stops when the component goes away', () => {
    const tick = vi.fn();
    draw({ active: true, periodMs: 300, tick });
    advance(300);
    act(() => root?.unmount());
    root = null;
    advance(3000);
    expect(tick).toHaveBeenCalledTimes(1);
  });

  it('does not wait for an answer: a slow tick does not slow the beat', () => {
    const tick = vi.fn(() => new Promise<void>(() => {}));
    draw({ active: true, periodMs: 300, tick });
    advance(900);
    expect(tick).toHaveBeenCalledTimes(3);
  });
});
