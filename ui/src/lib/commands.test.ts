// The front end's 52 methods against the command list the backend build
// exports (<build dir>/commands.json, written by zov-commands from the real
// declarations): the same commands, and for every command the argument keys
// it declares, each sent with a value of the declared kind.
import { describe, expect, it, vi } from 'vitest';
import { answerProblems, commandListPath, loadCommandList } from '../../e2e/commandList.mjs';
import { backendApi, commandTable } from './backend';
import { CALLS } from './callSamples';

// The optional keys given too, so that every key a method can send is sent.
const FULL_PARAMS: Record<string, unknown[]> = {
  checkOllamaStatus: ['http://127.0.0.1:11434'],
  runLocalAiDiagnosis: ['m', 7, 'http://127.0.0.1:11434'],
};

const commandOf = (method: string) => (commandTable as Record<string, { command: string }>)[method].command;

type Builder = (...p: unknown[]) => Record<string, unknown> | undefined;
function sentArgs(method: string, params: unknown[]): Record<string, unknown> {
  const entry = (commandTable as unknown as Record<string, { args: Builder }>)[method];
  return entry.args(...(FULL_PARAMS[method] ?? params)) ?? {};
}

/** Whether a value the front end sends can be read as the declared kind. */
function fits(value: unknown, kind: string): boolean {
  if (kind.endsWith('?')) return value === null || value === undefined || fits(value, kind.slice(0, -1));
  if (kind.endsWith('[]')) return Array.isArray(value) && value.every((v) => fits(v, kind.slice(0, -2)));
  if (kind === 'json') return true;
  if (kind === 'string') return typeof value === 'string';
  if (kind === 'bool') return typeof value === 'boolean';
  if (/^u(8|16|32|64)$/.test(kind)) return Number.isInteger(value) && (value as number) >= 0;
  if (/^i(8|16|32|64)$/.test(kind)) return Number.isInteger(value);
  if (/^f(32|64)$/.test(kind)) return typeof value === 'number';
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

describe('the exported command list', () => {
  it('names the commands of the front end, each once', () => {
    const methods = Object.values(commandTable).map((e) => e.command);
    expect(new Set(methods).size).toBe(methods.length);
    expect([...loadCommandList().commands.keys()].sort()).toEqual([...methods].sort());
  });

  it.each(CALLS)('%s sends the keys its command declares', (method, params) => {
    const command = commandOf(method);
    const backend = loadCommandList().commands.get(command);
    expect(backend, `${command} is missing from ${commandListPath}`).toBeDefined();
    const sent = sentArgs(method, params);
    const declared = backend!.args;
    expect(Object.keys(sent).sort()).toEqual(declared.map((a) => a.key).sort());
    for (const a of declared) expect(fits(sent[a.key], a.kind), `${command}.${a.key} as ${a.kind}`).toBe(true);
  });

  // What a page is shown without the program has the backend's shape too.
  it.each(CALLS)('%s answers in preview mode what its command writes', async (method, params) => {
    vi.stubGlobal('window', {});
    try {
      const api = backendApi as unknown as Record<string, (...p: unknown[]) => Promise<unknown>>;
      const answer = await api[method](...params);
      expect(answerProblems(loadCommandList(), commandOf(method), answer ?? null)).toEqual([]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
