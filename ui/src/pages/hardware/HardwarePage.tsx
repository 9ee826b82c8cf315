// The hardware page frame: its page header and tabs, then the tab's panel.
import type { MemTestStatus, PhysicalDisk, SystemOverview } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import type { HardwareTab } from '../../shell/navigation';
import { PageHeader, type PageTab } from '../../widgets/PageHeader';
import type { Refresh } from '../../widgets/RefreshButton';
import { MemoryTestPanel } from './MemoryTestPanel';
import { ProcessesDisksPanel } from './ProcessesDisksPanel';

export interface HardwarePageProps {
  tab: HardwareTab;
  onSelectTab: (tab: HardwareTab) => void;
  overview: SystemOverview | null;
  disksHealth: PhysicalDisk[];
  memTestStatus: MemTestStatus | null;
  onRefreshDisks: Refresh;
  onMemTestStatusChange: (status: MemTestStatus) => void;
  onNotify: (type: ToastType, text: string) => void;
}

export function hardwareTabs(disks: PhysicalDisk[], mem: MemTestStatus | null): PageTab[] {
  return [
    { id: 'processes', label: '프로세스 · 시작프로그램' },
    {
      id: 'disks',
      label: '디스크 SMART 상태',
      badge: disks.length > 0 ? disks.length : undefined,
      badgeTone: 'neutral',
    },
    {
      id: 'memtest',
      label: '메모리 정밀 테스트',
      badge: mem?.state === 'running' ? `${Number(mem.progressPercent).toFixed(0)}%` : undefined,
      badgeTone: 'emerald',
    },
  ];
}

export function HardwarePage({
  tab,
  onSelectTab,
  overview,
  disksHealth,
  memTestStatus,
  onRefreshDisks,
  onMemTestStatusChange,
  onNotify,
}: HardwarePageProps) {
  return (
    <>
      <PageHeader
        title="성능 · 하드웨어"
        description="실시간 리소스 점유 프로세스 제어, 물리 디스크 SMART 수명 확인, 정밀 메모리(RAM) 안정성 테스트를 수행합니다."
        tabs={hardwareTabs(disksHealth, memTestStatus)}
        activeTab={tab}
        onSelectTab={(id) => onSelectTab(id as HardwareTab)}
      />
      {tab === 'memtest' ? (
        <MemoryTestPanel
          overview={overview}
          status={memTestStatus}
          onStatusChange={onMemTestStatusChange}
          onNotify={onNotify}
        />
      ) : (
        <ProcessesDisksPanel
          section={tab}
          disksHealth={disksHealth}
          onRefreshDisks={onRefreshDisks}
          onNotify={onNotify}
        />
      )}
    </>
  );
}
