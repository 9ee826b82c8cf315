// The crash dumps with their analysis, and the on-device AI diagnosis
// through the local Ollama endpoint.
import { Archive, Bot, ChevronDown, Download, X } from 'lucide-react';
import { formatBytes } from '../../lib/format';
import type { AiDiagnosis, DumpAnalysis, LogAnalysis, OllamaStatus } from '../../lib/types';
import { Code } from '../../widgets/Code';

export interface DumpsAiTabProps {
  logs: LogAnalysis | null;
  dump: DumpAnalysis | null;
  dumpAnalysing: boolean;
  onAnalyseDump: (path: string) => void;
  onCloseDump: () => void;
  ollama: OllamaStatus | null;
  selectedModel: string;
  onSelectModel: (model: string) => void;
  aiRunning: boolean;
  aiResult: AiDiagnosis | null;
  onCheckOllama: () => void;
  onPullModel: () => void;
  onRunAi: () => void;
}

const outlined = 'rounded-lg border px-3 py-1.5 text-xs font-semibold disabled:cursor-not-allowed disabled:opacity-50';

export function DumpsAiTab(p: DumpsAiTabProps) {
  const dumps = p.logs?.minidumps ?? [];
  const reachable = p.ollama?.reachable === true;
  const models = reachable ? p.ollama!.models : [];
  return (
    <div className="space-y-5">
      <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="dumps">
        <h3 className="mb-3 flex items-center gap-2 text-sm font-semibold text-white">
          <Archive className="h-4 w-4 text-rose-400" />
          크래시 덤프 (.dmp 클릭 시 정밀 분석)
        </h3>
        {dumps.length === 0 ? (
          <p className="py-6 text-center text-sm text-gray-500">감지된 .dmp 덤프 파일이 없습니다.</p>
        ) : (
          <div className="max-h-72 space-y-1.5 overflow-y-auto pr-1" data-list="dumps">
            {dumps.map((d) => (
              <button
                key={d.path}
                type="button"
                data-dump={d.fileName}
                disabled={p.dumpAnalysing}
                onClick={() => p.onAnalyseDump(d.path)}
                className="block w-full rounded-lg border border-white/[0.05] bg-raised px-3 py-2 text-left hover:bg-hover disabled:cursor-wait disabled:opacity-60"
              >
                <div className="truncate font-mono text-sm text-rose-300">{d.fileName}</div>
                <div className="mt-0.5 flex justify-between gap-2 text-[11px] text-gray-500">
                  <span className="font-mono">{d.modified}</span>
                  <span>{formatBytes(d.sizeBytes)}</span>
                </div>
              </button>
            ))}
          </div>
        )}
        {p.dump && (
          <div className="mt-3 rounded-lg border border-emerald/40 bg-page p-4 text-xs text-gray-300" data-dump-result>
            <div className="mb-2 flex items-center justify-between gap-2">
              <span className="truncate font-mono text-sm text-emerald-300">{p.dump.fileName}</span>
              <button type="button" aria-label="닫기" onClick={p.onCloseDump} className="rounded p-1 text-gray-400 hover:bg-hover hover:text-gray-200">
                <X className="h-3.5 w-3.5" />
              </button>
            </div>
            <div className="space-y-1 leading-relaxed">
              <div>유형: {p.dump.dumpKind}</div>
              <div>
                OS/CPU: {p.dump.osInfo} · {p.dump.cpuInfo}
              </div>
              <div className="text-rose-300">예외 원인: {p.dump.crashReason}</div>
              <div>
                예외 주소: <span className="font-mono">{p.dump.crashAddress}</span> · 스레드 {p.dump.threadCount}개
              </div>
              {p.dump.note && <div className="text-gray-500">{p.dump.note}</div>}
            </div>
            {p.dump.modules.length > 0 && (
              <div className="mt-2 flex flex-wrap gap-1.5">
                {p.dump.modules.map((m, i) => (
                  <span key={`${m}-${i}`} className="rounded border border-white/10 bg-raised px-1.5 py-0.5 font-mono text-[11px] text-gray-300" data-module>
                    {m}
                  </span>
                ))}
              </div>
            )}
          </div>
        )}
      </section>

      <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="ai">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="min-w-0 max-w-xl">
            <h3 className="flex items-center gap-2 text-sm font-semibold text-white">
              <Bot className="h-4 w-4 text-emerald-400" />
              로컬 AI(Ollama) 온디바이스 심층 원인 분석
            </h3>
            <p className="mt-1 break-keep text-xs leading-relaxed text-gray-400">
              로그와 PC 상태를 외부 서버 전송 없이 내 PC의 로컬 Ollama 모델(<Code>127.0.0.1:11434</Code>)로 분석합니다.
            </p>
          </div>
          <div className="flex flex-wrap items-center gap-2" data-ollama={reachable ? (models.length > 0 ? 'models' : 'no-models') : 'down'}>
            {reachable && models.length > 0 ? (
              <>
                <label className="relative">
                  <select
                    aria-label="모델"
                    value={p.selectedModel}
                    disabled={p.aiRunning}
                    onChange={(e) => p.onSelectModel(e.target.value)}
                    style={{ colorScheme: 'dark' }}
                    className="appearance-none rounded-lg border border-white/10 bg-page py-1.5 pl-2.5 pr-7 font-mono text-xs text-gray-200 disabled:opacity-50"
                  >
                    {!models.includes(p.selectedModel) && p.selectedModel !== '' && <option value={p.selectedModel}>{p.selectedModel}</option>}
                    {models.map((m) => (
                      <option key={m} value={m}>
                        {m}
                      </option>
                    ))}
                  </select>
                  <ChevronDown className="pointer-events-none absolute right-2 top-1/2 h-3.5 w-3.5 -translate-y-1/2 text-gray-400" />
                </label>
                <button
                  type="button"
                  onClick={p.onRunAi}
                  disabled={p.aiRunning || p.selectedModel === ''}
                  className="flex items-center gap-1.5 rounded-lg btn-primary px-3 py-1.5 text-xs font-semibold  disabled:cursor-not-allowed disabled:opacity-50"
                >
                  <Bot className="h-3.5 w-3.5" />
                  {p.aiRunning ? '로컬 AI 추론 중...' : '로컬 AI 심층 분석'}
                </button>
              </>
            ) : reachable ? (
              <>
                <span className="text-xs text-amber-400">Ollama 실행 중 · 설치된 모델 없음</span>
                <button type="button" onClick={p.onPullModel} className={`${outlined} flex items-center gap-1.5 border-emerald/40 text-emerald-300 hover:bg-emerald/10`}>
                  <Download className="h-3.5 w-3.5" />
                  qwen2.5:3b 모델 받기
                </button>
                <button type="button" onClick={p.onCheckOllama} className={`${outlined} border-white/10 text-gray-300 hover:bg-hover`}>
                  연결 확인
                </button>
              </>
            ) : (
              <>
                <span className="text-xs text-gray-500">로컬 Ollama 미실행</span>
                <button type="button" onClick={p.onCheckOllama} className={`${outlined} border-white/10 text-gray-300 hover:bg-hover`}>
                  연결 재확인
                </button>
              </>
            )}
          </div>
        </div>
        {p.aiResult && (
          <div className="mt-4 rounded-lg border border-white/[0.06] bg-page p-4" data-ai-result>
            <div className="mb-2 flex items-center justify-between gap-2 text-xs">
              <span className="text-gray-400">
                모델: <span className="font-mono text-emerald-300">{p.aiResult.model}</span>
              </span>
              <span className="font-mono text-gray-500">{(p.aiResult.durationMs / 1000).toFixed(1)}초 소요</span>
            </div>
            <div className="whitespace-pre-wrap break-words text-sm leading-relaxed text-gray-200">{p.aiResult.analysis}</div>
          </div>
        )}
      </section>
    </div>
  );
}
