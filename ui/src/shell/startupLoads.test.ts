import { afterEach, describe, expect, it, vi } from 'vitest';
import { previewOverview } from '../lib/preview';
import { beginStartupLoads, firstFrameReady } from './startupLoads';

interface PendingCall {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

/** A host whose calls stay pending until the test answers them. */
function installHost() {
  const calls: PendingCall[] = [];
  const host = {
    invoke: (cmd: string, args: Record<string, unknown>) =>
      new Promise((resolve, reject) => calls.push({ cmd, args, resolve, reject })),
    listen: () => () => {},
  };
  vi.stubGlobal('window', { __ZOV_HOST__: host });
  return calls;
}

const call = (calls: PendingCall[], cmd: string) => {
  const found = calls.find((c) => c.cmd === cmd);
  if (!found) throw new Error(`${cmd} was not called`);
  return found;
};

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('beginStartupLoads', () => {
  it('asks for everything at once, in the shell order, before any answer', () => {
    const calls = installHost();
    beginStartupLoads();
    expect(calls.map((c) => [c.cmd, c.args])).toEqual([
      ['get_system_overview', {}],
      ['analyze_windows_logs', { days: 7 }],
      ['get_physical_disks_health', {}],
      ['get_reliability_history', {}],
      ['get_security_posture', {}],
      ['get_cleaner_snapshot', {}],
      ['get_memory_test_status', {}],
      ['get_live_telemetry', {}],
      ['get_blackbox_status', {}],
      ['get_app_settings', {}],
    ]);
  });

  it('keeps the overview for the first render once it is answered, and a failure for whoever takes it over', async () => {
    const calls = installHost();
    const loads = beginStartupLoads();
    expect(loads.overviewAnswer).toBeNull();
    const overview = { ...previewOverview(), hostName: 'BENCH-PC' };
    call(calls, 'get_system_overview').resolve(overview);
    // A failure nobody has taken over yet is not an unhandled rejection.
    call(calls, 'analyze_windows_logs').reject(new Error('로그를 읽을 수 없습니다.'));
    await new Promise((settle) => setTimeout(settle, 0));
    expect(loads.overviewAnswer).toEqual(overview);
    await expect(loads.logs).rejects.toBe('로그를 읽을 수 없습니다.');
  });

  it('in a plain browser asks for neither the recorder status nor the settings', async () => {
    vi.stubGlobal('window', {});
    const loads = beginStartupLoads();
    expect(loads.blackbox).toBeNull();
    expect(loads.settings).toBeNull();
    await loads.overview;
    expect(loads.overviewAnswer?.hostName).toBe('PREVIEW-PC');
  });
});

describe('firstFrameReady', () => {
  it.each([
    ['the overview answers', 'resolve', 10, 10],
    ['the overview fails', 'reject', 10, 10],
    ['the overview takes longer than the wait', 'resolve', 400, 250],
    ['the overview never answers', 'none', 0, 250],
  ] as const)('%s', async (_name, outcome, answerAt, readyAt) => {
    vi.useFakeTimers();
    const calls = installHost();
    const loads = beginStartupLoads();
    const overview = call(calls, 'get_system_overview');
    if (outcome !== 'none') {
      setTimeout(() => {
        if (outcome === 'resolve') overview.resolve(previewOverview());
        else overview.reject(new Error('시스템 정보를 읽을 수 없습니다.'));
      }, answerAt);
    }
    let ready = false;
    void firstFrameReady(loads, 250).then(() => {
      ready = true;
    });
    await vi.advanceTimersByTimeAsync(readyAt - 1);
    expect(ready).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(ready).toBe(true);
  });
});
