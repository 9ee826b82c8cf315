// The front end's 52 methods against the command list the backend build
// exports (<build dir>/commands.json, written by zov-commands from the real
// declarations): the same 52 commands in the same order, and for every command
// a module registers, the argument keys it declares, each sent with a value of
// the declared kind.
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { commandTable } from './backend';
import { CALLS } from './callSamples';

interface ExportedCommand {
  name: string;
  run: 'task' | 'now' | null;
  args: { key: string; kind: string }[] | null;
  registered: boolean;
}

const uiDir = resolve(__dirname, '../..');
const listPath = process.env.ZOV_COMMANDS_JSON
  ? resolve(process.env.ZOV_COMMANDS_JSON)
  : resolve(uiDir, '../build-asan/commands.json');

function exported(): ExportedCommand[] {
  if (!existsSync(listPath)) {
    throw new Error(
      `the backend's command list ${listPath} does not exist: build the backend first (scripts/build asan) ` +
        'or point ZOV_COMMANDS_JSON at a commands.json',
    );
  }
  return JSON.parse(readFileSync(listPath, 'utf8')) as ExportedCommand[];
}

// The optional keys given too, so that every key a method can send is sent.
const FULL_PARAMS: Record<string, unknown[]> = {
  checkOllamaStatus: ['http://127.0.0.1:11434'],
  runLocalAiDiagnosis: ['m', 7, 'http://127.0.0.1:11434'],
};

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
  it('names the 52 commands of the front end, in its order', () => {
    expect(exported().map((c) => c.name)).toEqual(Object.values(commandTable).map((e) => e.command));
  });

  it.each(CALLS)('%s sends the keys that %s declares', (method, params, command) => {
    const backend = exported().find((c) => c.name === command);
    expect(backend, `${command} is missing from ${listPath}`).toBeDefined();
    if (!backend!.registered) {
      // No module of this build answers it yet: nothing declared to compare.
      expect(backend!.args).toBeNull();
      return;
    }
    const sent = sentArgs(method, params);
    const declared = backend!.args ?? [];
    expect(Object.keys(sent).sort()).toEqual(declared.map((a) => a.key).sort());
    for (const a of declared) expect(fits(sent[a.key], a.kind), `${command}.${a.key} as ${a.kind}`).toBe(true);
  });
});
