// The summary tab: four counters, the daily chart, the recommendation guide
// and the ranking of the applications that hung or crashed most.
import { ArrowRight, ChartColumn, Check, Copy, Play, Wrench } from 'lucide-react';
import type { LogAnalysis, Recommendation } from '../../lib/types';
import type { Navigate } from '../../shell/navigation';
import { DailyIncidentChart } from './DailyIncidentChart';
import { recommendationChip, suggestedTabLabel } from './diagnosticsRules';
import { chipTone } from './tones';
import { pressKeys } from '../../widgets/keyboard';

export interface SummaryTabProps {
  logs: LogAnalysis | null;
  search: string;
  onClearSearch: () => void;
  onPickApp: (appName: string) => void;
  onNavigate: Navigate;
  onRunRepair: (actionId: string) => void;
  /** The command copied last, while its check mark shows. */
  copied: string | null;
  onCopy: (command: string) => void;
}

function Counter({ caption, value, tone, id }: { caption: string; value: number; tone: string; id: string }) {
  return (
    <div className="rounded-xl border border-white/[0.06] bg-raised p-4" data-counter={id}>
      <div className="text-xs text-gray-400">{caption}</div>
      <div className={`mt-2 text-2xl font-bold tabular-nums ${tone}`}>
        {value}
        <span className="ml-1 text-sm font-medium text-gray-400">건</span>
      </div>
    </div>
  );
}

