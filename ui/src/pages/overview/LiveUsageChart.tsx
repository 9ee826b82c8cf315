import type { LiveTelemetry } from '../../lib/types';
import { LIVE, livePoints, liveY } from './chartGeometry';

const GRID = [0, 25, 50, 75, 100];

const pct = (v: number | undefined) => (v === undefined || !Number.isFinite(v) ? '-' : `${v.toFixed(1)}%`);

/** The CPU and memory lines of the newest telemetry samples (oldest first). */
export function LiveUsageChart({ samples }: { samples: LiveTelemetry[] }) {
  const newest = samples.length > 0 ? samples[samples.length - 1] : undefined;
  return (
    <div data-chart="live">
      <div className="mb-2 flex items-center justify-between text-xs">
        <div className="flex items-center gap-4">
          <span className="flex items-center gap-1.5 text-gray-300">
            <span className="h-2 w-2 rounded-full bg-emerald" />
            CPU <b className="font-mono tabular-nums text-ink" data-live-cpu>{pct(newest?.cpuUsagePercent)}</b>
          </span>
          <span className="flex items-center gap-1.5 text-gray-300">
            <span className="h-2 w-2 rounded-full bg-sky" />
            RAM <b className="font-mono tabular-nums text-ink" data-live-ram>{pct(newest?.memoryPercent)}</b>
          </span>
        </div>
        <span className="text-[11px] text-gray-500" data-live-count>
          최근 {samples.length}샘플 (1.5초 간격)
        </span>
      </div>
      <svg
        viewBox={`0 0 ${LIVE.width} ${LIVE.height}`}
        className="w-full rounded-lg"
        style={{ background: '#0b0d11' }}
        role="img"
        aria-label="실시간 CPU · 메모리 추이"
      >
        {GRID.map((v) => {
          const y = liveY(v);
          return (
            <g key={v}>
              <line x1={LIVE.left} x2={LIVE.right} y1={y} y2={y} stroke="rgba(255,255,255,0.06)" strokeDasharray="3 3" />
              <text x={2} y={y + 3} fill="#6b7280" fontSize={9} fontFamily="monospace">
                {v}
              </text>
            </g>
          );
        })}
        <polyline
          data-line="ram"
          points={livePoints(samples, (s) => s.memoryPercent)}
          fill="none"
          stroke="#38bdf8"
          strokeWidth={1.75}
          strokeLinejoin="round"
        />
        <polyline
          data-line="cpu"
          points={livePoints(samples, (s) => s.cpuUsagePercent)}
          fill="none"
          stroke="#10b981"
          strokeWidth={2}
          strokeLinejoin="round"
        />
      </svg>
    </div>
  );
}
