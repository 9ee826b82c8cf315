import { afterEach, describe, expect, it, vi } from 'vitest';
import { callBackend, commandArgs, failureText, isDesktopHost, listenBackend, type HostBridge } from './host';

function fakeBridge(overrides: Partial<HostBridge> = {}): HostBridge {
  return {
    invoke: vi.fn(async () => null),
    listen: vi.fn(() => () => {}),
    ...overrides,
  };
}

function installWindow(value: unknown) {
  vi.stubGlobal('window', value);
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('isDesktopHost', () => {
  it.each([
    ['no window object at all', undefined, false],
    ['a window without the bridge', {}, false],
    ['a bridge missing listen', { __ZOV_HOST__: { invoke: () => null } }, false],
    ['a bridge whose invoke is not a function', { __ZOV_HOST__: { invoke: 1, listen: () => null } }, false],
    ['the shell bridge', { __ZOV_HOST__: fakeBridge() }, true],
  ])('%s', (_name, win, expected) => {
    if (win !== undefined) installWindow(win);
    expect(isDesktopHost()).toBe(expected);
  });

  it('is evaluated anew at every call', () => {
    const win: Record<string, unknown> = {};
    installWindow(win);
    expect(isDesktopHost()).toBe(false);
    win.__ZOV_HOST__ = fakeBridge();
    expect(isDesktopHost()).toBe(true);
  });
});

describe('callBackend', () => {
  it('answers with the preview sample when no host is present', async () => {
    installWindow({});
    const preview = vi.fn(() => ({ sample: true }));
    await expect(callBackend('get_app_settings', undefined, preview)).resolves.toEqual({ sample: true });
    expect(preview).toHaveBeenCalledOnce();
  });

  it('sends the command with an empty object when there are no arguments and never runs the preview', async () => {
    const invoke = vi.fn(async () => ({ autoStartBlackbox: true }));
    installWindow({ __ZOV_HOST__: fakeBridge({ invoke }) });
    const preview = vi.fn();
    await expect(callBackend('get_app_settings', undefined, preview)).resolves.toEqual({ autoStartBlackbox: true });
    expect(invoke).toHaveBeenCalledWith('get_app_settings', {});
    expect(preview).not.toHaveBeenCalled();
  });

  it('leaves keys with undefined values out of the arguments', async () => {
    const invoke = vi.fn(async () => null);
    installWindow({ __ZOV_HOST__: fakeBridge({ invoke }) });
    await callBackend('check_ollama_status', { endpoint: undefined, days: 7 }, () => null);
    expect(invoke).toHaveBeenCalledWith('check_ollama_status', { days: 7 });
  });

  it.each([
    ['an Error from the shell', new Error('설정 파일 저장 실패: 디스크 가득 참')],
    ['a plain string', '설정 파일 저장 실패: 디스크 가득 참'],
  ])('rejects with the plain sentence for %s', async (_name, reason) => {
    installWindow({ __ZOV_HOST__: fakeBridge({ invoke: async () => Promise.reject(reason) }) });
    await expect(callBackend('save_app_settings', {}, () => null)).rejects.toBe('설정 파일 저장 실패: 디스크 가득 참');
  });
});

describe('listenBackend', () => {
  it('registers with the host and hands back its stop function', async () => {
    const stop = vi.fn();
    const listen = vi.fn(() => stop);
    installWindow({ __ZOV_HOST__: fakeBridge({ listen }) });
    const handler = vi.fn();
    const unlisten = await listenBackend('blackbox-changed', handler);
    expect(listen).toHaveBeenCalledWith('blackbox-changed', handler);
    unlisten();
    expect(stop).toHaveBeenCalledOnce();
  });

  it('ignores a failure to register', async () => {
    installWindow({
      __ZOV_HOST__: fakeBridge({
        listen: () => {
          throw new Error('no');
        },
      }),
    });
    const unlisten = await listenBackend('settings-changed', () => {});
    expect(() => unlisten()).not.toThrow();
  });
});

describe('helpers', () => {
  it('commandArgs gives an empty object for no arguments', () => {
    expect(commandArgs()).toEqual({});
  });
  // Every page shows a rejection through this one reading: the bridge rejects
  // with the sentence itself, an Error or an object that carries it.
  it.each([
    ['a plain sentence', '폴더를 찾을 수 없습니다: C:\\없음', '폴더를 찾을 수 없습니다: C:\\없음'],
    ['an Error', new Error('권한이 없습니다.'), '권한이 없습니다.'],
    ['a message-like object', { message: '실패' }, '실패'],
    ['an object without a message', { code: 5 }, '[object Object]'],
    ['a number', 42, '42'],
  ])('failureText reads %s', (_what, reason, text) => {
    expect(failureText(reason)).toBe(text);
  });
});
