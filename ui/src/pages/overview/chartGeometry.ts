// Point geometry of the overview's two line charts (drawing units).
import type { LiveTelemetry, ReliabilityPoint } from '../../lib/types';

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Number.isFinite(v) ? v : lo));

export const LIVE = { width: 560, height: 148, left: 28, right: 532, bottom: 132, span: 116 } as const;

export function liveY(value: number): number {
  return LIVE.bottom - (clamp(value, 0, 100) / 100) * LIVE.span;
}

/** The "x,y x,y ..." points of one live line; fewer than two samples give a flat line at 0. */
export function livePoints(samples: LiveTelemetry[], value: (s: LiveTelemetry) => number): string {
  const values = samples.length < 2 ? [0, 0] : samples.map(value);
  const n = values.length;
  return values
    .map((v, i) => {
      const x = LIVE.left + (i / Math.max(1, n - 1)) * (LIVE.right - LIVE.left);
      return `${x.toFixed(1)},${liveY(v).toFixed(1)}`;
    })
    .join(' ');
}

export const RELIABILITY = { width: 460, height: 110, left: 24, top: 14, plotWidth: 412, plotHeight: 82 } as const;

export function reliabilityY(index: number): number {
  return RELIABILITY.top + RELIABILITY.plotHeight - ((clamp(index, 1, 10) - 1) / 9) * RELIABILITY.plotHeight;
}

export function reliabilityPoints(points: ReliabilityPoint[]): string {
  const n = points.length;
  return points
    .map((p, i) => {
      const x = RELIABILITY.left + (i / Math.max(1, n - 1)) * RELIABILITY.plotWidth;
      return `${x.toFixed(1)},${reliabilityY(p.index).toFixed(1)}`;
    })
    .join(' ');
}

/** The colour of the reliability line, from the newest index as delivered. */
export function reliabilityColor(index: number): string {
  return index >= 7 ? '#10b981' : index >= 4 ? '#f59e0b' : '#f43f5e';
}
