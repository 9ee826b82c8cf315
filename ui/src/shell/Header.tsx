import { memo } from 'react';
import { RefreshCw } from 'lucide-react';
import { formatBytes } from '../lib/format';
import type { SystemOverview } from '../lib/types';
import { systemDrive } from '../pages/overview/healthScore';

export interface HeaderProps {
  overview: SystemOverview | null;
  availableUpdateVersion: string | null;
  refreshing: boolean;
  onRefresh: () => void;
  onOpenUpdater: () => void;
}

export const Header = memo(function Header({ overview, availableUpdateVersion, refreshing, onRefresh, onOpenUpdater }: HeaderProps) {
  const drive = systemDrive(overview);
  return (
    <header className="flex h-14 shrink-0 items-center justify-between gap-4 border-b border-white/[0.06] bg-card/80 px-6">
      <div className="flex min-w-0 items-center gap-2 text-sm">
        <span className="truncate font-semibold text-ink" data-header-host>
          {overview ? overview.hostName : '연결 중...'}
        </span>
        <span className="hidden text-gray-500 sm:inline" aria-hidden="true">|</span>
        <span className="hidden truncate text-gray-400 sm:inline" data-header-os>
          {overview ? overview.osVersion : ''}
        </span>
      </div>
      <div className="flex shrink-0 items-center gap-2 text-xs">
        {availableUpdateVersion && (
          <button
            type="button"
            onClick={onOpenUpdater}
            className="rounded-md btn-primary px-2.5 py-1.5 font-semibold "
          >
            업데이트 v{availableUpdateVersion}
          </button>
        )}
        {drive && (
          <span className="rounded-md border border-white/10 bg-raised px-2.5 py-1.5 text-gray-300" data-drive-chip>
            {drive.mountPoint} 여유 <b className="font-semibold text-emerald-400">{formatBytes(drive.availableBytes)}</b>
          </span>
        )}
        {overview && (
          <span className="hidden rounded-md border border-white/10 bg-raised px-2.5 py-1.5 text-gray-300 md:inline" data-ram-chip>
            RAM 가용 <b className="font-semibold text-ink">{formatBytes(overview.availableMemoryBytes)}</b>
          </span>
        )}
        <button
          type="button"
          title="상태 새로고침"
          aria-label="상태 새로고침"
          disabled={refreshing}
          onClick={onRefresh}
          className="rounded-md border border-white/10 p-1.5 text-gray-300 hover:bg-hover disabled:opacity-50"
        >
          <RefreshCw size={15} className={refreshing ? 'animate-spin' : ''} />
        </button>
      </div>
    </header>
  );
});