export function SummaryTab({ logs, search, copied, onCopy, onClearSearch, onPickApp, onNavigate, onRunRepair }: SummaryTabProps) {
  const rankings = logs?.appRankings ?? [];
  const recommendations = logs?.recommendations ?? [];

  return (
    <div className="space-y-5">
      <div className="grid gap-5 lg:grid-cols-12">
        <div className="grid grid-cols-2 gap-3 lg:col-span-5">
          <Counter id="bsod" caption="BSOD / 비정상 종료" value={logs?.bsodCount ?? 0} tone="text-rose-400" />
          <Counter id="hang" caption="앱 응답 없음 (Hang)" value={logs?.appHangCount ?? 0} tone="text-amber-400" />
          <Counter id="crash" caption="앱 강제 종료 (Crash)" value={logs?.appCrashCount ?? 0} tone="text-orange-400" />
          <Counter id="precursor" caption="GPU · 디스크 · WHEA" value={logs?.precursorCount ?? 0} tone="text-sky-400" />
        </div>
        <section className="rounded-xl border border-white/[0.06] bg-card p-4 lg:col-span-7" data-card="daily-chart">
          <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
            <h3 className="flex items-center gap-2 text-sm font-semibold text-white">
              <ChartColumn className="h-4 w-4 text-emerald-400" />
              일별 장애 발생 추이
            </h3>
            <div className="flex items-center gap-3 text-[11px] text-gray-400">
              <span className="flex items-center gap-1.5">
                <span className="h-2.5 w-2.5 rounded-sm bg-rose" />
                치명/충돌
              </span>
              <span className="flex items-center gap-1.5">
                <span className="h-2.5 w-2.5 rounded-sm bg-amber" />
                먹통/경고
              </span>
            </div>
          </div>
          <DailyIncidentChart timeline={logs?.timeline ?? []} />
        </section>
      </div>

      {recommendations.length > 0 && (
        <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="guide">
          <div className="mb-4 flex flex-wrap items-center justify-between gap-2">
            <h3 className="flex items-center gap-2 text-base font-bold text-white">
              <Wrench className="h-4 w-4 text-emerald-400" />
              자동 진단 및 해결방안 가이드
            </h3>
            <span className="text-xs text-gray-500">감지된 장애별 조치 단계 · 원클릭 복구</span>
          </div>
          <div className="space-y-3">
            {recommendations.map((r) => (
              <RecommendationCard
                key={r.id}
                rec={r}
                copied={copied}
                onCopy={onCopy}
                onNavigate={onNavigate}
                onRunRepair={onRunRepair}
              />
            ))}
          </div>
        </section>
      )}

      <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="rankings">
        <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
          <h3 className="text-sm font-semibold text-white">문제 프로세스 TOP 목록 (클릭 시 타임라인에서 상세 조회)</h3>
          {search !== '' && (
            <button type="button" onClick={onClearSearch} className="text-xs text-emerald-400 hover:text-emerald-300">
              필터 해제
            </button>
          )}
        </div>
        {rankings.length === 0 ? (
          <p className="py-6 text-center text-sm text-gray-500">집계된 앱 먹통/충돌 이력이 없습니다.</p>
        ) : (
          <div className="overflow-x-auto">
            <table className="w-full table-fixed text-sm" data-table="rankings">
              <thead>
                <tr className="border-b border-white/5 text-left text-xs text-gray-500">
                  <th className="w-[32%] py-2 pr-3 font-medium">프로세스</th>
                  <th className="w-[9%] py-2 pr-3 text-right font-medium">먹통</th>
                  <th className="w-[9%] py-2 pr-3 text-right font-medium">충돌</th>
                  <th className="py-2 pr-3 font-medium">주요 오류 모듈</th>
                  <th className="w-[22%] py-2 text-right font-medium">최근 발생</th>
                </tr>
              </thead>
              <tbody>
                {rankings.map((a) => (
                  <tr
                    key={a.appName}
                    data-app={a.appName}
                    role="button"
                    aria-label={`${a.appName} 이벤트만 보기`}
                    onClick={() => onPickApp(a.appName)}
                    {...pressKeys(() => onPickApp(a.appName))}
                    className="cursor-pointer border-b border-white/[0.04] hover:bg-hover"
                  >
                    <td className="truncate py-2 pr-3 font-mono text-gray-200" title={a.appName}>
                      {a.appName}
                    </td>
                    <td className="py-2 pr-3 text-right font-mono tabular-nums text-amber-400">{a.hangCount}</td>
                    <td className="py-2 pr-3 text-right font-mono tabular-nums text-rose-400">{a.crashCount}</td>
                    <td className="truncate py-2 pr-3 font-mono text-xs text-gray-400" title={a.topModule ?? undefined}>
                      {a.topModule ?? '-'}
                    </td>
                    <td className="py-2 text-right font-mono text-xs text-gray-400">{a.latestTimestamp}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </section>
    </div>
  );
}

function RecommendationCard({
  rec,
  copied,
  onCopy,
  onNavigate,
  onRunRepair,
}: {
  rec: Recommendation;
  copied: string | null;
  onCopy: (command: string) => void;
  onNavigate: Navigate;
  onRunRepair: (actionId: string) => void;
}) {
  const chip = recommendationChip(rec.severity);
  const hasActions = rec.commands.length > 0 || Boolean(rec.suggestedTab) || Boolean(rec.repairActionId);
  return (
    <article className="rounded-lg border border-white/[0.06] bg-raised p-4" data-recommendation={rec.id}>
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div className="flex min-w-0 flex-wrap items-center gap-2">
          <span className={`shrink-0 rounded-md border px-2 py-0.5 text-[11px] font-semibold ${chipTone[chip.tone]}`} data-chip="severity">
            {chip.label}
          </span>
          <h4 className="min-w-0 break-keep text-sm font-bold text-white">{rec.title}</h4>
        </div>
        <span className="break-all font-mono text-[11px] text-gray-500">{rec.evidence}</span>
      </div>
      <p className="mt-2 break-keep text-sm leading-relaxed text-gray-300">{rec.causeSummary}</p>
      {rec.steps.length > 0 && (
        <ol className="mt-3 space-y-1.5">
          {rec.steps.map((step, i) => (
            <li key={i} className="flex gap-2 text-sm text-gray-300">
              <span className="shrink-0 font-mono text-emerald-400">{i + 1}.</span>
              <span className="min-w-0 break-keep">{step}</span>
            </li>
          ))}
        </ol>
      )}
      {hasActions && (
        <div className="mt-3 flex flex-wrap items-center justify-between gap-2 border-t border-white/5 pt-3">
          <div className="flex flex-wrap gap-2">
            {rec.commands.map((c) => (
              <button
                key={c}
                type="button"
                title="클릭하여 명령어 복사"
                data-command={c}
                onClick={() => onCopy(c)}
                className="flex items-center gap-1.5 rounded-md border border-white/10 bg-page px-2 py-1 font-mono text-xs text-gray-300 hover:border-emerald/40"
              >
                {copied === c ? <Check className="h-3 w-3 text-emerald-400" data-copied /> : <Copy className="h-3 w-3" />}
                {c}
              </button>
            ))}
          </div>
          <div className="flex flex-wrap gap-2">
            {rec.repairActionId && (
              <button
                type="button"
                onClick={() => onRunRepair(rec.repairActionId!)}
                className="flex items-center gap-1.5 rounded-lg btn-primary px-3 py-1.5 text-xs font-semibold "
              >
                <Play className="h-3.5 w-3.5" />앱에서 바로 복구
              </button>
            )}
            {rec.suggestedTab && (
              <button
                type="button"
                onClick={() => onNavigate(rec.suggestedTab!)}
                className="flex items-center gap-1.5 rounded-lg border border-emerald/40 px-3 py-1.5 text-xs font-semibold text-emerald-300 hover:bg-emerald/10"
              >
                <ArrowRight className="h-3.5 w-3.5" />
                {suggestedTabLabel(rec.suggestedTab)}
              </button>
            )}
          </div>
        </div>
      )}
    </article>
  );
}
