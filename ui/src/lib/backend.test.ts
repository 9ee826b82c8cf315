import { afterEach, describe, expect, it, vi } from 'vitest';
import { backendApi, commandTable, onBlackboxChanged, onSettingsChanged } from './backend';
import { DEFAULT_UPDATE_SERVER_URL } from './constants';
import type { HostBridge } from './host';
import { CALLS, config, request, settings } from './callSamples';

function installHost(overrides: Partial<HostBridge> = {}) {
  const invoke = vi.fn(async (_cmd: string, _args: Record<string, unknown>): Promise<unknown> => null);
  const listen = vi.fn(() => () => {});
  vi.stubGlobal('window', { __ZOV_HOST__: { invoke, listen, ...overrides } });
  return { invoke, listen };
}

afterEach(() => vi.unstubAllGlobals());

const commandOf = (method: string) => (commandTable as Record<string, { command: string }>)[method].command;

describe('the method table', () => {
  it('names each command after its method, one method a command', () => {
    const snake = (method: string) => method.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);
    for (const [method, e] of Object.entries(commandTable)) expect(e.command).toBe(snake(method));
    expect(Object.keys(backendApi)).toEqual(CALLS.map((c) => c[0]));
  });

  it.each(CALLS)('%s sends its command with the argument object', async (method, params, args) => {
    const command = commandOf(method);
    const { invoke } = installHost();
    const api = backendApi as unknown as Record<string, (...p: unknown[]) => Promise<unknown>>;
    await api[method](...params);
    expect(invoke).toHaveBeenCalledTimes(1);
    const [sentCommand, sentArgs] = invoke.mock.calls[0];
    expect(sentCommand).toBe(command);
    expect(sentArgs).toEqual(args);
    expect(Object.keys(sentArgs)).toEqual(Object.keys(args));
  });

  it('sends an explicitly given optional argument and leaves an undefined one out', async () => {
    const { invoke } = installHost();
    await backendApi.checkOllamaStatus('http://127.0.0.1:9');
    await backendApi.runLocalAiDiagnosis('m', 1, 'http://127.0.0.1:9');
    await backendApi.getTopProcesses('cpu', 10);
    await backendApi.deleteSinglePath('p', true);
    await backendApi.checkOllamaStatus(undefined);
    expect(invoke.mock.calls.map((c) => c[1])).toEqual([
      { endpoint: 'http://127.0.0.1:9' },
      { endpoint: 'http://127.0.0.1:9', model: 'm', days: 1 },
      { sortBy: 'cpu', limit: 10 },
      { path: 'p', permanent: true },
      {},
    ]);
    expect('endpoint' in invoke.mock.calls[4][1]).toBe(false);
  });

  it('passes the answer through unchanged and rejects with the backend sentence', async () => {
    const answer = { hostName: 'HOST' };
    installHost({ invoke: vi.fn(async () => answer) });
    await expect(backendApi.getSystemOverview()).resolves.toBe(answer);
    installHost({ invoke: vi.fn(async () => Promise.reject(new Error('시스템 정보 조회 오류: 없음'))) });
    await expect(backendApi.getSystemOverview()).rejects.toBe('시스템 정보 조회 오류: 없음');
  });

  it('follows the host appearing after the page started', async () => {
    const win: Record<string, unknown> = {};
    vi.stubGlobal('window', win);
    expect((await backendApi.getSystemOverview()).hostName).toBe('PREVIEW-PC');
    const invoke = vi.fn(async () => ({ hostName: 'REAL' }));
    win.__ZOV_HOST__ = { invoke, listen: () => () => {} };
    expect((await backendApi.getSystemOverview()).hostName).toBe('REAL');
  });
});

