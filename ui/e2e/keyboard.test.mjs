// The pages as a keyboard user meets them, and what every user sees of them:
// confirmations that hold the keyboard, controls that take focus and answer
// Enter and Space, each page opening at its top, a double click that does
// not undo itself, and text that stands out from its background.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, loadFixture, openApp, pageSuite, settled } from './harness.mjs';
import { recordedCalls } from './fakehost.mjs';

const suite = pageSuite();

// Where the keyboard is: inside a dialog, and the element's own marks.
const focusState = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return {
      inDialog: !!el?.closest('[role=dialog]'),
      opener: el?.getAttribute('data-opener') === '1',
      text: (el?.innerText ?? '').trim(),
      outline: el ? getComputedStyle(el).outlineStyle : '',
    };
  });

async function hardwareAnswers() {
  return {
    get_top_processes: await loadFixture('top_processes.json'),
    get_startup_apps: await loadFixture('startup_apps.json'),
    get_memory_test_status: await loadFixture('memtest_idle.json'),
  };
}

// Each confirmation: how to reach it, and the control that opens it.
const dialogs = [
  {
    name: 'the kill of a process',
    open: async () => ({ answers: await hardwareAnswers(), nav: 'hardware' }),
    opener: (page) => page.locator('[data-table="processes"] tbody tr[data-pid]').getByRole('button', { name: '종료' }).first(),
  },
  {
    name: 'a large RAM test',
    open: async () => ({ answers: await hardwareAnswers(), nav: 'hardware', tab: 'memtest' }),
    before: (page) => page.getByRole('button', { name: '강력 스트레스 (8 Pass · 75%)' }).click(),
    opener: (page) => page.getByRole('button', { name: '메모리 테스트 시작' }),
  },
  {
    name: 'an elevated repair',
    open: async () => ({ nav: 'operations' }),
    opener: (page) => page.getByRole('button', { name: '관리자 권한으로 실행' }).first(),
  },
  {
    name: 'the clean of the selected rules',
    open: async () => ({ answers: { get_cleaner_snapshot: await loadFixture('cleaner_scanned.json') }, nav: 'maintenance', ready: '[data-card="rules"]' }),
    opener: (page) => page.getByRole('button', { name: /^선택 정리/ }),
  },
];

