// What the security tab computes: the four posture rows, the state chip of a
// row, the upgrade output text and the one-after-the-other bulk upgrade.
import { firewallState, UNKNOWN_STATE_TEXT } from '../../lib/posture';
import type { ActionResult, SecurityPosture, WingetApp } from '../../lib/types';

export interface PostureRow {
  label: string;
  ok: boolean | null | undefined;
}

/** The four rows in their order; without a posture every row is unknown. */
export function postureRows(posture: SecurityPosture | null): PostureRow[] {
  const firewall = firewallState(posture);
  let tpm: boolean | null | undefined;
  if (posture) tpm = posture.tpmReady === true || posture.tpmReady === false ? posture.tpmReady : posture.tpmPresent;
  return [
    { label: 'Windows Defender', ok: posture ? posture.defenderEnabled : undefined },
    { label: '실시간 악성코드 감시', ok: posture ? posture.realTimeProtection : undefined },
    { label: '방화벽 (개인/공용)', ok: firewall },
    { label: 'TPM 보안 모듈', ok: tpm },
  ];
}

export type StatusChip = { text: '활성' | '비활성' | typeof UNKNOWN_STATE_TEXT; tone: 'emerald' | 'rose' | 'neutral' };

export function statusChip(ok: boolean | null | undefined): StatusChip {
  if (ok === true) return { text: '활성', tone: 'emerald' };
  if (ok === false) return { text: '비활성', tone: 'rose' };
  return { text: UNKNOWN_STATE_TEXT, tone: 'neutral' };
}

/** The output card's text: stdout, else stderr, else "(출력 없음)". */
export function upgradeOutputText(result: ActionResult): string {
  if (result.stdout) return result.stdout;
  if (result.stderr) return result.stderr;
  return '(출력 없음)';
}

/**
 * The bulk run's targets: the listed apps whose id is selected, in the list's
 * order. winget can list one package twice (in its second table); it is
 * upgraded once.
 */
export function bulkTargets(apps: WingetApp[], selectedIds: string[]): WingetApp[] {
  const chosen = new Set(selectedIds);
  const taken = new Set<string>();
  return apps.filter((a) => {
    if (!chosen.has(a.id) || taken.has(a.id)) return false;
    taken.add(a.id);
    return true;
  });
}

/** "전체 선택": every listed id once, in list order. */
export function allAppIds(apps: WingetApp[]): string[] {
  return [...new Set(apps.map((a) => a.id))];
}

export function withoutApp(apps: WingetApp[], id: string): WingetApp[] {
  return apps.filter((a) => a.id !== id);
}

export interface BulkUpgradeSteps {
  upgrade: (id: string) => Promise<ActionResult>;
  /** Before each request. */
  onStart: (app: WingetApp) => void;
  /** After each answer. */
  onResult: (app: WingetApp, result: ActionResult) => void;
}

export type BulkOutcome = { kind: 'done' } | { kind: 'rejected'; error: unknown };

/**
 * Upgrades the targets strictly one after the other. A refused upgrade
 * (success false) goes on to the next; a rejection ends the run at once.
 */
export async function runBulkUpgrade(targets: WingetApp[], steps: BulkUpgradeSteps): Promise<BulkOutcome> {
  for (const app of targets) {
    steps.onStart(app);
    let result: ActionResult;
    try {
      result = await steps.upgrade(app.id);
    } catch (error) {
      return { kind: 'rejected', error };
    }
    steps.onResult(app, result);
  }
  return { kind: 'done' };
}
