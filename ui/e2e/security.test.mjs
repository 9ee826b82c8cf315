// The security tab of the maintenance page on the fake host: the posture
// rows, the winget list from a real listing, single upgrades and the
// confirmed bulk upgrade; and the same tab in the browser preview.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artefactDir, eventually, loadFixture, openApp, pageSuite, until } from './harness.mjs';
import { recordedCalls, release, setAnswers } from './fakehost.mjs';

const suite = pageSuite();

async function open(config = {}) {
  const answers = {
    get_reliability_history: [],
    list_outdated_apps: await loadFixture('winget_list.json'),
    upgrade_winget_app: await loadFixture('winget_upgrade_ok.json'),
    ...(config.answers ?? {}),
  };
  return openApp(suite, { ...config, answers, nav: 'maintenance', tab: 'security', ready: '[data-panel="security"]' });
}

const chips = (page) => page.locator('[data-status-row] [data-chip]').allInnerTexts();
const heading = (page) => page.locator('[data-winget-heading]').innerText();
const appIds = (page) => page.locator('[data-table="winget"] tbody tr[data-app-id]').evaluateAll((rows) => rows.map((r) => r.dataset.appId));
const row = (page, id) => page.locator(`tr[data-app-id="${id}"]`).first();
const toast = (page, type, text) => page.locator(`[data-toast="${type}"]`, { hasText: text });
const bulkButton = (page) => page.getByRole('button', { name: /^선택 일괄 업데이트/ });
const calledIds = async (page) => (await recordedCalls(page, 'upgrade_winget_app')).map((c) => c.args.appId);

