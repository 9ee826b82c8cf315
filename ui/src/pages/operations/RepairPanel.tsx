// The repair tab: the SFC summary from the CBS log with the repair report,
// the four immediate and six elevated repair actions, the console of the
// last run and the repair history. Actions asked for on other pages arrive
// through pendingActionId and always go through the confirmation.
import {
  Check,
  ChevronDown,
  ChevronRight,
  Copy,
  Download,
  FileCheck,
  FolderSync,
  HardDrive,
  History,
  Network,
  Play,
  RefreshCw,
  ShieldAlert,
  Terminal,
  Trash2,
  Wrench,
} from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi } from '../../lib/backend';
import { COPIED_MS, writeClipboardText } from '../../lib/clipboard';
import { failureText } from '../../lib/host';
import type { ActionResult, RepairHistoryEntry, ReportResult, SfcCbsSummary } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { Code } from '../../widgets/Code';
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
  type RepairCatalogEntry,
  type RepairIcon,
  type Tone,
} from './repairCatalog';

export interface RepairPanelProps {
  pendingActionId: string | null;
  onClearPending: () => void;
  onNotify: (type: ToastType, text: string) => void;
}

const toneClasses: Record<Tone, string> = {
  emerald: 'bg-emerald/15 text-emerald-300',
  rose: 'bg-rose/15 text-rose-300',
  amber: 'bg-amber/15 text-amber-300',
  sky: 'bg-sky/15 text-sky-300',
  neutral: 'bg-white/[0.08] text-gray-300',
};

const icons: Record<RepairIcon, typeof Network> = {
  network: Network,
  'folder-restart': FolderSync,
  trash: Trash2,
  'shield-alert': ShieldAlert,
  wrench: Wrench,
  drive: HardDrive,
};

function Chip({ tone, children }: { tone: Tone; children: string }) {
  return <span className={`shrink-0 rounded-md px-2 py-0.5 text-xs font-semibold ${toneClasses[tone]}`}>{children}</span>;
}

function ActionCard({
  entry,
  running,
  disabled,
  onRun,
}: {
  entry: RepairCatalogEntry;
  running: boolean;
  disabled: boolean;
  onRun: () => void;
}) {
  const Icon = icons[entry.icon];
  return (
    <div className="surface-raised flex flex-col rounded-lg p-4" data-action={entry.id}>
      <div className="flex items-start justify-between gap-2">
        <h4 className="flex min-w-0 items-center gap-2 text-sm font-semibold text-white">
          <Icon className="h-4 w-4 shrink-0 text-emerald-400" />
          <span>{entry.title}</span>
        </h4>
        {entry.elevated ? <Chip tone="amber">관리자 콘솔</Chip> : <Chip tone="emerald">즉시 실행</Chip>}
      </div>
      <p className="mt-2 text-xs leading-relaxed text-gray-400">{entry.desc}</p>
      <p className="mt-2 break-all font-mono text-[11px] text-gray-500">{entry.commandPreview}</p>
      <div className="mt-auto pt-3">
        <button
          type="button"
          onClick={onRun}
          disabled={disabled}
          className="flex w-full items-center justify-center gap-1.5 rounded-lg border border-emerald/40 px-3 py-2 text-xs font-semibold text-emerald-300 hover:bg-emerald/10 disabled:opacity-40"
        >
          <Play className="h-3.5 w-3.5" />
          {running ? '실행 중...' : entry.elevated ? '관리자 권한으로 실행' : '지금 실행'}
        </button>
      </div>
    </div>
  );
}

