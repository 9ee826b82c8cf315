// Reads the file the program's page probe writes (ZOV_SHELL_PROBE_FILE) for
// the window driver in window.sh. Exits 0 when it found what was asked, 1
// when not (or when the probe is older than --after), 2 on a bad call.
//   probe.mjs FILE state                         the page's state marker
//   probe.mjs FILE text                          the visible text
//   probe.mjs FILE match REGEX                   the first group (or the match) of REGEX in the text
//   probe.mjs FILE find [--label L] [--data K=V] [--in SCOPE] [--nth N] [--enabled]
//                                                "x y w h vw vh" of that control; SCOPE is
//                                                "dialog" or the data-card it sits in
//   probe.mjs FILE targets                       every control: label, data, box
// Options before the verb: --after MS (the probe must have been read from the
// page after that time, in ms since the epoch: the file may be written a
// moment after a reading that came before an action).
import { readFileSync, statSync } from 'node:fs';

const argv = process.argv.slice(2);
const file = argv.shift();
let after = 0;
while (argv[0] === '--after') {
  argv.shift();
  after = Number(argv.shift());
}
const verb = argv.shift();

let probe;
try {
  if (after && statSync(file).mtimeMs <= after) process.exit(1);
  probe = JSON.parse(readFileSync(file, 'utf8'));
  if (after && typeof probe.at === 'number' && probe.at <= after) process.exit(1);
} catch {
  process.exit(1);
}
// The page keeps numbers with their units by no-break spaces; the checks
// here read words, so such a space reads as a space.
const text = (probe.text ?? '').replace(/\u00a0/g, ' ');
const targets = probe.targets ?? [];

const collapse = (s) => String(s ?? '').replace(/\s+/g, ' ').trim();

function find(opts) {
  let list = targets;
  if (opts.enabled) list = list.filter((t) => !t.disabled);
  for (const [k, v] of opts.data) list = list.filter((t) => (t.data ?? {})[k] === v);
  if (opts.scope !== undefined) list = list.filter((t) => t.scope === opts.scope);
  if (opts.label !== undefined) {
    const want = collapse(opts.label);
    // The exact label first, then one that starts with it, then one holding it.
    const tiers = [
      (t) => collapse(t.label) === want || collapse(t.text) === want,
      (t) => collapse(t.label).startsWith(want) || collapse(t.text).startsWith(want),
      (t) => collapse(t.label).includes(want) || collapse(t.text).includes(want),
    ];
    list = tiers.map((tier) => list.filter(tier)).find((hits) => hits.length > 0) ?? [];
  }
  return list[opts.nth] ?? null;
}

switch (verb) {
  case 'state':
    if (!probe.state) process.exit(1);
    console.log(probe.state);
    break;
  case 'text':
    process.stdout.write(text.endsWith('\n') ? text : `${text}\n`);
    break;
  case 'match': {
    const m = text.match(new RegExp(argv[0] ?? '', 'm'));
    if (!m) process.exit(1);
    console.log(m[1] ?? m[0]);
    break;
  }
  case 'find': {
    const opts = { data: [], nth: 0, enabled: false, label: undefined, scope: undefined };
    while (argv.length > 0) {
      const a = argv.shift();
      if (a === '--label') opts.label = argv.shift();
      else if (a === '--data') {
        const kv = argv.shift() ?? '';
        const i = kv.indexOf('=');
        if (i < 1) process.exit(2);
        opts.data.push([kv.slice(0, i), kv.slice(i + 1)]);
      } else if (a === '--in') opts.scope = argv.shift();
      else if (a === '--nth') opts.nth = Number(argv.shift());
      else if (a === '--enabled') opts.enabled = true;
      else process.exit(2);
    }
    const t = find(opts);
    if (!t) process.exit(1);
    const view = probe.view ?? { w: 0, h: 0 };
    console.log([t.x, t.y, t.w, t.h, view.w, view.h].join(' '));
    break;
  }
  case 'targets':
    for (const t of targets) {
      const data = Object.entries(t.data ?? {}).map(([k, v]) => `${k}=${v}`).join(',');
      const scope = t.scope ? ` in ${t.scope}` : '';
      console.log(`${t.x},${t.y} ${t.w}x${t.h} ${t.tag}${t.disabled ? ' disabled' : ''}${scope} [${data}] ${collapse(t.label)}`);
    }
    break;
  default:
    process.exit(2);
}
