// Stacked daily bars of the timeline's critical and warning events, the latest 14 days.
import { useMemo } from 'react';
import type { TimelineEvent } from '../../lib/types';
import { DAILY_CHART, dailyBars, dailyBuckets } from './diagnosticsRules';

export function DailyIncidentChart({ timeline }: { timeline: TimelineEvent[] }) {
  const bars = useMemo(() => dailyBars(dailyBuckets(timeline)), [timeline]);
  if (bars.length === 0) {
    return (
      <div className="flex h-[124px] items-center justify-center rounded-lg bg-page px-4 text-center text-xs text-gray-500" data-chart="daily-empty">
        차트로 표시할 일별 장애 데이터가 없습니다.
      </div>
    );
  }
  const { width, height, side, baseline, labelY } = DAILY_CHART;
  return (
    <svg
      viewBox={`0 0 ${width} ${height}`}
      className="w-full rounded-lg"
      style={{ background: '#0b0d11' }}
      role="img"
      aria-label="일별 장애 발생 추이"
      data-chart="daily"
    >
      <line x1={side} x2={width - side} y1={baseline} y2={baseline} stroke="#ffffff" strokeOpacity={0.08} />
      {bars.map((b) => (
        <g key={b.date} data-day={b.date}>
          {b.warning && (
            <rect data-bar="warning" x={b.warning.x} y={b.warning.y} width={b.warning.width} height={b.warning.height} rx={2} fill="#f59e0b" fillOpacity={0.8} />
          )}
          {b.critical && (
            <rect data-bar="critical" x={b.critical.x} y={b.critical.y} width={b.critical.width} height={b.critical.height} rx={2} fill="#f43f5e" fillOpacity={0.9} />
          )}
          <text x={b.centre} y={labelY} textAnchor="middle" fontSize={9} fill="#6b7280" fontFamily="monospace">
            {b.label}
          </text>
        </g>
      ))}
    </svg>
  );
}
