import type { ReliabilityPoint } from '../../lib/types';
import { RELIABILITY, reliabilityColor, reliabilityPoints, reliabilityY } from './chartGeometry';

const GRID = [1, 5, 10];

/** The Windows reliability index line (oldest first). */
export function ReliabilityChart({ points }: { points: ReliabilityPoint[] }) {
  if (points.length < 2) {
    return (
      <div
        className="flex h-[140px] items-center justify-center rounded-lg bg-page px-4 text-center text-xs text-gray-500"
        data-chart="reliability-waiting"
      >
        Windows 공식 신뢰성 지수 이력을 수집 중입니다.
      </div>
    );
  }
  const newest = points[points.length - 1].index;
  const color = reliabilityColor(newest);
  const right = RELIABILITY.left + RELIABILITY.plotWidth;
  return (
    <div data-chart="reliability">
      <div className="mb-2 flex items-center justify-between text-xs">
        <span className="text-gray-400">최근 안정성 점수 (1.0 ~ 10.0)</span>
        <b className="font-mono tabular-nums" style={{ color }} data-reliability-figure>
          {newest.toFixed(2)} / 10
        </b>
      </div>
      <svg
        viewBox={`0 0 ${RELIABILITY.width} ${RELIABILITY.height}`}
        className="w-full rounded-lg"
        style={{ background: '#0b0d11' }}
        role="img"
        aria-label="Windows 안정성 지수 추이"
      >
        {GRID.map((v) => {
          const y = reliabilityY(v);
          return (
            <g key={v}>
              <line x1={RELIABILITY.left} x2={right} y1={y} y2={y} stroke="rgba(255,255,255,0.06)" strokeDasharray="3 3" />
              <text x={2} y={y + 3} fill="#6b7280" fontSize={9} fontFamily="monospace">
                {v}
              </text>
            </g>
          );
        })}
        <polyline points={reliabilityPoints(points)} fill="none" stroke={color} strokeWidth={2} strokeLinejoin="round" />
      </svg>
    </div>
  );
}
