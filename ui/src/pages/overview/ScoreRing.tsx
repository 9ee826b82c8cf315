import { scoreColor } from './healthScore';

const R = 46;
export const RING_CIRCUMFERENCE = 2 * Math.PI * R;

export function ScoreRing({ total, grade }: { total: number; grade: string }) {
  const c = RING_CIRCUMFERENCE;
  return (
    <div className="relative h-28 w-28 shrink-0" data-score-ring>
      <svg viewBox="0 0 112 112" className="h-28 w-28 -rotate-90">
        <circle cx={56} cy={56} r={R} fill="none" stroke="rgba(255,255,255,0.08)" strokeWidth={9} />
        <circle
          data-score-arc
          cx={56}
          cy={56}
          r={R}
          fill="none"
          stroke={scoreColor(total)}
          strokeWidth={9}
          strokeLinecap="round"
          strokeDasharray={c}
          strokeDashoffset={c - (total / 100) * c}
          style={{ transition: 'stroke-dashoffset 500ms ease' }}
        />
      </svg>
      <div className="absolute inset-0 flex flex-col items-center justify-center">
        <span className="font-mono text-3xl font-bold tabular-nums text-ink" data-score-total>
          {total}
        </span>
        <span className="text-[11px] text-gray-400" data-score-grade>
          등급 {grade}
        </span>
      </div>
    </div>
  );
}
