// The maintenance page's disk-job panel: the rules tab (rule scan, safe
// selection, dry run and confirmed clean); the explorer and duplicates tabs
// share its state while the panel lives.
import { Eye, FolderOpen, RefreshCw, ShieldCheck, Square, SquareCheck, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { backendApi } from '../../lib/backend';
import { failureText } from '../../lib/host';
import { formatBytes } from '../../lib/format';
import type { CleanRule, CleanerSnapshot } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { pressKeys } from '../../widgets/keyboard';
import {
  autoSelection,
  cleanerBusy as isCleanerBusy,
  cleanResultLine,
  duplicateCopyPaths,
  wastedTotal,
  hiddenRuleCount,
  isRunning,
  safeRuleIds,
  selectedBytes,
  selectedRules,
  toggleId,
  visibleRules,
} from './cleanerRules';
import { exploreRequest, parentTarget } from './explorerRules';
import { DuplicatesTab } from './DuplicatesTab';
import { ExplorerTab, type DeleteTarget } from './ExplorerTab';
import { JobProgressCard } from './JobProgressCard';

export type CleanerSubTab = 'rules' | 'explorer' | 'duplicates';

export interface CleanerPanelProps {
  activeSubTab: CleanerSubTab;
  snapshot: CleanerSnapshot | null;
  defaultExplorePath: string;
  onRefreshSnapshot: () => Promise<void> | void;
  onNotify: (type: ToastType, text: string) => void;
}

export function CleanerPanel({ activeSubTab, snapshot, defaultExplorePath, onRefreshSnapshot, onNotify }: CleanerPanelProps) {
  const [selectedRuleIds, setSelectedRuleIds] = useState<string[]>([]);
  const [showEmptyRules, setShowEmptyRules] = useState(false);
  const [cleanConfirmOpen, setCleanConfirmOpen] = useState(false);
  const [explorePathInput, setExplorePathInput] = useState(() => snapshot?.explorePath || defaultExplorePath);
  const [exploreError, setExploreError] = useState<string | null>(null);
  const [pendingDriveRoot, setPendingDriveRoot] = useState<string | null>(null);
  const [deleteTarget, setDeleteTarget] = useState<DeleteTarget | null>(null);
  const [duplicatePathInput, setDuplicatePathInput] = useState(defaultExplorePath);
  const [duplicateMinMb, setDuplicateMinMb] = useState(5);
  const [duplicateConfirmOpen, setDuplicateConfirmOpen] = useState(false);

  const rules = snapshot?.rules ?? [];
  const busy = isCleanerBusy(snapshot);
  const scanRunning = isRunning(snapshot?.scanJob);
  const cleanRunning = isRunning(snapshot?.cleanJob);

  // An empty selection refills with the safe caches whenever the list or the selection changes.
  useEffect(() => {
    setSelectedRuleIds((ids) => autoSelection(rules, ids));
  }, [rules, selectedRuleIds.length]);

  /** The calling pattern of every start: the call, then a fresh snapshot; a refusal as an error toast. */
  const start = async (call: () => Promise<unknown>) => {
    try {
      await call();
    } catch (e) {
      onNotify('error', failureText(e));
      return;
    }
    await onRefreshSnapshot();
  };

  const openPathInExplorer = async (path: string) => {
    try {
      await backendApi.openInExplorer(path);
    } catch (e) {
      onNotify('error', failureText(e));
    }
  };

  const runCleanExecution = (dryRun: boolean) => {
    if (selectedRuleIds.length === 0) return;
    const ids = [...selectedRuleIds];
    void start(() => backendApi.startCleanExecution(ids, dryRun));
  };

  const startExplore = async (path: string) => {
    setExplorePathInput(path);
    setExploreError(null);
    try {
      await backendApi.startDirectoryScan(path, 30);
    } catch (e) {
      setExploreError(failureText(e));
      return;
    }
    await onRefreshSnapshot();
  };

  const requestExplore = (text: string) => {
    const r = exploreRequest(text);
    if (r.kind === 'confirmRoot') setPendingDriveRoot(r.root);
    else if (r.kind === 'explore') void startExplore(r.path);
  };

  const goUpFolder = () => {
    const parent = parentTarget(explorePathInput);
    if (parent !== null) requestExplore(parent);
  };

  const startLargeFilesSearch = () => void start(() => backendApi.startLargeFilesScan(50));

  const confirmDelete = async () => {
    const target = deleteTarget;
    setDeleteTarget(null);
    if (!target) return;
    let bytes: number;
    try {
      bytes = await backendApi.deleteSinglePath(target.exactPath ?? target.path, false);
    } catch (e) {
      onNotify('error', failureText(e));
      return;
    }
    onNotify('success', `휴지통 이동 완료: ${target.name} (${formatBytes(bytes)})`);
    await onRefreshSnapshot();
  };

  const groups = snapshot?.duplicateGroups ?? [];
  const copyPaths = duplicateCopyPaths(groups);
  const wasted = wastedTotal(groups);

  const trashDuplicateCopies = async () => {
    setDuplicateConfirmOpen(false);
    if (copyPaths.length === 0) return;
    let answer: [number, number, string[]];
    try {
      answer = await backendApi.trashMultiplePaths(copyPaths);
    } catch (e) {
      onNotify('error', failureText(e));
      return;
    }
    onNotify('success', `중복 파일 ${answer[0]}개를 휴지통으로 안전 이동했습니다 (${formatBytes(answer[1])}).`);
    await onRefreshSnapshot();
  };

  const exploreRunning = isRunning(snapshot?.exploreJob);
  const largeRunning = isRunning(snapshot?.largeFilesJob);
  const backendExplorePath = snapshot?.explorePath ?? '';

  // Opening the explorer tab starts what it is missing.
  useEffect(() => {
    if (activeSubTab !== 'explorer') return;
    if ((snapshot?.dirEntries ?? []).length === 0 && !exploreRunning) {
      void startExplore(explorePathInput.trim() === '' ? defaultExplorePath : explorePathInput);
    }
    if ((snapshot?.largeFiles ?? []).length === 0 && !largeRunning) startLargeFilesSearch();
    // Only a change of tab (and the first drawing) starts scans.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [activeSubTab]);

  // The folder box follows the folder of the last finished scan.
  useEffect(() => {
    if (backendExplorePath !== '' && !exploreRunning) setExplorePathInput(backendExplorePath);
  }, [backendExplorePath, exploreRunning]);

  const dialogs = (
    <>
      <ConfirmDialog
        open={pendingDriveRoot !== null}
        title="드라이브 루트 전체를 탐색할까요?"
        description={`"${pendingDriveRoot ?? ''}" 전체 스캔은 파일 수가 많아 시간이 걸릴 수 있습니다. 완료된 폴더부터 실시간으로 목록에 표시되며, 다른 작업과 동시에 진행하거나 언제든 중단할 수 있습니다.`}
        confirmLabel="루트 탐색 시작"
        onConfirm={() => {
          const root = pendingDriveRoot;
          setPendingDriveRoot(null);
          if (root) void startExplore(root);
        }}
        onCancel={() => setPendingDriveRoot(null)}
      />
      <ConfirmDialog
        open={deleteTarget !== null}
        title="항목을 Windows 휴지통으로 이동할까요?"
        description={deleteTarget ? `"${deleteTarget.name}" (${formatBytes(deleteTarget.sizeBytes)})을(를) 휴지통으로 안전하게 이동합니다 (복구 가능).` : undefined}
        details={deleteTarget ? [deleteTarget.path] : undefined}
        confirmLabel="휴지통으로 이동"
        onConfirm={() => void confirmDelete()}
        onCancel={() => setDeleteTarget(null)}
      />
      <ConfirmDialog
        open={duplicateConfirmOpen}
        title="중복 사본을 휴지통으로 이동할까요?"
        description={`각 그룹의 첫 번째 파일(원본 1개)은 그대로 보존하고, 동일한 중복 사본 ${copyPaths.length}개(${formatBytes(wasted)})만 Windows 휴지통으로 이동합니다.`}
        confirmLabel="휴지통으로 이동"
        onConfirm={() => void trashDuplicateCopies()}
        onCancel={() => setDuplicateConfirmOpen(false)}
      />
    </>
  );

  if (activeSubTab === 'explorer') {
    return (
      <>
        <ExplorerTab
          snapshot={snapshot}
          defaultExplorePath={defaultExplorePath}
          explorePathInput={explorePathInput}
          onChangeExplorePathInput={setExplorePathInput}
          exploreError={exploreError}
          onRequestExplore={requestExplore}
          onGoUp={goUpFolder}
          onStartLargeFiles={startLargeFilesSearch}
          onRequestDelete={setDeleteTarget}
          onOpenPath={(path) => void openPathInExplorer(path)}
          onCancelExplore={() => void backendApi.cancelDirectoryScan().catch(() => {})}
          onCancelLargeFiles={() => void backendApi.cancelLargeFilesScan().catch(() => {})}
        />
        {dialogs}
      </>
    );
  }
  if (activeSubTab === 'duplicates') {
    return (
      <>
        <DuplicatesTab
          snapshot={snapshot}
          pathInput={duplicatePathInput}
          onChangePathInput={setDuplicatePathInput}
          minMb={duplicateMinMb}
          onChangeMinMb={setDuplicateMinMb}
          onSearch={() => void start(() => backendApi.startDuplicateScan(duplicatePathInput, duplicateMinMb))}
          onRequestMove={() => setDuplicateConfirmOpen(true)}
          onOpenPath={(path) => void openPathInExplorer(path)}
          onCancel={() => void backendApi.cancelDuplicateScan().catch(() => {})}
        />
        {dialogs}
      </>
    );
  }

  const visible = visibleRules(rules, showEmptyRules);
  const hidden = hiddenRuleCount(rules);
  const tier1 = visible.filter((r) => r.tier === 1);
  const tier2 = visible.filter((r) => r.tier !== 1);
  const chosen = selectedRules(rules, selectedRuleIds);
  const chosenBytes = selectedBytes(rules, selectedRuleIds);
  const noSelection = selectedRuleIds.length === 0;
  // Rules that a clean (and the scan after it) left at 0 bytes give the real clean nothing to do.
  const nothingToClean = chosenBytes === 0;
  const result = snapshot?.cleanResult ?? null;
  const cleanStopped = snapshot?.cleanJob?.cancelled ?? false;

  const toggleRule = (id: string) => {
    if (!cleanRunning) setSelectedRuleIds((ids) => autoSelection(rules, toggleId(ids, id)));
  };

  const ruleRow = (rule: CleanRule) => {
    const ticked = selectedRuleIds.includes(rule.id);
    return (
      <div
        key={rule.id}
        data-rule={rule.id}
        data-selected={ticked}
        role="checkbox"
        aria-checked={ticked}
        aria-label={rule.name}
        onClick={() => toggleRule(rule.id)}
        {...pressKeys(() => toggleRule(rule.id))}
        className={`flex items-start justify-between gap-3 rounded-lg border border-white/[0.04] bg-black/20 px-3 py-2.5 ${
          cleanRunning ? 'cursor-not-allowed opacity-70' : 'cursor-pointer hover:border-white/10'
        }`}
      >
        <div className="flex min-w-0 items-start gap-2.5">
          {ticked ? (
            <SquareCheck className="mt-0.5 h-4 w-4 shrink-0 text-emerald-400" />
          ) : (
            <Square className="mt-0.5 h-4 w-4 shrink-0 text-gray-500" />
          )}
          <div className="min-w-0">
            <div className="flex flex-wrap items-center gap-2 text-sm">
              <span className="font-semibold text-gray-100">{rule.name}</span>
              <span
                className={`inline-flex items-center gap-1 rounded px-1.5 py-0.5 text-[11px] ${
                  rule.tier === 1 ? 'bg-emerald/15 text-emerald-300' : 'bg-amber/15 text-amber-300'
                }`}
              >
                {rule.tier === 1 && <ShieldCheck className="h-3 w-3" />}
                {rule.reasonBadge}
              </span>
            </div>
            <div className="mt-0.5 truncate font-mono text-[11px] text-gray-500">{rule.resolvedPath}</div>
            <div className="mt-0.5 text-xs text-gray-400">
              {rule.description}
              {rule.keptNote ? ` · (${rule.keptNote})` : ''}
            </div>
          </div>
        </div>
        <div className="flex shrink-0 items-start gap-2">
          {rule.exists && (
            <button
              type="button"
              title="탐색기에서 열기"
              aria-label="탐색기에서 열기"
              onClick={(e) => {
                e.stopPropagation();
                void openPathInExplorer(rule.resolvedPath);
              }}
              className="rounded p-1 text-gray-400 hover:bg-white/[0.06] hover:text-white"
            >
              <FolderOpen className="h-3.5 w-3.5" />
            </button>
          )}
          <div className="text-right">
            <div className="text-sm font-bold text-gray-100" data-rule-size>
              {rule.exists ? formatBytes(rule.reclaimableBytes) : '경로 없음'}
            </div>
            {rule.exists && <div className="text-[11px] text-gray-500">{rule.targetItemCount}개 대상</div>}
          </div>
        </div>
      </div>
    );
  };

  let list;
  if (rules.length === 0) {
    list = (
      <p className="py-6 text-center text-xs text-gray-500" data-rules-empty>
        {scanRunning ? '스캔된 항목부터 실시간으로 표시됩니다...' : "우측 상단의 '용량 스캔' 버튼을 눌러 확인하세요."}
      </p>
    );
  } else if (visible.length === 0) {
    list = (
      <p className="py-6 text-center text-xs text-gray-500" data-rules-empty>
        현재 PC에 정리가 필요한 임시 파일·캐시가 거의 없습니다. 상단 &apos;대용량 폴더 · 파일&apos; 탭에서 큰 폴더를 바로 찾아보세요.
      </p>
    );
  } else {
    list = (
      <div className="space-y-4">
        {tier1.length > 0 && (
          <div data-tier="1">
            <h4 className="mb-2 text-xs font-bold text-emerald-400">1단계 · 무손실 자동 재생성 캐시 ({tier1.length}개)</h4>
            <div className="space-y-1.5">{tier1.map(ruleRow)}</div>
          </div>
        )}
        {tier2.length > 0 && (
          <div data-tier="2">
            <h4 className="mb-2 text-xs font-bold text-amber-400">2단계 · 오래된 다운로드 · 시스템 캐시 ({tier2.length}개)</h4>
            <div className="space-y-1.5">{tier2.map(ruleRow)}</div>
          </div>
        )}
      </div>
    );
  }

  const btn = 'flex items-center gap-1.5 rounded-lg px-2.5 py-1.5 text-xs disabled:cursor-not-allowed disabled:opacity-50';

  return (
    <section className="space-y-4 rounded-xl border border-white/[0.06] bg-card p-5" data-card="rules">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h3 className="text-base font-bold text-white">범용 안전 캐시 · 임시 파일 정리</h3>
          <p className="mt-1 text-xs text-gray-400">
            현재 PC에 실제 존재하는 임시 폴더·브라우저 캐시·오래된 다운로드만 골라 안전하게 정리합니다.
          </p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {rules.length > 0 && hidden > 0 && (
            <label className="flex items-center gap-1.5 text-xs text-gray-400">
              <input
                type="checkbox"
                checked={showEmptyRules}
                onChange={(e) => setShowEmptyRules(e.target.checked)}
                className="accent-emerald-500"
              />
              0 B·미설치 표시 ({hidden})
            </label>
          )}
          <button
            type="button"
            disabled={busy || rules.length === 0}
            onClick={() => setSelectedRuleIds(safeRuleIds(rules))}
            className={`${btn} border border-white/10 text-gray-300`}
          >
            안전 캐시만 선택
          </button>
          <button
            type="button"
            disabled={busy}
            onClick={() => void start(() => backendApi.startCleanerScan())}
            className={`${btn} border border-white/10 text-gray-200`}
          >
            <RefreshCw className={`h-3.5 w-3.5 ${scanRunning ? 'animate-spin' : ''}`} />
            용량 스캔
          </button>
          <button
            type="button"
            disabled={busy || noSelection}
            onClick={() => runCleanExecution(true)}
            className={`${btn} border border-emerald/60 text-emerald-300`}
          >
            <Eye className="h-3.5 w-3.5" />
            미리보기
          </button>
          <button
            type="button"
            disabled={busy || noSelection || nothingToClean}
            onClick={() => setCleanConfirmOpen(true)}
            className={`${btn} btn-danger font-bold`}
          >
            <Trash2 className="h-3.5 w-3.5" />
            선택 정리 ({formatBytes(chosenBytes)})
          </button>
        </div>
      </div>

      {scanRunning && snapshot && (
        <JobProgressCard job={snapshot.scanJob} onCancel={() => void backendApi.cancelCleanerScan().catch(() => {})} />
      )}
      {cleanRunning && snapshot && (
        <JobProgressCard job={snapshot.cleanJob} onCancel={() => void backendApi.cancelCleanExecution().catch(() => {})} />
      )}

      {result && !cleanRunning && (
        <div
          data-clean-result={result.dryRun ? 'dry' : 'real'}
          data-tone={cleanStopped ? 'amber' : 'emerald'}
          className={`rounded-lg border px-3 py-2 text-sm font-bold ${
            cleanStopped
              ? 'border-amber/40 bg-amber/10 text-amber-200'
              : result.dryRun
                ? 'border-emerald/30 bg-emerald/5 text-emerald-300'
                : 'border-emerald/60 bg-emerald/15 text-emerald-200'
          }`}
        >
          {cleanResultLine(result, formatBytes, cleanStopped)}
        </div>
      )}

      {list}

      <ConfirmDialog
        open={cleanConfirmOpen}
        danger
        title="선택한 항목을 실제로 삭제할까요?"
        description={`선택하신 ${chosen.length}개 규칙(예상 확보 용량 ${formatBytes(chosenBytes)})의 파일이 영구 삭제됩니다. 백그라운드에서 실행되며 언제든 중단할 수 있습니다.`}
        details={chosen.map((r) => `${r.name} (${formatBytes(r.reclaimableBytes)})`)}
        confirmLabel="삭제 실행"
        onConfirm={() => {
          setCleanConfirmOpen(false);
          runCleanExecution(false);
        }}
        onCancel={() => setCleanConfirmOpen(false)}
      />
      {dialogs}
    </section>
  );
}
