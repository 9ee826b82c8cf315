// What each page says after a job was stopped, a call failed, a value is not
// known or a check found nothing new, on the fake host: one row per state,
// with the words and the tone it must show and the words it must not; and
// what the refresh buttons show while and after they work.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, eventually, loadFixture, openApp, pageSuite, settled, until } from './harness.mjs';
import { recordedCalls, release } from './fakehost.mjs';

const suite = pageSuite();

const text = (page, selector) => page.locator(selector).first().innerText();
const attr = (page, selector, name) => page.locator(selector).first().getAttribute(name);

const unknownPosture = async () => loadFixture('security_posture.json');
const cleanedItems = (await loadFixture('cleaner_cleaned.json')).cleanResult.totalDeletedItems;

const cases = [
  {
    name: 'a stopped clean says it was stopped, in the warning tone',
    config: async () => {
      const cleaned = await loadFixture('cleaner_cleaned.json');
      return {
        nav: 'maintenance',
        ready: '[data-clean-result]',
        answers: { get_cleaner_snapshot: { ...cleaned, cleanJob: { ...cleaned.cleanJob, cancelled: true } } },
      };
    },
    steps: [
      ['see', '[data-clean-result]', new RegExp(`^\\[정리 중단\\] 중단 전 확보: [\\d.]+\u00a0[KMG]?B · 처리 항목 ${cleanedItems}개`), { 'data-tone': 'amber' }],
    ],
    never: ['[정리 완료]'],
  },
  {
    name: 'a finished clean still reads as done',
    config: async () => ({
      nav: 'maintenance',
      ready: '[data-clean-result]',
      answers: { get_cleaner_snapshot: await loadFixture('cleaner_cleaned.json') },
    }),
    steps: [['see', '[data-clean-result]', /^\[정리 완료\] 확보: /, { 'data-tone': 'emerald' }]],
    never: ['[정리 중단]'],
  },
  {
    name: 'a RAM test stopped before its first step says it was stopped, without a check mark or the set-up step',
    config: async () => {
      const started = await loadFixture('memtest_started.json');
      const stopped = { ...started, state: 'cancelled', message: '사용자에 의해 중단됨 (누적 0.0 GB 검증, 0.0초, 오류 0건)' };
      return { nav: 'hardware', tab: 'memtest', ready: '[data-card="memtest-status"]', answers: { get_memory_test_status: stopped } };
    },
    steps: [
      ['see', '[data-progress-line]', '중단됨 · 진행률 0.0% · Pass 1/1'],
      ['see', '[data-card="memtest-status"]', null, { 'data-mark': 'stopped' }],
      ['see', '[data-status-message]', '사용자에 의해 중단됨 (누적 0.0 GB 검증, 0.0초, 오류 0건)'],
    ],
    never: ['(초기화 중)'],
  },
  {
    name: 'a RAM test that could not run says it failed',
    config: async () => {
      const started = await loadFixture('memtest_started.json');
      const failed = { ...started, state: 'error', message: 'VirtualAlloc 실패 (128 MB 요청 — 가용 메모리 부족)' };
      return { nav: 'hardware', tab: 'memtest', ready: '[data-card="memtest-status"]', answers: { get_memory_test_status: failed } };
    },
    steps: [
      ['see', '[data-progress-line]', '실패 · 진행률 0.0% · Pass 1/1'],
      ['see', '[data-card="memtest-status"]', null, { 'data-mark': 'failed' }],
    ],
    never: ['(초기화 중)'],
  },
  {
    name: 'a firewall nobody could read is unknown on the overview',
    config: async () => ({ answers: { get_security_posture: await unknownPosture() } }),
    steps: [
      ['see', '[data-security="firewall"]', '확인 불가', { 'data-tone': 'neutral' }],
      ['see', '[data-security="rtp"]', '확인 불가', { 'data-tone': 'neutral' }],
    ],
    never: ['점검 필요'],
  },
  {
    name: 'a firewall nobody could read is unknown on the security tab',
    config: async () => ({
      nav: 'maintenance',
      tab: 'security',
      ready: '[data-panel="security"]',
      answers: { get_security_posture: await unknownPosture(), get_reliability_history: [], list_outdated_apps: [] },
    }),
    steps: [['see', '[data-status-row="방화벽 (개인/공용)"] [data-chip]', '확인 불가', { 'data-tone': 'neutral' }]],
    never: ['비활성'],
  },
  {
    name: 'a firewall with one profile off is off on both pages',
    config: async () => ({
      answers: { get_security_posture: { ...(await unknownPosture()), firewallPrivate: false, firewallPublic: null } },
    }),
    steps: [
      ['see', '[data-security="firewall"]', '점검 필요', { 'data-tone': 'amber' }],
      ['click', '[data-nav="maintenance"]'],
      ['click', '[data-tab="security"]'],
      ['see', '[data-status-row="방화벽 (개인/공용)"] [data-chip]', '비활성', { 'data-tone': 'rose' }],
    ],
    never: [],
  },
  {
    name: 'a failed WinGet listing says the listing failed, not that nothing needs updating',
    config: async () => ({
      nav: 'maintenance',
      tab: 'security',
      ready: '[data-listing-error]',
      answers: { get_reliability_history: [] },
      fail: { list_outdated_apps: (await loadFixture('winget_list_failed.json')).error },
    }),
    steps: [
      ['see', '[data-table="winget"] [data-listing-error]', `WinGet 업데이트 확인 실패: ${(await loadFixture('winget_list_failed.json')).error}`],
    ],
    never: ['업데이트가 필요한 프로그램이 없거나 조회 전입니다.'],
  },
  {
    name: 'an update check that finds the program up to date takes the header badge away',
    config: async () => {
      const available = { ...(await loadFixture('update_check_available.json')), latestVersion: '9.9.9' };
      return {
        answers: { save_app_settings: await loadFixture('app_settings.json') },
        sequences: { check_for_updates: [available, await loadFixture('update_check_current.json')] },
        ready: 'button:has-text("업데이트 v9.9.9")',
      };
    },
    steps: [
      ['see', '[data-nav="operations"]', /NEW/],
      ['click', 'button:has-text("업데이트 v9.9.9")'],
      ['see', '[data-tab="updater"]', '프로그램 업데이트\nv9.9.9'],
      ['click', 'button:has-text("업데이트 확인")'],
      ['see', '[data-update-result="current"] [data-result-title]', /^최신 버전입니다/],
      ['see', '[data-tab="updater"]', '프로그램 업데이트'],
    ],
    never: ['업데이트 v9.9.9', ['[data-nav="operations"]', 'NEW']],
  },
];

