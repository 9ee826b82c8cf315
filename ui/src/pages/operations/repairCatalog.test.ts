import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { NET_DIAG_PRIMARY_RESOLVER } from '../../lib/constants';
import type { ActionResult, RepairHistoryEntry } from '../../lib/types';
import {
  cbsChip,
  confirmDescription,
  consoleStatus,
  consoleText,
  findCatalogEntry,
  historyAsResult,
  historyChip,
  repairActionCatalog,
  runToast,
} from './repairCatalog';

describe('catalogue', () => {
  it('holds the ten actions, the four immediate ones first', () => {
    expect(repairActionCatalog.map((e) => [e.id, e.elevated])).toEqual([
      ['flush_dns', false], ['net_diag', false], ['restart_explorer', false], ['empty_recycle_bin', false],
      ['sfc_scan', true], ['dism_restore', true], ['chkdsk_scan', true], ['reset_network', true],
      ['disable_auto_reboot', true], ['disable_fast_startup', true],
    ]);
  });
  it('names the first resolver the backend probes in the network card', () => {
    const header = readFileSync(resolve(__dirname, '../../../../src/common/constants.hpp'), 'utf8');
    const backend = /kNetDiagPrimaryResolver = "([^"]+)"/.exec(header)?.[1];
    expect(backend).toBe(NET_DIAG_PRIMARY_RESOLVER);
    expect(findCatalogEntry('net_diag')?.desc).toBe(`기본 게이트웨이, DNS 응답, 외부 핑(${backend}) 상태를 점검합니다.`);
  });
  it.each([
    ['flush_dns', 'flush_dns'],
    ['Flush_DNS', null],
    ['', null],
    [null, null],
  ])('finds %s exactly', (id, found) => {
    expect(findCatalogEntry(id)?.id ?? null).toBe(found);
  });
  it.each([
    ['flush_dns', '명령어 "ipconfig /flushdns"를 실행합니다.'],
    ['disable_fast_startup', '명령어 "Power\\HiberbootEnabled = 0"를 실행합니다. Windows UAC 권한 확인 창이 표시됩니다.'],
  ])('confirms %s', (id, text) => {
    expect(confirmDescription(findCatalogEntry(id)!)).toBe(text);
  });
});

const result = (p: Partial<ActionResult>): ActionResult => ({
  actionId: 'flush_dns', title: 'DNS 캐시 초기화', success: true, exitCode: 0, launchedElevated: false,
  stdout: '', stderr: '', durationMs: 12, ...p,
});

describe('console', () => {
  it.each([
    ['nothing yet', null, '위에서 복구 항목을 실행하거나 아래 실행 이력을 클릭하면 결과가 이곳에 표시됩니다.'],
    ['stdout only', result({ stdout: 'ok' }), '[DNS 캐시 초기화]\nok'],
    ['no stdout', result({}), '[DNS 캐시 초기화]\n(표준 출력 없음)'],
    ['stderr too', result({ stderr: 'bad' }), '[DNS 캐시 초기화]\n(표준 출력 없음)\n\n[STDERR]\nbad'],
  ])('%s', (_n, r, text) => {
    expect(consoleText(r)).toBe(text);
  });
  it.each([
    [result({}), '성공 (Exit 0)'],
    [result({ success: false, exitCode: -1 }), '실패 (Exit -1)'],
  ])('header %#', (r, text) => {
    expect(consoleStatus(r).text).toBe(text);
  });
});

const entry = (p: Partial<RepairHistoryEntry>): RepairHistoryEntry => ({
  id: 'sfc_scan-1', actionId: 'sfc_scan', title: 'SFC', timestamp: '2026-12-19 09:00:00', elevated: true,
  status: 'launched', logFile: 'x.log', outputPreview: 'started', ...p,
});

describe('history', () => {
  it.each([
    ['launched', 'launched', true, '콘솔 실행 중'],
    ['completed', 'completed', true, '완료'],
    ['failed', 'failed', false, '실패'],
    ['anything else', 'queued', true, '콘솔 실행 중'],
  ])('%s', (_n, status, success, chip) => {
    const r = historyAsResult(entry({ status: status as RepairHistoryEntry['status'] }));
    expect(r).toEqual({
      actionId: 'sfc_scan', title: 'SFC', success, exitCode: 0, launchedElevated: true, stdout: 'started', stderr: '', durationMs: 0,
    });
    expect(historyChip(status).text).toBe(chip);
  });
  it('an empty preview shows the no-output line', () => {
    expect(consoleText(historyAsResult(entry({ outputPreview: '' })))).toBe('[SFC]\n(표준 출력 없음)');
  });
});

describe('chips and toasts', () => {
  it.each([
    ['repaired', '자동 복구 완료', 'emerald'],
    ['unrepairable', '복구 실패 항목 있음', 'rose'],
    ['clean', '정상 (손상 없음)', 'sky'],
    ['not_found', '로그 없음', 'neutral'],
    ['other', '로그 없음', 'neutral'],
  ])('CBS %s', (status, text, tone) => {
    expect(cbsChip(status)).toEqual({ text, tone });
  });
  it('uses the card title with the exit code', () => {
    const e = findCatalogEntry('sfc_scan')!;
    expect(runToast(e, result({ title: 'backend title' }))).toEqual({ type: 'success', text: '시스템 파일 무결성 복구 실행 완료' });
    expect(runToast(e, result({ success: false, exitCode: -1 }))).toEqual({ type: 'warning', text: '시스템 파일 무결성 복구 종료 (코드 -1)' });
  });
});
