// The progress of one background disk job: counts, files, bytes, seconds, the
// path in work and a stop button.
import { Loader2, Square } from 'lucide-react';
import { formatBytes, groupThousands } from '../../lib/format';
import type { JobProgress } from '../../lib/types';
import { jobPercent } from './cleanerRules';

export interface JobProgressCardProps {
  job: JobProgress;
  onCancel: () => void;
}

export function JobProgressCard({ job, onCancel }: JobProgressCardProps) {
  const pct = jobPercent(job);
  const counted = job.total > 0;
  return (
    <div className="rounded-lg border border-emerald/40 bg-black/40 p-4" data-job-card={job.kind}>
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2 text-sm font-semibold text-gray-100" data-job-title>
            <Loader2 className="h-4 w-4 animate-spin text-emerald-400" />
            <span>
              {job.title || '작업 진행 중'}
              {counted && ` (${job.completed}/${job.total} · ${pct}%)`}
            </span>
          </div>
          <div className="mt-1 flex flex-wrap gap-x-4 text-xs text-gray-400" data-job-counts>
            <span>스캔 파일: {groupThousands(job.filesProcessed)}개</span>
            <span>누적 용량: {formatBytes(job.bytesProcessed)}</span>
            <span>경과: {Number(job.elapsedSeconds).toFixed(1)}초</span>
          </div>
          {job.currentPath !== '' && (
            <div className="mt-1 truncate font-mono text-[11px] text-gray-500" data-job-path>
              검사 중: {job.currentPath}
            </div>
          )}
        </div>
        <button
          type="button"
          onClick={onCancel}
          className="flex shrink-0 items-center gap-1 rounded-lg bg-rose/15 px-2.5 py-1.5 text-xs font-semibold text-rose-300 hover:bg-rose/25"
        >
          <Square className="h-3 w-3" />
          중단
        </button>
      </div>
      <div className="mt-3 h-1.5 overflow-hidden rounded-full bg-white/[0.06]">
        {counted ? (
          <div data-job-bar className="h-full bg-emerald transition-[width] duration-200" style={{ width: `${pct}%` }} />
        ) : (
          <div data-job-bar="pulse" className="h-full w-1/3 animate-pulse bg-emerald" />
        )}
      </div>
    </div>
  );
}
