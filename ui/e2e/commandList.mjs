// The backend's command list (<build dir>/commands.json, written by
// zov-commands from the C++ declarations: every command's run mode,
// arguments and answer kind, every record's field table) and a check of a
// JSON value against a kind it names, by the rules of the backend's writer:
// a record is an object with all of its keys in table order (an absent
// optional and a non-finite number written as null), an array form has its
// elements in order. The page's tests hold its types, its calls and their
// saved answers to it.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');

/** Where the list is read from: ZOV_COMMANDS_JSON, else the ASan build's. */
export const commandListPath = process.env.ZOV_COMMANDS_JSON
  ? resolve(process.env.ZOV_COMMANDS_JSON)
  : resolve(uiDir, '../build-asan/commands.json');

let cached;

/** The list, read once. */
export function loadCommandList() {
  if (cached) return cached;
  if (!existsSync(commandListPath)) {
    throw new Error(
      `the backend's command list ${commandListPath} does not exist: build the backend first (scripts/build asan) ` +
        'or point ZOV_COMMANDS_JSON at a commands.json',
    );
  }
  const list = JSON.parse(readFileSync(commandListPath, 'utf8'));
  cached = {
    commands: new Map(list.commands.map((c) => [c.name, c])),
    records: new Map(list.records.map((r) => [r.name, r])),
  };
  return cached;
}

const UNSIGNED_MAX = { u8: 0xff, u16: 0xffff, u32: 0xffffffff, u64: 2 ** 64 - 1 };
const SIGNED_MAX = { i8: 0x7f, i16: 0x7fff, i32: 0x7fffffff, i64: 2 ** 63 - 1 };

const show = (v) => {
  const text = JSON.stringify(v);
  if (text === undefined) return String(v);
  return text.length > 60 ? `${text.slice(0, 57)}...` : text;
};

/**
 * What is wrong with `value` as the backend writes `kind` (empty when
 * nothing): one line per fault, each naming where it is (`at`). `values`:
 * the texts a text enum allows.
 */
export function shapeProblems(list, value, kind, at = 'answer', values = undefined) {
  if (kind.endsWith('?')) return value === null ? [] : shapeProblems(list, value, kind.slice(0, -1), at, values);
  if (kind.endsWith('[]')) {
    if (!Array.isArray(value)) return [`${at}: ${show(value)} is not a list (${kind})`];
    return value.flatMap((item, i) => shapeProblems(list, item, kind.slice(0, -2), `${at}[${i}]`, values));
  }
  const wrong = [`${at}: ${show(value)} is not ${kind}`];
  switch (kind) {
    case 'json':
      return [];
    case 'null':
      return value === null || value === undefined ? [] : wrong;
    case 'string':
      if (typeof value !== 'string') return wrong;
      return values && values.length > 0 && !values.includes(value)
        ? [`${at}: ${show(value)} is none of ${values.join(', ')}`]
        : [];
    case 'bool':
      return typeof value === 'boolean' ? [] : wrong;
    case 'f32':
    case 'f64':
      return value === null || typeof value === 'number' ? [] : wrong;
  }
  if (kind in UNSIGNED_MAX) return Number.isInteger(value) && value >= 0 && value <= UNSIGNED_MAX[kind] ? [] : wrong;
  if (kind in SIGNED_MAX) return Number.isInteger(value) && Math.abs(value) <= SIGNED_MAX[kind] + 1 ? [] : wrong;

  const record = list.records.get(kind);
  if (!record) return [`${at}: the backend writes no record ${kind}`];
  if (record.elements) {
    if (!Array.isArray(value) || value.length !== record.elements.length)
      return [`${at}: ${show(value)} is not ${kind}, an array of ${record.elements.length}`];
    return record.elements.flatMap((k, i) => shapeProblems(list, value[i], k, `${at}[${i}]`));
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return wrong;
  const keys = record.fields.map((f) => f.key);
  const given = Object.keys(value);
  const problems = [];
  for (const k of keys) if (!given.includes(k)) problems.push(`${at}: ${kind} lacks ${k}`);
  for (const k of given) if (!keys.includes(k)) problems.push(`${at}: ${kind} has no field ${k} in the backend`);
  if (problems.length === 0 && given.join() !== keys.join())
    problems.push(`${at}: ${kind}'s keys are not in the backend's order (${keys.join(', ')})`);
  for (const f of record.fields)
    if (given.includes(f.key)) problems.push(...shapeProblems(list, value[f.key], f.kind, `${at}.${f.key}`, f.values));
  return problems;
}

/** What is wrong with `value` as a success answer of `command`. */
export function answerProblems(list, command, value) {
  const c = list.commands.get(command);
  if (!c) return [`${command}: no such backend command`];
  return shapeProblems(list, value, c.answer, command);
}
