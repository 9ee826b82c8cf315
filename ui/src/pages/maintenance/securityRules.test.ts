import { describe, expect, it } from 'vitest';
import type { ActionResult, SecurityPosture, WingetApp } from '../../lib/types';
import { allAppIds, bulkTargets, postureRows, runBulkUpgrade, statusChip, upgradeOutputText } from './securityRules';

const posture = (p: Partial<SecurityPosture>): SecurityPosture => ({
  defenderEnabled: true, realTimeProtection: true, firewallDomain: true, firewallPrivate: true,
  firewallPublic: true, tpmPresent: true, tpmReady: true, ...p,
});
const chips = (p: SecurityPosture | null) => postureRows(p).map((r) => statusChip(r.ok).text);

describe('posture rows', () => {
  it('keeps the four labels in order', () => {
    expect(postureRows(null).map((r) => r.label)).toEqual([
      'Windows Defender', '실시간 악성코드 감시', '방화벽 (개인/공용)', 'TPM 보안 모듈',
    ]);
  });
  it.each<[string, SecurityPosture | null, string[]]>([
    ['no posture: every row unknown', null, ['확인 불가', '확인 불가', '확인 불가', '확인 불가']],
    ['all on', posture({}), ['활성', '활성', '활성', '활성']],
    ['public firewall unknown: the firewall is unknown, not off', posture({ firewallPublic: null }), ['활성', '활성', '확인 불가', '활성']],
    ['both firewall profiles unknown', posture({ firewallPrivate: null, firewallPublic: null }), ['활성', '활성', '확인 불가', '활성']],
    ['private firewall off, public unknown: off', posture({ firewallPrivate: false, firewallPublic: null }), ['활성', '활성', '비활성', '활성']],
    ['public firewall off', posture({ firewallPublic: false }), ['활성', '활성', '비활성', '활성']],
    ['private firewall off', posture({ firewallPrivate: false }), ['활성', '활성', '비활성', '활성']],
    ['domain firewall alone changes nothing', posture({ firewallDomain: false }), ['활성', '활성', '활성', '활성']],
    ['TPM not ready though present', posture({ tpmReady: false, tpmPresent: true }), ['활성', '활성', '활성', '비활성']],
    ['TPM readiness unknown falls back to presence', posture({ tpmReady: null, tpmPresent: true }), ['활성', '활성', '활성', '활성']],
    ['TPM both unknown', posture({ tpmReady: null, tpmPresent: null }), ['활성', '활성', '활성', '확인 불가']],
    ['Defender off, real-time unknown', posture({ defenderEnabled: false, realTimeProtection: null }), ['비활성', '확인 불가', '활성', '활성']],
  ])('%s', (_n, p, expected) => {
    expect(chips(p)).toEqual(expected);
  });
});

const result = (p: Partial<ActionResult>): ActionResult => ({
  actionId: 'winget:x', title: 'x', success: true, exitCode: 0, launchedElevated: false, stdout: '', stderr: '', durationMs: 1, ...p,
});

describe('upgrade output', () => {
  it.each([
    ['stdout first', { stdout: 'out', stderr: 'err' }, 'out'],
    ['stderr when stdout is empty', { stdout: '', stderr: 'err' }, 'err'],
    ['placeholder when both are empty', {}, '(출력 없음)'],
  ])('%s', (_n, p, expected) => {
    expect(upgradeOutputText(result(p))).toBe(expected);
  });
});

const app = (id: string): WingetApp => ({ name: `n-${id}`, id, currentVersion: '1', availableVersion: '2', source: 'winget' });
const apps = [app('a'), app('b'), app('c')];

describe('bulk upgrade', () => {
  it('takes the targets in list order, not selection order, and skips unknown ids', () => {
    expect(bulkTargets(apps, ['c', 'zz', 'a']).map((a) => a.id)).toEqual(['a', 'c']);
  });
  it('selects every listed id once', () => {
    expect(allAppIds([...apps, app('a')])).toEqual(['a', 'b', 'c']);
  });
  it('upgrades a package listed twice once', () => {
    expect(bulkTargets([...apps, app('a')], ['a', 'b']).map((a) => a.id)).toEqual(['a', 'b']);
  });

  it('runs strictly one after the other and goes on past a refused upgrade', async () => {
    const log: string[] = [];
    let inFlight = 0;
    const outcome = await runBulkUpgrade(apps, {
      upgrade: async (id) => {
        inFlight += 1;
        expect(inFlight).toBe(1);
        log.push(`req ${id}`);
        await Promise.resolve();
        inFlight -= 1;
        return result({ actionId: id, success: id !== 'b', exitCode: id === 'b' ? 5 : 0 });
      },
      onStart: (a) => log.push(`start ${a.id}`),
      onResult: (a, r) => log.push(`done ${a.id} ${r.exitCode}`),
    });
    expect(outcome).toEqual({ kind: 'done' });
    expect(log).toEqual(['start a', 'req a', 'done a 0', 'start b', 'req b', 'done b 5', 'start c', 'req c', 'done c 0']);
  });

  it('stops at the first rejection and never asks for the rest', async () => {
    const asked: string[] = [];
    const outcome = await runBulkUpgrade(apps, {
      upgrade: (id) => {
        asked.push(id);
        return id === 'b' ? Promise.reject(new Error('winget 업그레이드 실행 실패: x')) : Promise.resolve(result({}));
      },
      onStart: () => undefined,
      onResult: () => undefined,
    });
    expect(asked).toEqual(['a', 'b']);
    expect(outcome.kind).toBe('rejected');
  });
});
