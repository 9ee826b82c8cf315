// A fake desktop host for page tests: an init script that puts a
// __ZOV_HOST__ bridge on the window before the page's script runs. It answers
// commands from saved backend answers (fixtures/), by command or by command
// and arguments (`byArgs`), records every call in window.__calls, fails the
// commands named in `fail` with their sentence, holds the answers of the
// commands named in `delays` for that many ms of page time, holds the calls
// of the commands named in `hold` until the test releases them, and lets a
// test send backend events with window.__emit(event, payload).
//
// A command with no saved answer fails the way the backend fails a command
// it does not know: "Command <name> not found".
//
// Every answer given is first held to the backend's exported command list
// (commandList.mjs): an answer saved before the backend changed what it
// writes fails the test that serves it, instead of passing on a shape the
// page will never see.
import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { answerProblems, loadCommandList } from './commandList.mjs';

const fixtures = join(dirname(fileURLToPath(import.meta.url)), 'fixtures');

/** A saved answer from fixtures/. */
export function loadFixture(name) {
  return readFile(join(fixtures, name), 'utf8').then((t) => JSON.parse(t));
}

/** The commands whose answers are saved from real zov-invoke runs. */
export async function capturedAnswers() {
  return {
    get_system_overview: await loadFixture('system_overview.json'),
    get_physical_disks_health: await loadFixture('physical_disks.json'),
    get_security_posture: await loadFixture('security_posture.json'),
    get_app_settings: await loadFixture('app_settings.json'),
    get_update_status: await loadFixture('update_status.json'),
    get_live_telemetry: await loadFixture('telemetry_1.json'),
    // The operations page opens on the repair tab, which loads these two.
    parse_sfc_cbs_log: await loadFixture('sfc_not_found.json'),
    get_repair_history: await loadFixture('repair_history_empty.json'),
  };
}

export async function telemetrySequence() {
  return Promise.all([1, 2, 3, 4].map((i) => loadFixture(`telemetry_${i}.json`)));
}

function hostScript(config) {
  const calls = [];
  const listeners = new Map();
  const served = {};
  let nextId = 1;
  function respond(c, cmd, args) {
    if (c.fail && Object.prototype.hasOwnProperty.call(c.fail, cmd)) return Promise.reject(new Error(c.fail[cmd]));
    // Answers that depend on the arguments: the first entry whose args equal the call's.
    const keyed = c.byArgs && c.byArgs[cmd];
    if (keyed) {
      const hit = keyed.find((k) => JSON.stringify(k.args) === JSON.stringify(args));
      if (hit) return Promise.resolve(JSON.parse(JSON.stringify(hit.answer)));
    }
    const seq = c.sequences && c.sequences[cmd];
    if (seq && seq.length > 0) {
      const i = Math.min(served[cmd] ?? 0, seq.length - 1);
      served[cmd] = (served[cmd] ?? 0) + 1;
      return Promise.resolve(JSON.parse(JSON.stringify(seq[i])));
    }
    if (c.answers && Object.prototype.hasOwnProperty.call(c.answers, cmd)) {
      const a = c.answers[cmd];
      return Promise.resolve(a === undefined ? null : JSON.parse(JSON.stringify(a)));
    }
    return Promise.reject(new Error(`Command ${cmd} not found`));
  }
  window.__calls = calls;
  window.__fake = config;
  const held = [];
  window.__ZOV_HOST__ = {
    invoke(cmd, args) {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      const c = window.__fake;
      if (c.hold && c.hold.includes(cmd)) {
        // Answered on release, with what the fake answers then.
        return new Promise((resolve, reject) => held.push({ cmd, go: () => respond(window.__fake, cmd, args).then(resolve, reject) }));
      }
      const answer = () => respond(c, cmd, args);
      const delay = c.delays && c.delays[cmd];
      // A delayed answer waits on the page's timers (the page clock, when a test installs one).
      return delay ? new Promise((resolve) => setTimeout(resolve, delay)).then(answer) : answer();
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return () => listeners.delete(id);
    },
  };
  window.__emit = (event, payload) => {
    for (const l of Array.from(listeners.values())) if (l.event === event) l.handler({ event, payload });
  };
  window.__listenerCount = () => listeners.size;
  // Answers the oldest held call of cmd (with what the fake answers now).
  window.__heldCount = (cmd) => held.filter((h) => h.cmd === cmd).length;
  window.__release = (cmd) => {
    const i = held.findIndex((h) => h.cmd === cmd);
    if (i < 0) return false;
    held.splice(i, 1)[0].go();
    return true;
  };
}

/** What is wrong with the answers of a fake host's config (empty when nothing). */
export function answersProblems(config) {
  const list = loadCommandList();
  const problems = [];
  const check = (cmd, answer) => problems.push(...answerProblems(list, cmd, answer === undefined ? null : answer));
  for (const [cmd, answer] of Object.entries(config.answers ?? {})) check(cmd, answer);
  for (const [cmd, seq] of Object.entries(config.sequences ?? {})) for (const answer of seq) check(cmd, answer);
  for (const [cmd, keyed] of Object.entries(config.byArgs ?? {})) for (const k of keyed) check(cmd, k.answer);
  return problems;
}

function checkAnswers(config) {
  const problems = answersProblems(config);
  if (problems.length > 0)
    throw new Error(`the fake host's answers are not what the backend writes:\n  ${problems.join('\n  ')}`);
}

/** Installs the fake host on the page (before its first navigation). */
export async function installFakeHost(page, config) {
  checkAnswers(config);
  await page.addInitScript(hostScript, config);
}

/** The recorded calls, optionally only those of one command. */
export async function recordedCalls(page, cmd) {
  const calls = await page.evaluate(() => window.__calls);
  return cmd ? calls.filter((c) => c.cmd === cmd) : calls;
}

/** Answers the oldest call of cmd held by the `hold` list; waits until there is one. */
export async function release(page, cmd) {
  // Polled from here: the page's own timers may stand still under a paused clock.
  const deadline = Date.now() + 20_000;
  while (!(await page.evaluate((c) => window.__release(c), cmd))) {
    if (Date.now() > deadline) throw new Error(`no held call of ${cmd}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/** Changes what the fake host answers from now on. */
export async function setAnswers(page, answers) {
  checkAnswers({ answers });
  await page.evaluate((a) => Object.assign(window.__fake.answers, a), answers);
}