// A step clicks, or waits until the page shows the words (a RegExp, or the
// whole text; null for none) and attributes.
async function run(page, steps) {
  for (const [kind, selector, want, attrs] of steps) {
    if (kind === 'click') {
      await page.locator(selector).first().click();
      continue;
    }
    await eventually(async () => {
      if (want instanceof RegExp) assert.match(await text(page, selector), want);
      else if (want !== null) assert.equal(await text(page, selector), want);
      for (const [name, value] of Object.entries(attrs ?? {})) assert.equal(await attr(page, selector, name), value, `${selector} ${name}`);
    });
  }
}

describe('states and their words', () => {
  for (const c of cases) {
    it(c.name, async () => {
      const config = await c.config();
      // The posture is taken only together with the reliability history.
      config.answers = { get_reliability_history: [], ...config.answers };
      const { page, context, errors } = await openApp(suite, config);
      try {
        await run(page, c.steps);
        // Read once, after what the state must show has been drawn.
        for (const entry of c.never) {
          const [selector, words] = typeof entry === 'string' ? ['body', entry] : entry;
          assert.ok(!(await text(page, selector)).includes(words), `"${words}" is shown in ${selector}`);
        }
        const slug = c.name.replace(/[^a-z]+/gi, '_').slice(0, 60);
        await page.screenshot({ path: join(artefactDir, `states_${slug}.png`), fullPage: true });
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

// The refresh buttons of data the shell holds: each shows that it works while
// its call runs, takes no second press then, and says when it has finished or
// that it failed (the earlier values staying).
const refreshes = [
  {
    name: 'disks',
    open: { nav: 'hardware', tab: 'disks' },
    ready: '[data-disk]',
    card: '[data-card="disks"]',
    command: 'get_physical_disks_health',
    kept: '[data-disk]',
  },
  {
    name: 'security posture',
    open: {
      nav: 'maintenance',
      tab: 'security',
      answers: {
        list_outdated_apps: [],
        get_security_posture: {
          defenderEnabled: true, realTimeProtection: true, firewallDomain: true, firewallPrivate: true,
          firewallPublic: false, tpmPresent: true, tpmReady: true,
        },
      },
    },
    // Every row reads 확인 불가 until the start-up answer is in.
    ready: '[data-status-row="Windows Defender"] [data-chip]:text-is("활성")',
    card: '[data-card="posture"]',
    command: 'get_security_posture',
    kept: '[data-status-row] [data-chip]',
  },
];

describe('refresh buttons show their work', () => {
  for (const r of refreshes) {
    it(`${r.name}: working, done, failed`, async () => {
      const config = { ...r.open, hold: [r.command], answers: { get_reliability_history: [], ...r.open.answers } };
      const { page, context, errors } = await openApp(suite, config);
      try {
        const card = page.locator(r.card);
        const button = card.getByRole('button', { name: '재조회' });
        const state = card.locator('[data-refresh-state]');
        // The start-up load was held too: let it through before the first press.
        await release(page, r.command);
        await page.locator(r.ready).first().waitFor();
        const before = (await recordedCalls(page, r.command)).length;
        assert.equal(await state.count(), 0);

        await button.click();
        await until(async () => (await state.getAttribute('data-refresh-state')) === 'working', 'the working sign');
        assert.equal(await state.innerText(), '조회 중...');
        assert.equal(await button.isDisabled(), true);
        assert.equal(await button.getAttribute('aria-busy'), 'true');
        assert.match(await button.locator('svg').getAttribute('class'), /animate-spin/);
        await button.click({ force: true });
        await settled(page);
        assert.equal((await recordedCalls(page, r.command)).length, before + 1, 'a second press while working is not taken');
        await page.screenshot({ path: join(artefactDir, `refresh_${r.name.replace(/ /g, '_')}_working.png`) });

        await release(page, r.command);
        await until(async () => (await state.getAttribute('data-refresh-state')) === 'done', 'the done sign');
        assert.match(await state.innerText(), /^\d{2}:\d{2}:\d{2} 조회 완료$/);
        assert.equal(await button.isDisabled(), false);
        assert.doesNotMatch((await button.locator('svg').getAttribute('class')) ?? '', /animate-spin/);

        // A failed reload says so; what was shown stays.
        const shown = await page.locator(r.kept).allInnerTexts();
        await page.evaluate((cmd) => {
          window.__fake.fail = { [cmd]: '장치 정보를 읽을 수 없습니다.' };
        }, r.command);
        await button.click();
        await release(page, r.command);
        await until(async () => (await state.getAttribute('data-refresh-state')) === 'failed', 'the failed sign');
        assert.equal(await state.innerText(), '조회 실패: 장치 정보를 읽을 수 없습니다. (이전 정보를 표시합니다)');
        assert.deepEqual(await page.locator(r.kept).allInnerTexts(), shown);
        assert.equal(await button.isDisabled(), false);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});
