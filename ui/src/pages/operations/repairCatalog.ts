// The repair tab's own catalogue of the ten actions, and what the tab
// computes from the backend's answers: the console text and header, a history
// row as a console result, the chips, and the confirmation's wording.
import { NET_DIAG_PRIMARY_RESOLVER } from '../../lib/constants';
import type { ActionResult, RepairHistoryEntry, SfcCbsSummary } from '../../lib/types';

export type RepairIcon = 'network' | 'folder-restart' | 'trash' | 'shield-alert' | 'wrench' | 'drive';

export interface RepairCatalogEntry {
  id: string;
  title: string;
  desc: string;
  commandPreview: string;
  elevated: boolean;
  icon: RepairIcon;
}

export const repairActionCatalog: RepairCatalogEntry[] = [
  {
    id: 'flush_dns',
    title: 'DNS 캐시 초기화',
    desc: '웹사이트 접속 지연·이름 해석 오류를 즉시 정리합니다.',
    commandPreview: 'ipconfig /flushdns',
    elevated: false,
    icon: 'network',
  },
  {
    id: 'net_diag',
    title: '네트워크 지연 · 게이트웨이 진단',
    desc: `기본 게이트웨이, DNS 응답, 외부 핑(${NET_DIAG_PRIMARY_RESOLVER}) 상태를 점검합니다.`,
    commandPreview: 'Test-Connection + Resolve-DnsName',
    elevated: false,
    icon: 'network',
  },
  {
    id: 'restart_explorer',
    title: 'Windows 탐색기 · 작업표시줄 재시작',
    desc: '작업표시줄 멈춤·폴더 창 프리징 시 explorer.exe를 재시작합니다.',
    commandPreview: 'Stop/Start explorer.exe',
    elevated: false,
    icon: 'folder-restart',
  },
  {
    id: 'empty_recycle_bin',
    title: 'Windows 휴지통 비우기',
    desc: '삭제 후 휴지통에 남아 있는 파일을 비워 공간을 회수합니다.',
    commandPreview: 'Clear-RecycleBin -Force',
    elevated: false,
    icon: 'trash',
  },
  {
    id: 'sfc_scan',
    title: '시스템 파일 무결성 복구',
    desc: '손상된 Windows DLL·핵심 시스템 파일을 검사하고 복구합니다.',
    commandPreview: 'sfc /scannow',
    elevated: true,
    icon: 'shield-alert',
  },
  {
    id: 'dism_restore',
    title: 'Windows 이미지 손상 복구',
    desc: 'Windows 컴포넌트 저장소 손상을 온라인으로 복구합니다.',
    commandPreview: 'DISM /Online /Cleanup-Image /RestoreHealth',
    elevated: true,
    icon: 'wrench',
  },
  {
    id: 'chkdsk_scan',
    title: 'C: 드라이브 무결성 온라인 검사',
    desc: '재부팅 없이 C: 드라이브 파일시스템 오류 여부를 확인합니다.',
    commandPreview: 'chkdsk C: /scan',
    elevated: true,
    icon: 'drive',
  },
  {
    id: 'reset_network',
    title: '네트워크 소켓 · IP 스택 초기화',
    desc: '인터넷 먹통·VPN 충돌 시 Winsock 및 TCP/IP 스택을 초기화합니다.',
    commandPreview: 'netsh winsock reset; netsh int ip reset',
    elevated: true,
    icon: 'network',
  },
  {
    id: 'disable_auto_reboot',
    title: 'BSOD 자동 재부팅 끄기',
    desc: '블루스크린 정지 코드를 화면에 유지해 숨겨진 크래시 원인을 확인합니다.',
    commandPreview: 'CrashControl\\AutoReboot = 0',
    elevated: true,
    icon: 'shield-alert',
  },
  {
    id: 'disable_fast_startup',
    title: 'Windows 빠른 시작 끄기',
    desc: '종료·재부팅 시 커널 하이버네이션 복귀 꼬임으로 인한 전원 오류를 차단합니다.',
    commandPreview: 'Power\\HiberbootEnabled = 0',
    elevated: true,
    icon: 'shield-alert',
  },
];

export function findCatalogEntry(id: string | null | undefined): RepairCatalogEntry | null {
  if (!id) return null;
  return repairActionCatalog.find((e) => e.id === id) ?? null;
}

/** The confirmation's description; elevated actions add the UAC sentence. */
export function confirmDescription(entry: RepairCatalogEntry): string {
  const base = `명령어 "${entry.commandPreview}"를 실행합니다.`;
  return entry.elevated ? `${base} Windows UAC 권한 확인 창이 표시됩니다.` : base;
}

export const CONSOLE_PLACEHOLDER = '위에서 복구 항목을 실행하거나 아래 실행 이력을 클릭하면 결과가 이곳에 표시됩니다.';

/** The console block for a result. */
export function consoleText(result: ActionResult | null): string {
  if (!result) return CONSOLE_PLACEHOLDER;
  let text = `[${result.title}]\n${result.stdout ? result.stdout : '(표준 출력 없음)'}`;
  if (result.stderr) text += `\n\n[STDERR]\n${result.stderr}`;
  return text;
}

/** The console header's status text: "성공 (Exit 0)" or "실패 (Exit -1)". */
export function consoleStatus(result: ActionResult): { text: string; ok: boolean } {
  return { text: `${result.success ? '성공' : '실패'} (Exit ${result.exitCode})`, ok: result.success };
}

/** A history row shown in the console: exit code 0 and 0 ms, whatever happened. */
export function historyAsResult(entry: RepairHistoryEntry): ActionResult {
  return {
    actionId: entry.actionId,
    title: entry.title,
    success: entry.status !== 'failed',
    exitCode: 0,
    launchedElevated: entry.elevated,
    stdout: entry.outputPreview,
    stderr: '',
    durationMs: 0,
  };
}

export type Tone = 'emerald' | 'rose' | 'amber' | 'sky' | 'neutral';

export function historyChip(status: string): { text: string; tone: Tone } {
  if (status === 'completed') return { text: '완료', tone: 'emerald' };
  if (status === 'failed') return { text: '실패', tone: 'rose' };
  return { text: '콘솔 실행 중', tone: 'amber' };
}

export function cbsChip(status: SfcCbsSummary['status'] | string): { text: string; tone: Tone } {
  if (status === 'repaired') return { text: '자동 복구 완료', tone: 'emerald' };
  if (status === 'unrepairable') return { text: '복구 실패 항목 있음', tone: 'rose' };
  if (status === 'clean') return { text: '정상 (손상 없음)', tone: 'sky' };
  return { text: '로그 없음', tone: 'neutral' };
}

/** The toast after a run: success with the card's title, else a warning with the exit code. */
export function runToast(entry: RepairCatalogEntry, result: ActionResult): { type: 'success' | 'warning'; text: string } {
  return result.success
    ? { type: 'success', text: `${entry.title} 실행 완료` }
    : { type: 'warning', text: `${entry.title} 종료 (코드 ${result.exitCode})` };
}