describe('preview mode', () => {
  it('answers every method without a host: a record where the command answers one, nothing where it answers nothing', async () => {
    vi.stubGlobal('window', {});
    const api = backendApi as unknown as Record<string, (...p: unknown[]) => Promise<unknown>>;
    const empty: string[] = [];
    for (const [method, params] of CALLS) {
      if ((await api[method](...params)) === undefined) empty.push(method);
    }
    expect(empty).toEqual([
      'startCleanerScan', 'startDirectoryScan', 'startCleanExecution', 'startLargeFilesScan', 'startDuplicateScan',
      'cancelCleanerScan', 'cancelDirectoryScan', 'cancelCleanExecution', 'cancelLargeFilesScan', 'cancelDuplicateScan',
      'openInExplorer', 'hideToTray', 'quitApp',
    ]);
    const stops = await Promise.all([onBlackboxChanged(() => {}), onSettingsChanged(() => {})]);
    stops.forEach((stop) => expect(() => stop()).not.toThrow());
  });

  it('copies the arguments the samples name', async () => {
    vi.stubGlobal('window', {});
    const logs = await backendApi.analyzeWindowsLogs(30);
    expect(logs.days).toBe(30);
    expect(logs.appHangCount).toBe(2);
    expect((await backendApi.checkOllamaStatus()).endpoint).toBe('http://127.0.0.1:11434');
    expect((await backendApi.checkOllamaStatus('http://127.0.0.1:9')).endpoint).toBe('http://127.0.0.1:9');
    expect(await backendApi.killProcessByPid(4321)).toBe('미리보기 모드: PID 4321');
    expect((await backendApi.runLocalAiDiagnosis('qwen', 7)).model).toBe('qwen');
    expect((await backendApi.exportRepairReport('md')).format).toBe('md');
    expect((await backendApi.exportDiagnosticReport({ ...request, format: 'md' })).format).toBe('md');
    expect((await backendApi.getBlackboxSessionDetail('bb_x')).summary.sessionId).toBe('bb_x');
    expect((await backendApi.analyzeDumpFile('C:\\a.dmp')).path).toBe('C:\\a.dmp');
    const saved = { ...settings, scheduleTime: '10:30' };
    expect(await backendApi.saveAppSettings(saved)).toBe(saved);
    expect((await backendApi.checkForUpdates()).checkedUrl).toBe(DEFAULT_UPDATE_SERVER_URL);
    expect((await backendApi.checkForUpdates('http://127.0.0.1:5/latest.json')).checkedUrl).toBe(
      'http://127.0.0.1:5/latest.json',
    );
  });

  it('keeps recording off, refuses the RAM test and names the preview in the action results', async () => {
    vi.stubGlobal('window', {});
    expect((await backendApi.startBlackboxRecording()).recording).toBe(false);
    const mem = await backendApi.startMemoryTest(config);
    expect(mem.state).toBe('error');
    expect(mem.message).toBe('ZOV_AVODUZ 데스크톱 앱에서만 실행할 수 있습니다.');
    const repair = await backendApi.runRepairAction('flush_dns');
    expect(repair).toEqual({
      actionId: 'flush_dns',
      title: 'flush_dns',
      success: false,
      exitCode: -1,
      launchedElevated: false,
      stdout: '',
      stderr: '미리보기 모드에서는 실행할 수 없습니다.',
      durationMs: 0,
    });
    expect((await backendApi.upgradeWingetApp('Git.Git')).stderr).toBe('미리보기 모드');
    expect(await backendApi.trashMultiplePaths(['a'])).toEqual([0, 0, []]);
    expect(await backendApi.deleteSinglePath('a')).toBe(0);
    expect(await backendApi.startCleanerScan()).toBeUndefined();
    const run = await backendApi.runScheduledTasksNow();
    expect([run.scheduleEnabled, run.lastRunAt, run.lastRunSummary, run.reportsDir]).toEqual([
      true,
      '2026-12-15 09:00:00',
      '미리보기 모드 실행 예시',
      '',
    ]);
    expect((await backendApi.exportDiagnosticReport(request)).previewMarkdown).toBe(
      '# ZOV_AVODUZ 미리보기 리포트\n\nZOV_AVODUZ 데스크톱 앱에서 실제 데이터를 저장할 수 있습니다.',
    );
  });

  it('takes "now" at each call', async () => {
    vi.stubGlobal('window', {});
    vi.useFakeTimers();
    try {
      vi.setSystemTime(1_000_000);
      const a = await backendApi.getLiveTelemetry();
      vi.setSystemTime(2_000_000);
      const b = await backendApi.getLiveTelemetry();
      expect([a.timestampMs, b.timestampMs]).toEqual([1_000_000, 2_000_000]);
      expect((await backendApi.analyzeWindowsLogs(7)).timeline[0].timestampMs).toBe(2_000_000 - 3_600_000);
    } finally {
      vi.useRealTimers();
    }
  });
});