export function RepairPanel({ pendingActionId, onClearPending, onNotify }: RepairPanelProps) {
  const [runningActionId, setRunningActionId] = useState<string | null>(null);
  const [consoleResult, setConsoleResult] = useState<ActionResult | null>(null);
  const [confirmAction, setConfirmAction] = useState<RepairCatalogEntry | null>(null);
  const [cbsSummary, setCbsSummary] = useState<SfcCbsSummary | null>(null);
  const [cbsLoading, setCbsLoading] = useState(false);
  const [srLinesOpen, setSrLinesOpen] = useState(false);
  const [historyEntries, setHistoryEntries] = useState<RepairHistoryEntry[]>([]);
  const [reportExporting, setReportExporting] = useState(false);
  const [repairReport, setRepairReport] = useState<ReportResult | null>(null);
  const [markdownCopied, setMarkdownCopied] = useState(false);

  const loadCbsAndHistory = useCallback(async () => {
    setCbsLoading(true);
    try {
      const [summary, history] = await Promise.all([backendApi.parseSfcCbsLog(), backendApi.getRepairHistory()]);
      setCbsSummary(summary);
      setHistoryEntries(history);
    } catch (e) {
      onNotify('error', `CBS.log 조회 실패: ${failureText(e)}`);
    } finally {
      setCbsLoading(false);
    }
  }, [onNotify]);

  useEffect(() => {
    // Once, when the tab is shown.
    void loadCbsAndHistory();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  // A request from another page: always cleared, confirmed when known.
  const clearPending = useRef(onClearPending);
  clearPending.current = onClearPending;
  useEffect(() => {
    if (!pendingActionId) return;
    const entry = findCatalogEntry(pendingActionId);
    clearPending.current();
    if (entry) setConfirmAction(entry);
  }, [pendingActionId]);

  const runCatalogAction = async (entry: RepairCatalogEntry) => {
    setRunningActionId(entry.id);
    try {
      const result = await backendApi.runRepairAction(entry.id);
      setConsoleResult(result);
      setHistoryEntries(await backendApi.getRepairHistory());
      const toast = runToast(entry, result);
      onNotify(toast.type, toast.text);
    } catch (e) {
      onNotify('error', `복구 실행 실패: ${failureText(e)}`);
    } finally {
      setRunningActionId(null);
    }
  };

  const exportRepairReportAs = async (format: 'html' | 'md') => {
    setReportExporting(true);
    try {
      const report = await backendApi.exportRepairReport(format);
      setRepairReport(report);
      onNotify('success', `복구 결과 리포트 저장 완료: ${report.savedPath}`);
    } catch (e) {
      onNotify('error', failureText(e));
    } finally {
      setReportExporting(false);
    }
  };

  const copyRepairMarkdown = async () => {
    if (!repairReport) return;
    try {
      await writeClipboardText(repairReport.previewMarkdown);
    } catch {
      return;
    }
    setMarkdownCopied(true);
    onNotify('success', '복구 리포트 Markdown이 클립보드에 복사되었습니다.');
    setTimeout(() => setMarkdownCopied(false), COPIED_MS);
  };

  const pressAction = (entry: RepairCatalogEntry) => {
    if (entry.elevated) setConfirmAction(entry);
    else void runCatalogAction(entry);
  };

  const immediate = repairActionCatalog.filter((e) => !e.elevated);
  const elevated = repairActionCatalog.filter((e) => e.elevated);
  const chip = cbsSummary ? cbsChip(cbsSummary.status) : null;
  const status = consoleResult ? consoleStatus(consoleResult) : null;

  const cards = (entries: RepairCatalogEntry[]) => (
    <div className="mt-4 grid grid-cols-1 gap-3 md:grid-cols-2">
      {entries.map((entry) => (
        <ActionCard
          key={entry.id}
          entry={entry}
          running={runningActionId === entry.id}
          disabled={runningActionId !== null}
          onRun={() => pressAction(entry)}
        />
      ))}
    </div>
  );

  return (
    <div className="space-y-6" data-panel="repair">
      <section className="surface-card rounded-xl p-5" data-card="sfc">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="min-w-0 flex-1">
            <h3 className="flex items-center gap-2 text-base font-bold text-white">
              <FileCheck className="h-4 w-4 shrink-0 text-emerald-400" />
              <span>
                SFC (<Code>sfc /scannow</Code>) / CBS.log 자동 분석 및 복구 리포트
              </span>
            </h3>
            <p className="mt-1 break-keep text-xs leading-relaxed text-gray-400">
              <Code>C:\Windows\Logs\CBS\CBS.log</Code>에서 최근 SFC 검사 <Code>[SR]</Code> 기록을 추출해 실제로 어떤 파일이 복구됐는지 보여주고
              리포트로 저장합니다.
            </p>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <button
              type="button"
              onClick={() => void loadCbsAndHistory()}
              disabled={cbsLoading}
              className="flex items-center gap-1.5 rounded-lg border border-white/10 px-3 py-1.5 text-xs text-gray-300 hover:bg-hover disabled:opacity-40"
            >
              <RefreshCw className={`h-3.5 w-3.5 ${cbsLoading ? 'animate-spin' : ''}`} />
              CBS.log 새로고침
            </button>
            <button
              type="button"
              onClick={() => void exportRepairReportAs('html')}
              disabled={reportExporting}
              className="flex items-center gap-1.5 rounded-lg btn-primary px-3 py-1.5 text-xs font-semibold  disabled:opacity-40"
            >
              <Download className="h-3.5 w-3.5" />
              복구 리포트 저장 (HTML)
            </button>
            <button
              type="button"
              onClick={() => void exportRepairReportAs('md')}
              disabled={reportExporting}
              className="flex items-center gap-1.5 rounded-lg border border-emerald/40 px-3 py-1.5 text-xs text-emerald-300 hover:bg-emerald/10 disabled:opacity-40"
            >
              <Download className="h-3.5 w-3.5" />
              MD 저장
            </button>
          </div>
        </div>

        {cbsSummary && chip && (
          <div className="surface-raised mt-4 rounded-lg p-4" data-cbs-box>
            <div className="flex flex-wrap items-center justify-between gap-2">
              <div className="flex min-w-0 items-center gap-2">
                <Chip tone={chip.tone}>{chip.text}</Chip>
                <span className="text-sm font-bold text-gray-100" data-cbs-summary>
                  {cbsSummary.summary}
                </span>
              </div>
              {cbsSummary.found && (
                <span className="font-mono text-xs text-gray-400" data-cbs-session>
                  {`${cbsSummary.sessionStart} ~ ${cbsSummary.sessionEnd} · ${cbsSummary.verifiedBatches}배치 검증`}
                </span>
              )}
            </div>
            {cbsSummary.repairedFiles.length > 0 && (
              <div className="mt-3" data-cbs-repaired>
                <p className="text-xs font-semibold text-emerald-300">{`복구된 파일 (${cbsSummary.repairedFiles.length}개)`}</p>
                <ul className="mt-1 space-y-0.5 font-mono text-xs text-gray-300">
                  {cbsSummary.repairedFiles.map((f, i) => (
                    <li key={i} className="break-all">{`• ${f}`}</li>
                  ))}
                </ul>
              </div>
            )}
            {cbsSummary.unrepairableFiles.length > 0 && (
              <div className="mt-3" data-cbs-unrepairable>
                <p className="text-xs font-semibold text-rose-300">
                  {`복구 불가 파일 (${cbsSummary.unrepairableFiles.length}개) — DISM 복구 후 SFC 재실행 권장`}
                </p>
                <ul className="mt-1 space-y-0.5 font-mono text-xs text-rose-300">
                  {cbsSummary.unrepairableFiles.map((f, i) => (
                    <li key={i} className="break-all">{`• ${f}`}</li>
                  ))}
                </ul>
              </div>
            )}
            {cbsSummary.keySrLines.length > 0 && (
              <div className="mt-3">
                <button
                  type="button"
                  onClick={() => setSrLinesOpen((v) => !v)}
                  aria-expanded={srLinesOpen}
                  className="flex items-center gap-1 text-xs text-gray-400 hover:text-gray-200"
                >
                  {srLinesOpen ? <ChevronDown className="h-3.5 w-3.5" /> : <ChevronRight className="h-3.5 w-3.5" />}
                  {`CBS.log 핵심 [SR] 원문 보기 (${cbsSummary.keySrLines.length}줄)`}
                </button>
                {srLinesOpen && (
                  <pre
                    className="mt-2 max-h-56 overflow-auto whitespace-pre rounded-lg border border-white/5 bg-page p-3 font-mono text-[11px] text-gray-400"
                    data-sr-lines
                  >
                    {cbsSummary.keySrLines.join('\n')}
                  </pre>
                )}
              </div>
            )}
          </div>
        )}

        {repairReport && (
          <div
            className="mt-4 flex items-center justify-between gap-3 rounded-lg border border-emerald/30 bg-emerald/10 px-3 py-2"
            data-repair-report
          >
            <span className="flex min-w-0 items-center gap-1 text-xs text-emerald-200">
              <span className="shrink-0">저장 완료: </span>
              <span className="truncate font-mono" title={repairReport.savedPath} data-saved-path>
                {repairReport.savedPath}
              </span>
            </span>
            <button
              type="button"
              onClick={() => void copyRepairMarkdown()}
              className="flex shrink-0 items-center gap-1 rounded-md border border-emerald/40 px-2.5 py-1 text-xs text-emerald-200 hover:bg-emerald/10"
            >
              {markdownCopied ? <Check className="h-3.5 w-3.5" /> : <Copy className="h-3.5 w-3.5" />}
              {markdownCopied ? '복사됨' : 'Markdown 복사'}
            </button>
          </div>
        )}
      </section>

      <section className="surface-card rounded-xl p-5" data-card="immediate">
        <h3 className="flex items-center gap-2 text-base font-bold text-white">
          <Wrench className="h-4 w-4 shrink-0 text-emerald-400" />
          즉시 실행 복구 (일반 권한)
        </h3>
        <p className="mt-1 text-xs text-gray-400">
          별도의 UAC 승인 창 없이 앱 내부에서 곧바로 실행하고 결과를 콘솔로 확인합니다.
        </p>
        {cards(immediate)}
      </section>

      <section className="surface-card rounded-xl p-5" data-card="elevated">
        <h3 className="flex items-center gap-2 text-base font-bold text-white">
          <ShieldAlert className="h-4 w-4 shrink-0 text-amber-400" />
          정밀 시스템 복구 (관리자 권한 콘솔 · 로그 자동 기록)
        </h3>
        <p className="mt-1 text-xs leading-relaxed text-gray-400">
          관리자 PowerShell 창에서 실행되며 콘솔 기록이 트랜스크립트 파일로 자동 저장되어 아래 이력에서 바로 확인할 수
          있습니다.
        </p>
        {cards(elevated)}
      </section>

      <section className="surface-card rounded-xl p-5" data-card="console">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <h3 className="flex items-center gap-2 text-base font-bold text-white">
            <Terminal className="h-4 w-4 shrink-0 text-emerald-400" />
            실행 콘솔 출력
          </h3>
          {consoleResult && status && (
            <span className="flex items-center gap-2 font-mono text-xs" data-console-header>
              <span className={status.ok ? 'text-emerald-300' : 'text-rose-300'} data-console-status>
                {status.text}
              </span>
              <span className="text-gray-500" data-console-ms>{`${consoleResult.durationMs} ms`}</span>
            </span>
          )}
        </div>
        <pre
          className="mt-3 max-h-72 overflow-auto whitespace-pre-wrap break-words rounded-lg border border-white/5 bg-page p-3 font-mono text-xs text-gray-300"
          data-console
        >
          {consoleText(consoleResult)}
        </pre>
      </section>

      {historyEntries.length > 0 && (
        <section className="surface-card rounded-xl p-5" data-card="history">
          <div className="flex items-center justify-between gap-2">
            <h3 className="flex items-center gap-2 text-base font-bold text-white">
              <History className="h-4 w-4 shrink-0 text-emerald-400" />
              {`최근 복구 실행 이력 (${historyEntries.length}건)`}
            </h3>
            <button
              type="button"
              onClick={() => void loadCbsAndHistory()}
              className="text-xs text-emerald-300 hover:text-emerald-200"
            >
              트랜스크립트 갱신
            </button>
          </div>
          <ul className="mt-3 space-y-1.5">
            {historyEntries.map((entry, index) => {
              const hc = historyChip(entry.status);
              // Two runs of one action within a second share an id.
              return (
                <li key={`${index}:${entry.id}`}>
                  <button
                    type="button"
                    onClick={() => setConsoleResult(historyAsResult(entry))}
                    className="surface-raised flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left hover:bg-hover"
                    data-history={entry.id}
                    data-history-index={index}
                  >
                    <Chip tone={hc.tone}>{hc.text}</Chip>
                    <span className="min-w-0 flex-1 truncate text-sm text-gray-200">{entry.title}</span>
                    <span className="shrink-0 font-mono text-xs text-gray-500">{entry.timestamp}</span>
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      )}

      <ConfirmDialog
        open={confirmAction !== null}
        title={confirmAction ? `${confirmAction.title} 실행` : ''}
        description={confirmAction ? confirmDescription(confirmAction) : undefined}
        confirmLabel="실행"
        onCancel={() => setConfirmAction(null)}
        onConfirm={() => {
          const entry = confirmAction;
          setConfirmAction(null);
          if (entry) void runCatalogAction(entry);
        }}
      />
    </div>
  );
}