describe('confirmation dialogs', () => {
  for (const d of dialogs) {
    it(`${d.name}: focus goes in, Tab and Shift+Tab stay inside, keys do not close it, focus comes back`, async () => {
      const { page, context, errors } = await openApp(suite, await d.open());
      try {
        if (d.before) await d.before(page);
        const opener = d.opener(page);
        await opener.waitFor();
        await opener.evaluate((el) => el.setAttribute('data-opener', '1'));
        // Opened from the keyboard.
        await opener.focus();
        await page.keyboard.press('Enter');
        const dialog = page.getByRole('dialog');
        await dialog.waitFor();
        await eventually(async () => assert.equal((await focusState(page)).inDialog, true));
        for (const key of ['Tab', 'Shift+Tab']) {
          for (let i = 0; i < 6; i++) {
            await page.keyboard.press(key);
            const f = await focusState(page);
            assert.equal(f.inDialog, true, `${key} #${i + 1} left the dialog`);
            assert.equal(f.outline, 'solid', `${key} #${i + 1}: no focus ring on "${f.text}"`);
          }
        }
        // The confirmation never closes itself: Escape and clicks beside it do nothing.
        await page.keyboard.press('Escape');
        await page.mouse.click(5, 5);
        await settled(page);
        assert.equal(await dialog.count(), 1);
        assert.equal((await focusState(page)).inDialog, true);
        // Cancel, from the keyboard.
        for (let i = 0; i < 8 && (await focusState(page)).text !== '취소'; i++) await page.keyboard.press('Tab');
        assert.equal((await focusState(page)).text, '취소');
        await page.keyboard.press('Enter');
        await eventually(async () => assert.equal(await dialog.count(), 0));
        await eventually(async () => assert.equal((await focusState(page)).opener, true));
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('keyboard reach', () => {
  const reach = [
    {
      name: 'a cleanup rule row toggles with Space and Enter',
      open: async () => ({ answers: { get_cleaner_snapshot: await loadFixture('cleaner_scanned.json') }, nav: 'maintenance', ready: '[data-card="rules"]' }),
      target: (page) => page.locator('[data-rule]').last(),
      key: 'Space',
      done: async (page, el) => (await el.getAttribute('aria-checked')) !== (await el.evaluate((e) => e.dataset.before)),
      mark: (el) => el.evaluate((e) => (e.dataset.before = e.getAttribute('aria-checked'))),
    },
    {
      name: 'a ranking row opens its events with Enter',
      open: async () => ({ answers: { analyze_windows_logs: await loadFixture('logs_7.json') }, nav: 'diagnostics', tab: 'summary', ready: '[data-table="rankings"]' }),
      target: (page) => page.locator('tr[data-app]').first(),
      key: 'Enter',
      done: async (page) => (await page.locator('[data-tab="timeline"]').getAttribute('aria-selected')) === 'true',
    },
    {
      name: 'a folder tile opens its folder with Enter',
      open: async () => {
        const snapshot = await loadFixture('cleaner_scanned.json');
        const entries = [
          { name: 'Docs', path: 'C:\\Users\\me\\Docs', isDir: true, sizeBytes: 5_000_000, exactPath: 'C:\\Users\\me\\Docs' },
          { name: 'a.iso', path: 'C:\\Users\\me\\a.iso', isDir: false, sizeBytes: 3_000_000, exactPath: 'C:\\Users\\me\\a.iso' },
        ];
        return {
          answers: { get_cleaner_snapshot: { ...snapshot, explorePath: 'C:\\Users\\me', dirEntries: entries }, start_directory_scan: null, start_large_files_scan: null },
          nav: 'maintenance',
          tab: 'explorer',
          ready: '[data-tile="Docs"]',
        };
      },
      target: (page) => page.locator('[data-tile="Docs"]'),
      key: 'Enter',
      done: async (page) => (await recordedCalls(page, 'start_directory_scan')).some((c) => c.args.path === 'C:\\Users\\me\\Docs'),
    },
  ];
  for (const r of reach) {
    it(`${r.name}, with a focus ring`, async () => {
      const { page, context, errors } = await openApp(suite, await r.open());
      try {
        const el = r.target(page);
        await el.waitFor();
        if (r.mark) await r.mark(el);
        // Reached by Tab from the control before it.
        await el.focus();
        await page.keyboard.press('Shift+Tab');
        await page.keyboard.press('Tab');
        assert.equal(await el.evaluate((e) => e === document.activeElement), true, 'Tab does not reach it');
        assert.equal(await el.evaluate((e) => getComputedStyle(e).outlineStyle), 'solid');
        await page.keyboard.press(r.key);
        await eventually(async () => assert.equal(await r.done(page, el), true));
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  it('file rows of the explorer list are no buttons; folder rows are', async () => {
    const snapshot = await loadFixture('cleaner_scanned.json');
    const entries = [
      { name: 'Docs', path: 'C:\\Users\\me\\Docs', isDir: true, sizeBytes: 5_000_000, exactPath: 'C:\\Users\\me\\Docs' },
      { name: 'a.iso', path: 'C:\\Users\\me\\a.iso', isDir: false, sizeBytes: 3_000_000, exactPath: 'C:\\Users\\me\\a.iso' },
    ];
    const { page, context } = await openApp(suite, {
      answers: { get_cleaner_snapshot: { ...snapshot, explorePath: 'C:\\Users\\me', dirEntries: entries }, start_directory_scan: null, start_large_files_scan: null },
      nav: 'maintenance',
      tab: 'explorer',
      ready: '[data-entry="a.iso"]',
    });
    try {
      assert.equal(await page.locator('[data-entry="a.iso"]').getByRole('button', { name: 'a.iso' }).count(), 0);
      assert.equal(await page.locator('[data-entry="Docs"]').getByRole('button', { name: 'Docs' }).count(), 1);
      assert.equal(await page.locator('[data-tile="a.iso"]').getAttribute('role'), null);
      assert.equal(await page.locator('[data-tile="a.iso"]').getAttribute('tabindex'), null);
    } finally {
      await context.close();
    }
  });
});

describe('navigation', () => {
  it('each page opens at its top, whatever the last one was scrolled to', async () => {
    const { page, context } = await openApp(suite, { host: false });
    try {
      // From the overview scrolled to its end (it is the longest page) to each other page.
      for (const nav of ['hardware', 'operations', 'diagnostics', 'maintenance']) {
        await page.click('[data-nav="overview"]');
        await eventually(async () => assert.equal(await page.locator('main').getAttribute('data-page'), 'overview'));
        await page.locator('[data-score-total]').waitFor();
        await page.locator('main').evaluate((m) => {
          m.scrollTop = m.scrollHeight;
        });
        assert.ok((await page.locator('main').evaluate((m) => m.scrollTop)) > 0, 'the page could not be scrolled');
        await page.click(`[data-nav="${nav}"]`);
        await eventually(async () => assert.equal(await page.locator('main').getAttribute('data-page'), nav));
        assert.equal(await page.locator('main').evaluate((m) => m.scrollTop), 0, nav);
      }
      // The page area keeps room for its scroll bar: nothing moves when one appears.
      assert.equal(await page.locator('main').evaluate((m) => getComputedStyle(m).scrollbarGutter), 'stable');
    } finally {
      await context.close();
    }
  });
});

describe('start and stop', () => {
  it('a double click on "메모리 테스트 시작" starts the test and does not stop it', async () => {
    const overview = await loadFixture('system_overview.json');
    const small = { ...overview, availableMemoryBytes: 4096 * 1048576 };
    const { page, context } = await openApp(suite, {
      answers: { ...(await hardwareAnswers()), get_system_overview: small, start_memory_test: await loadFixture('memtest_started.json'), stop_memory_test: await loadFixture('memtest_idle.json') },
      nav: 'hardware',
      tab: 'memtest',
    });
    try {
      await page.getByRole('button', { name: '메모리 테스트 시작' }).dblclick();
      await page.getByRole('button', { name: '즉시 중단' }).waitFor();
      await settled(page);
      assert.equal((await recordedCalls(page, 'start_memory_test')).length, 1);
      assert.equal((await recordedCalls(page, 'stop_memory_test')).length, 0);
      // Once the new state is drawn, one press on it works.
      await page.getByRole('button', { name: '즉시 중단' }).click();
      await eventually(async () => assert.equal((await recordedCalls(page, 'stop_memory_test')).length, 1));
    } finally {
      await context.close();
    }
  });
});

// Relative luminance and contrast ratio (WCAG 2), computed in the page from the
// colours the built style sheet gives.
const contrastHelpers = () => {
  const parse = (c) => {
    const m = c.match(/rgba?\(([^)]+)\)/);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return { r, g, b, a };
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a),
    g: top.g * top.a + under.g * (1 - top.a),
    b: top.b * top.a + under.b * (1 - top.a),
    a: 1,
  });
  const lum = ({ r, g, b }) => {
    const f = (v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const ratio = (a, b) => {
    const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  // The colour behind an element: its own and its ancestors' backgrounds laid over the page.
  const background = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c && c.a > 0) layers.push(c);
      if (c && c.a === 1) break;
    }
    let bg = { r: 11, g: 13, b: 17, a: 1 };
    for (const c of layers.reverse()) bg = over(c, bg);
    return bg;
  };
  return { parse, over, ratio, background };
};

describe('contrast', () => {
  it("the theme's text colours on its surfaces and its two button styles reach 4.5 : 1", async () => {
    const { page, context } = await openApp(suite, { host: false });
    try {
      const results = await page.evaluate((helpers) => {
          const { parse, over, ratio } = new Function(`return (${helpers})()`)();
          const surfaces = { page: '#0b0d11', card: '#12151c', raised: '#181c25', hover: '#202633' };
          const texts = ['text-ink', 'text-gray-200', 'text-gray-300', 'text-gray-400', 'text-gray-500', 'text-emerald-300', 'text-emerald-400', 'text-amber-300', 'text-amber-400', 'text-rose-300', 'text-rose-400', 'text-sky-300', 'text-sky-400'];
          const box = document.createElement('div');
          box.style.color = 'rgb(1, 2, 3)';
          document.body.append(box);
          const out = [];
          for (const cls of texts) {
            const el = document.createElement('span');
            el.className = cls;
            box.append(el);
            const c = parse(getComputedStyle(el).color);
            if (c.r === 1 && c.g === 2 && c.b === 3) {
              out.push({ pair: cls, missing: true });
              continue;
            }
            for (const [name, hex] of Object.entries(surfaces)) {
              const n = parseInt(hex.slice(1), 16);
              const bg = { r: n >> 16, g: (n >> 8) & 255, b: n & 255, a: 1 };
              out.push({ pair: `${cls} on ${name}`, ratio: ratio(over(c, bg), bg) });
            }
          }
          for (const cls of ['btn-primary', 'btn-danger']) {
            const el = document.createElement('button');
            el.className = cls;
            box.append(el);
            const s = getComputedStyle(el);
            out.push({ pair: cls, ratio: ratio(parse(s.color), parse(s.backgroundColor)) });
          }
          box.remove();
          return out;
        }, contrastHelpers.toString());
      assert.deepEqual(results.filter((r) => r.missing).map((r) => r.pair), []);
      const low = results.filter((r) => r.ratio < 4.5).map((r) => `${r.pair}: ${r.ratio.toFixed(2)}`);
      assert.deepEqual(low, []);
    } finally {
      await context.close();
    }
  });

  // Every page and tab, in the preview and on the fake host's saved answers
  // (which fill the tables, the result boxes and the warnings).
  const everyView = [
    ['overview'],
    ...['blackbox', 'summary', 'timeline', 'dumps_ai'].map((t) => ['diagnostics', t]),
    ...['processes', 'disks', 'memtest'].map((t) => ['hardware', t]),
    ...['rules', 'explorer', 'duplicates', 'security'].map((t) => ['maintenance', t]),
    ...['repair', 'report', 'schedule', 'updater'].map((t) => ['operations', t]),
  ];
  for (const host of [false, true]) {
    it(`small text on every page and tab reaches 4.5 : 1 against what is behind it (${host ? 'saved answers' : 'preview'}; chart axis labels aside)`, async () => {
      const saved = async () => ({
        answers: {
          analyze_windows_logs: await loadFixture('logs_7.json'),
          get_blackbox_status: await loadFixture('blackbox_status_unclosed.json'),
          list_blackbox_sessions: await loadFixture('blackbox_sessions.json'),
          check_ollama_status: await loadFixture('ollama_models.json'),
          get_top_processes: await loadFixture('top_processes.json'),
          get_startup_apps: await loadFixture('startup_apps.json'),
          get_memory_test_status: await loadFixture('memtest_completed.json'),
          get_cleaner_snapshot: await loadFixture('cleaner_scanned.json'),
          list_outdated_apps: await loadFixture('winget_list.json'),
          parse_sfc_cbs_log: await loadFixture('sfc_summary.json'),
          get_repair_history: await loadFixture('repair_history.json'),
        },
      });
      const { page, context } = await openApp(suite, host ? await saved() : { host: false });
      try {
        const low = [];
        for (const [nav, tab] of everyView) {
          await page.click(`[data-nav="${nav}"]`);
          if (tab) await page.click(`[data-tab="${tab}"]`);
          await settled(page);
          const found = await page.evaluate((helpers) => {
            const { parse, over, ratio, background } = new Function(`return (${helpers})()`)();
            const out = [];
            const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
            for (let n = walker.nextNode(); n; n = walker.nextNode()) {
              const el = n.parentElement;
              // The charts' axis labels keep the charts' own grey.
              if (!el || !n.textContent.trim() || el.closest('svg')) continue;
              if (el.closest('[disabled], [aria-disabled="true"]')) continue;
              const r = el.getBoundingClientRect();
              if (r.width === 0 || r.height === 0) continue;
              const s = getComputedStyle(el);
              if (s.visibility === 'hidden') continue;
              let faded = false;
              for (let e = el; e; e = e.parentElement) if (Number(getComputedStyle(e).opacity) < 1) faded = true;
              if (faded) continue;
              const large = parseFloat(s.fontSize) >= 24 || (parseFloat(s.fontSize) >= 18.66 && Number(s.fontWeight) >= 700);
              if (large) continue;
              const bg = background(el);
              const c = ratio(over(parse(s.color), bg), bg);
              if (c < 4.5) out.push(`"${n.textContent.trim().slice(0, 30)}" ${s.color} ${c.toFixed(2)}`);
            }
            return out;
          }, contrastHelpers.toString());
          low.push(...found.map((f) => `${nav}${tab ? `/${tab}` : ''}: ${f}`));
        }
        assert.deepEqual([...new Set(low)], []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('native controls', () => {
  it('drop-down lists and check boxes are dark, each list with one chevron', async () => {
    const { page, context } = await openApp(suite, { host: false });
    try {
      const seen = [];
      for (const [nav, tab] of [['hardware', 'memtest'], ['operations', 'report'], ['operations', 'schedule']]) {
        await page.click(`[data-nav="${nav}"]`);
        await page.click(`[data-tab="${tab}"]`);
        await settled(page);
        seen.push(
          ...(await page.evaluate(() =>
            [...document.querySelectorAll('main select, main input[type=checkbox]')].map((el) => {
              const s = getComputedStyle(el);
              return {
                tag: el.tagName.toLowerCase(),
                scheme: s.colorScheme,
                chevron: s.backgroundImage.includes('svg'),
                extraIcons: el.tagName === 'SELECT' ? el.parentElement.querySelectorAll(':scope > svg').length : 0,
                accent: s.accentColor,
              };
            }),
          )),
        );
      }
      assert.ok(seen.some((c) => c.tag === 'select'), 'no drop-down list was looked at');
      for (const c of seen) {
        assert.match(c.scheme, /dark/, `${c.tag} is not dark`);
        if (c.tag === 'select') {
          assert.equal(c.chevron, true, 'a list without its chevron');
          assert.equal(c.extraIcons, 0, 'a list with a second chevron');
        } else {
          assert.equal(c.accent, 'rgb(16, 185, 129)');
        }
      }
    } finally {
      await context.close();
    }
  });
});