describe('security posture', () => {
  it('shows the posture the backend answered and reloads it on 재조회', async () => {
    const { page, context, errors } = await open({
      answers: {
        get_security_posture: {
          defenderEnabled: true, realTimeProtection: false, firewallDomain: false, firewallPrivate: true,
          firewallPublic: null, tpmPresent: true, tpmReady: null,
        },
      },
    });
    try {
      assert.deepEqual(
        await page.locator('[data-status-row]').evaluateAll((rows) => rows.map((r) => r.dataset.statusRow)),
        ['Windows Defender', '실시간 악성코드 감시', '방화벽 (개인/공용)', 'TPM 보안 모듈'],
      );
      // The public profile unread: the firewall is unknown, not off.
      assert.deepEqual(await chips(page), ['활성', '비활성', '확인 불가', '활성']);
      const before = (await recordedCalls(page, 'get_security_posture')).length;
      await setAnswers(page, { get_security_posture: await loadFixture('security_posture.json') });
      await page.getByRole('button', { name: '재조회' }).click();
      // The real answer on this machine: every value unknown.
      await until(async () => (await chips(page))[0] === '확인 불가', 'the reloaded posture');
      assert.deepEqual(await chips(page), ['확인 불가', '확인 불가', '확인 불가', '확인 불가']);
      assert.equal((await recordedCalls(page, 'get_security_posture')).length, before + 1);
      assert.equal((await recordedCalls(page, 'get_reliability_history')).length, before + 1);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('without a posture reads 확인 불가 on every row, the firewall too', async () => {
    const { page, context } = await open({ fail: { get_security_posture: '보안 상태 조회 실패' } });
    try {
      assert.deepEqual(await chips(page), ['확인 불가', '확인 불가', '확인 불가', '확인 불가']);
      // No toast for the shell's silent load.
      assert.equal(await page.locator('[data-toast]', { hasText: '보안 상태 조회 실패' }).count(), 0);
    } finally {
      await context.close();
    }
  });
});

describe('winget list and upgrades', () => {
  it('lists the real table, upgrades one row and keeps a refused one', async () => {
    const list = await loadFixture('winget_list.json');
    const { page, context, errors } = await open({ hold: ['upgrade_winget_app'] });
    try {
      await row(page, 'Kakao.KakaoTalk').waitFor();
      assert.equal(await heading(page), `WinGet 구버전 소프트웨어 보안 · 업데이트 감사 (${list.length}개)`);
      assert.deepEqual(await appIds(page), list.map((a) => a.id));
      assert.deepEqual((await recordedCalls(page, 'list_outdated_apps')).map((c) => c.args), [{}]);
      const kakao = row(page, 'Kakao.KakaoTalk');
      assert.deepEqual((await kakao.locator('td').allInnerTexts()).slice(1), ['카카오톡', 'Kakao.KakaoTalk', '3.9.0.3413', '4.0.0.3545', '업데이트']);

      // Select one row, then upgrade another by its own button: no dialog.
      await row(page, '7zip.7zip').getByRole('button', { name: /선택$/ }).click();
      assert.equal(await bulkButton(page).innerText(), '선택 일괄 업데이트 (1)');
      await kakao.getByRole('button', { name: '업데이트', exact: true }).click();
      await kakao.getByRole('button', { name: '설치 중...' }).waitFor();
      assert.equal(await page.getByRole('dialog').count(), 0);
      // While it runs: every row button and the bulk button are off, the check is not.
      assert.equal(await page.locator('[data-table="winget"] tbody button:has-text("업데이트"):not([disabled])').count(), 0);
      assert.equal(await bulkButton(page).isDisabled(), true);
      assert.equal(await page.getByRole('button', { name: '업데이트 확인' }).isDisabled(), false);
      await page.screenshot({ path: join(artefactDir, 'security_upgrading.png'), fullPage: true });
      await release(page, 'upgrade_winget_app');
      await toast(page, 'success', '카카오톡 업데이트 완료').waitFor();
      assert.equal(await page.locator('tr[data-app-id="Kakao.KakaoTalk"]').count(), 0);
      assert.equal(await heading(page), `WinGet 구버전 소프트웨어 보안 · 업데이트 감사 (${list.length - 1}개)`);
      const ok = await loadFixture('winget_upgrade_ok.json');
      assert.equal(await page.locator('[data-card="upgrade-output"] h3').innerText(), ok.title);
      assert.equal(await page.locator('[data-upgrade-exit]').innerText(), `Exit 0 · ${ok.durationMs} ms`);
      assert.equal(await page.locator('[data-upgrade-output]').innerText(), ok.stdout);

      // A non-zero exit: a warning with the code; the row stays.
      await setAnswers(page, { upgrade_winget_app: await loadFixture('winget_upgrade_refused.json') });
      await row(page, 'Zoom.Zoom').getByRole('button', { name: '업데이트', exact: true }).click();
      await release(page, 'upgrade_winget_app');
      await toast(page, 'warning', 'Zoom 업데이트 종료 (코드 1)').waitFor();
      assert.equal(await page.locator('tr[data-app-id="Zoom.Zoom"]').count(), 1);
      assert.equal(await page.locator('[data-upgrade-exit]').innerText(), 'Exit 1 · 0 ms');

      // A rejection: its sentence alone; the earlier output stays.
      const rejected = (await loadFixture('winget_upgrade_rejected.json')).error;
      await page.evaluate((sentence) => {
        window.__fake.fail = { upgrade_winget_app: sentence };
      }, rejected);
      await row(page, 'Zoom.Zoom').getByRole('button', { name: '업데이트', exact: true }).click();
      await release(page, 'upgrade_winget_app');
      await toast(page, 'error', rejected).waitFor();
      assert.equal(await page.locator('[data-upgrade-exit]').innerText(), 'Exit 1 · 0 ms');
      assert.equal(await page.getByRole('button', { name: '업데이트', exact: true }).first().isDisabled(), false);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('asks before the bulk upgrade and runs the selection in list order, each package once', async () => {
    const refused = await loadFixture('winget_upgrade_refused.json');
    const { page, context, errors } = await open({
      sequences: { upgrade_winget_app: [await loadFixture('winget_upgrade_ok.json'), refused] },
    });
    try {
      await row(page, '7zip.7zip').waitFor();
      // Third row first, then the first (Edge, which winget lists twice).
      await row(page, '7zip.7zip').getByRole('button', { name: /선택$/ }).click();
      await row(page, 'Microsoft.Edge').getByRole('button', { name: /선택$/ }).click();
      assert.equal(await page.locator('[aria-pressed="true"]').count(), 3);
      await bulkButton(page).click();
      const dialog = page.getByRole('dialog', { name: '선택한 앱을 일괄 업데이트할까요?' });
      assert.match(
        await dialog.innerText(),
        /선택한 2개 프로그램을 WinGet 무인 모드로 업데이트합니다\. 실행 중인 앱은 자동으로 닫히거나 재시작될 수 있습니다\./,
      );
      await page.screenshot({ path: join(artefactDir, 'security_bulk_confirm.png') });
      await dialog.getByRole('button', { name: '취소' }).click();
      assert.equal(await dialog.count(), 0);
      assert.deepEqual(await calledIds(page), []);

      await bulkButton(page).click();
      await dialog.getByRole('button', { name: '업데이트 시작' }).click();
      await toast(page, 'success', '선택한 앱 일괄 업데이트를 완료했습니다.').waitFor();
      assert.deepEqual(await calledIds(page), ['Microsoft.Edge', '7zip.7zip']);
      // Edge (both rows) is gone; 7-Zip's upgrade was refused: listed and selected.
      assert.equal(await page.locator('tr[data-app-id="Microsoft.Edge"]').count(), 0);
      assert.equal(await row(page, '7zip.7zip').getByRole('button', { name: /선택$/ }).getAttribute('aria-pressed'), 'true');
      assert.equal(await bulkButton(page).innerText(), '선택 일괄 업데이트 (1)');
      assert.match(await heading(page), /\(5개\)$/);
      assert.equal(await page.locator('[data-upgrade-output]').innerText(), refused.stdout);
      assert.equal(await page.locator('[data-toast="warning"]').count(), 0);

      // A new listing empties the selection even with the same apps back.
      await page.getByRole('button', { name: '업데이트 확인' }).click();
      await until(async () => (await page.locator('[aria-pressed="true"]').count()) === 0, 'the selection to empty');
      assert.equal(await bulkButton(page).isDisabled(), true);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('ends a bulk run at a rejection without trying the rest', async () => {
    const { page, context } = await open({ hold: ['upgrade_winget_app'] });
    try {
      await row(page, '7zip.7zip').waitFor();
      await page.getByRole('button', { name: '전체 선택' }).click();
      assert.equal(await bulkButton(page).innerText(), '선택 일괄 업데이트 (6)');
      await bulkButton(page).click();
      await page.getByRole('dialog').getByRole('button', { name: '업데이트 시작' }).click();
      await release(page, 'upgrade_winget_app');
      await page.locator('tr[data-app-id="Microsoft.Edge"]').first().waitFor({ state: 'detached' });
      // During the run: the check and select-all are off, the boxes still work.
      assert.equal(await page.getByRole('button', { name: '업데이트 확인' }).isDisabled(), true);
      assert.equal(await page.getByRole('button', { name: '전체 선택' }).isDisabled(), true);
      await page.evaluate(() => {
        window.__fake.fail = { upgrade_winget_app: 'winget 업그레이드 실행 실패: Permission denied (os error 13)' };
      });
      await release(page, 'upgrade_winget_app');
      await toast(page, 'error', 'winget 업그레이드 실행 실패: Permission denied (os error 13)').waitFor();
      assert.deepEqual(await calledIds(page), ['Microsoft.Edge', 'Kakao.KakaoTalk']);
      assert.equal(await page.evaluate(() => window.__heldCount('upgrade_winget_app')), 0);
      assert.equal(await page.getByText('선택한 앱 일괄 업데이트를 완료했습니다.').count(), 0);
      assert.equal(await page.locator('tr[data-app-id="Kakao.KakaoTalk"]').count(), 1);
      assert.equal(await page.getByRole('button', { name: '업데이트 확인' }).isDisabled(), false);
    } finally {
      await context.close();
    }
  });

  it('keeps the list and the selection when a listing fails', async () => {
    const failed = await loadFixture('winget_list_failed.json');
    const { page, context } = await open();
    try {
      await row(page, 'Zoom.Zoom').getByRole('button', { name: /선택$/ }).click();
      await page.evaluate((sentence) => {
        window.__fake.fail = { list_outdated_apps: sentence };
      }, failed.error);
      await page.getByRole('button', { name: '업데이트 확인' }).click();
      await toast(page, 'error', `WinGet 업데이트 확인 실패: ${failed.error}`).waitFor();
      assert.equal(await row(page, 'Zoom.Zoom').getByRole('button', { name: /선택$/ }).getAttribute('aria-pressed'), 'true');
      assert.equal((await appIds(page)).length, 7);
    } finally {
      await context.close();
    }
  });

  it('shows the loading text while the first listing runs, then the empty text', async () => {
    const { page, context } = await open({ hold: ['list_outdated_apps'], answers: { list_outdated_apps: [] } });
    try {
      const body = page.locator('[data-table="winget"] tbody');
      // The listing starts in an effect of the tab's first drawing.
      await eventually(async () => assert.equal(await body.innerText(), 'WinGet 저장소에서 업데이트 목록을 조회하고 있습니다...'));
      assert.equal(await page.getByRole('button', { name: '업데이트 확인' }).isDisabled(), true);
      await release(page, 'list_outdated_apps');
      await page.getByText('업데이트가 필요한 프로그램이 없거나 조회 전입니다.').waitFor();
      assert.equal(await page.getByRole('button', { name: '전체 선택' }).isDisabled(), true);
      assert.match(await heading(page), /\(0개\)$/);
    } finally {
      await context.close();
    }
  });
});

describe('security tab in the browser preview', () => {
  it('shows every posture row on and an empty winget table', async () => {
    const { page, context, errors } = await openApp(suite, { host: false });
    try {
      await page.click('[data-nav="maintenance"]');
      await page.click('[data-tab="security"]');
      await page.getByText('업데이트가 필요한 프로그램이 없거나 조회 전입니다.').waitFor();
      assert.deepEqual(await chips(page), ['활성', '활성', '활성', '활성']);
      assert.match(await heading(page), /\(0개\)$/);
      await page.screenshot({ path: join(artefactDir, 'preview_security.png'), fullPage: true });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
