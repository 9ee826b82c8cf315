// The diagnostics page: the Windows event-log analysis the shell hands in,
// shown as the black box tab, the summary, the timeline, and the crash dumps
// with the local AI diagnosis. The page keeps only its own choices and
// results, and only while it is shown.
import { CircleAlert, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { backendApi } from '../../lib/backend';
import { COPIED_MS } from '../../lib/clipboard';
import { failureSentence } from '../../lib/format';
import { failureText } from '../../lib/host';
import type { AiDiagnosis, DumpAnalysis, LogAnalysis, OllamaStatus } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import type { DiagnosticsTab, Navigate } from '../../shell/navigation';
import { PageHeader } from '../../widgets/PageHeader';
import { BlackboxPanel } from './BlackboxPanel';
import { DAY_RANGES, TIMELINE_PAGE_SIZE, dayRangeLabel, diagnosticsTabs, filterTimeline } from './diagnosticsRules';
import { DumpsAiTab } from './DumpsAiTab';
import { SummaryTab } from './SummaryTab';
import { TimelineTab } from './TimelineTab';

export interface DiagnosticsPageProps {
  logs: LogAnalysis | null;
  loading: boolean;
  days: number;
  activeSubTab: DiagnosticsTab;
  onChangeSubTab: (tab: DiagnosticsTab) => void;
  onChangeDays: (days: number) => void;
  onRefresh: () => void;
  onNavigate: Navigate;
  onRunRepair: (actionId: string) => void;
  onNotify: (type: ToastType, text: string) => void;
}

/** The one model name the pull button asks for. */
export const DEFAULT_PULL_MODEL = 'qwen2.5:3b';

export function DiagnosticsPage({
  logs,
  loading,
  days,
  activeSubTab,
  onChangeSubTab,
  onChangeDays,
  onRefresh,
  onNavigate,
  onRunRepair,
  onNotify,
}: DiagnosticsPageProps) {
  const [category, setCategory] = useState('all');
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState<string | null>(null);
  // The visible count belongs to one filter, search and range; any change starts again at 50.
  const pagingKey = `${category}\u0000${search}\u0000${days}`;
  const [paging, setPaging] = useState({ key: pagingKey, count: TIMELINE_PAGE_SIZE });
  if (paging.key !== pagingKey) setPaging({ key: pagingKey, count: TIMELINE_PAGE_SIZE });
  const visible = paging.key === pagingKey ? paging.count : TIMELINE_PAGE_SIZE;
  const [copied, setCopied] = useState<string | null>(null);
  const [dump, setDump] = useState<DumpAnalysis | null>(null);
  const [dumpAnalysing, setDumpAnalysing] = useState(false);
  const [ollama, setOllama] = useState<OllamaStatus | null>(null);
  const [selectedModel, setSelectedModel] = useState('');
  const [aiRunning, setAiRunning] = useState(false);
  const [aiResult, setAiResult] = useState<AiDiagnosis | null>(null);

  const filtered = useMemo(() => filterTimeline(logs?.timeline ?? [], category, search), [logs, category, search]);

  const copyCommand = useCallback(
    async (command: string) => {
      try {
        await navigator.clipboard.writeText(command);
      } catch {
        onNotify('error', '클립보드 복사에 실패했습니다.');
        return;
      }
      setCopied(command);
      onNotify('success', `명령어가 복사되었습니다: ${command}`);
      // Each copy has its own timer; a later copy does not extend an earlier one.
      setTimeout(() => setCopied((current) => (current === command ? null : current)), COPIED_MS);
    },
    [onNotify],
  );

  const analyzeDump = useCallback(
    async (path: string) => {
      setDumpAnalysing(true);
      try {
        setDump(await backendApi.analyzeDumpFile(path));
      } catch (e) {
        onNotify('error', failureSentence('덤프 분석 실패: ', failureText(e)));
      } finally {
        setDumpAnalysing(false);
      }
    },
    [onNotify],
  );

  const checkOllama = useCallback(async () => {
    try {
      const status = await backendApi.checkOllamaStatus();
      setOllama(status);
      if (status.models.length > 0) setSelectedModel((current) => current || status.models[0]);
    } catch {
      /* the status held before stays */
    }
  }, []);

  // On opening, and again every time the selected model changes.
  useEffect(() => {
    void checkOllama();
  }, [selectedModel, checkOllama]);

  const pullDefaultModel = useCallback(async () => {
    try {
      onNotify('info', await backendApi.launchOllamaPull(DEFAULT_PULL_MODEL));
    } catch (e) {
      onNotify('error', failureText(e));
    }
  }, [onNotify]);

  const runAiDiagnosis = useCallback(async () => {
    if (!selectedModel) return;
    setAiRunning(true);
    try {
      const result = await backendApi.runLocalAiDiagnosis(selectedModel, days);
      setAiResult(result);
      onNotify('success', `로컬 AI 분석 완료 (${(result.durationMs / 1000).toFixed(1)}초)`);
    } catch (e) {
      onNotify('error', failureText(e));
    } finally {
      setAiRunning(false);
    }
  }, [selectedModel, days, onNotify]);

  const pickApp = (appName: string) => {
    setSearch(appName);
    onChangeSubTab('timeline');
  };

  const tabs = diagnosticsTabs(logs);
  const warnings = logs?.warnings ?? [];

  return (
    <>
      <PageHeader
        title="장애 · 돌연사 추적"
        description="비정상 전원 차단(Kernel-Power 41) 정밀 판별, 1초 블랙박스 감시 및 Windows 장애·덤프 로그를 한 곳에서 분석합니다."
        actions={
          <>
            <div className="flex overflow-hidden rounded-lg border border-white/10" role="group" aria-label="조회 기간">
              {DAY_RANGES.map((d) => (
                <button
                  key={d}
                  type="button"
                  data-days={d}
                  aria-pressed={d === days}
                  disabled={loading}
                  onClick={() => onChangeDays(d)}
                  className={`px-3 py-1.5 text-xs disabled:cursor-not-allowed disabled:opacity-60 ${
                    d === days ? 'btn-primary font-semibold' : 'text-gray-400 hover:bg-hover hover:text-gray-200'
                  }`}
                >
                  {dayRangeLabel(d)}
                </button>
              ))}
            </div>
            <button
              type="button"
              disabled={loading}
              onClick={onRefresh}
              className="flex items-center gap-1.5 rounded-lg btn-primary px-3 py-1.5 text-xs font-semibold  disabled:cursor-not-allowed disabled:opacity-60"
            >
              <RefreshCw className={`h-3.5 w-3.5 ${loading ? 'animate-spin' : ''}`} />
              새로고침
            </button>
          </>
        }
        tabs={tabs}
        activeTab={activeSubTab}
        onSelectTab={(id) => onChangeSubTab(id as DiagnosticsTab)}
      />

      {warnings.length > 0 && (
        <div className="space-y-1.5 rounded-xl border border-amber/40 bg-amber/[0.06] px-4 py-3" data-warnings>
          {warnings.map((w, i) => (
            <div key={i} className="flex items-start gap-2 text-xs text-amber-200">
              <CircleAlert className="mt-0.5 h-3.5 w-3.5 shrink-0 text-amber-400" />
              <span>{w}</span>
            </div>
          ))}
        </div>
      )}

      {activeSubTab === 'blackbox' && (
        <BlackboxPanel suddenReboot={logs?.suddenReboot ?? null} onRunRepair={onRunRepair} onNotify={onNotify} />
      )}
      {activeSubTab === 'summary' && (
        <SummaryTab
          logs={logs}
          search={search}
          copied={copied}
          onCopy={(c) => void copyCommand(c)}
          onClearSearch={() => setSearch('')}
          onPickApp={pickApp}
          onNavigate={onNavigate}
          onRunRepair={onRunRepair}
        />
      )}
      {activeSubTab === 'timeline' && (
        <TimelineTab
          filtered={filtered}
          visible={visible}
          category={category}
          search={search}
          expanded={expanded}
          onCategory={setCategory}
          onSearch={setSearch}
          onToggle={(id) => setExpanded((cur) => (cur === id ? null : id))}
          onMore={() => setPaging({ key: pagingKey, count: visible + TIMELINE_PAGE_SIZE })}
        />
      )}
      {activeSubTab === 'dumps_ai' && (
        <DumpsAiTab
          logs={logs}
          dump={dump}
          dumpAnalysing={dumpAnalysing}
          onAnalyseDump={(path) => void analyzeDump(path)}
          onCloseDump={() => setDump(null)}
          ollama={ollama}
          selectedModel={selectedModel}
          onSelectModel={setSelectedModel}
          aiRunning={aiRunning}
          aiResult={aiResult}
          onCheckOllama={() => void checkOllama()}
          onPullModel={() => void pullDefaultModel()}
          onRunAi={() => void runAiDiagnosis()}
        />
      )}
    </>
  );
}
