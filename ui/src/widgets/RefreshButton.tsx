import { RefreshCw } from 'lucide-react';
import { useRef, useState } from 'react';
import { failureText } from '../lib/host';

/** A reload that resolves with its failure's text, or null when it brought a fresh answer. */
export type Refresh = () => Promise<string | null>;

type Outcome = { kind: 'working' } | { kind: 'done'; at: string } | { kind: 'failed'; text: string };

const twoDigits = (n: number) => String(n).padStart(2, '0');
const clockTime = (d: Date) => `${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}:${twoDigits(d.getSeconds())}`;

/**
 * "재조회" for data the shell holds: while the reload runs the button is disabled and its icon
 * turns, and beside it the last reload's end is told (the time it finished, or that it failed,
 * the shown values being the earlier ones). A second press while one runs is not taken.
 */
export function RefreshButton({ onRefresh, label = '재조회' }: { onRefresh: Refresh; label?: string }) {
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const running = useRef(false);
  const working = outcome?.kind === 'working';

  const refresh = async () => {
    if (running.current) return;
    running.current = true;
    setOutcome({ kind: 'working' });
    let failure: string | null;
    try {
      failure = await onRefresh();
    } catch (e) {
      failure = failureText(e);
    }
    running.current = false;
    setOutcome(failure === null ? { kind: 'done', at: clockTime(new Date()) } : { kind: 'failed', text: failure });
  };

  return (
    <div className="flex items-center gap-2">
      {outcome && (
        <span
          className={`text-[11px] ${outcome.kind === 'failed' ? 'text-rose-300' : 'text-gray-400'}`}
          data-refresh-state={outcome.kind}
          role="status"
        >
          {outcome.kind === 'working'
            ? '조회 중...'
            : outcome.kind === 'done'
              ? `${outcome.at} 조회 완료`
              : `조회 실패: ${outcome.text} (이전 정보를 표시합니다)`}
        </span>
      )}
      <button
        type="button"
        onClick={() => void refresh()}
        disabled={working}
        aria-busy={working}
        className="flex items-center gap-1.5 rounded-lg border border-white/10 px-2.5 py-1.5 text-xs text-gray-300 hover:bg-hover hover:text-white disabled:cursor-not-allowed disabled:opacity-50"
      >
        <RefreshCw className={`h-3.5 w-3.5 ${working ? 'animate-spin' : ''}`} />
        {label}
      </button>
    </div>
  );
}
