// The maintenance page frame: its page header and tabs, then the tab's panel.
import type { CleanerSnapshot, SecurityPosture } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import type { MaintenanceTab } from '../../shell/navigation';
import { PageHeader, type PageTab } from '../../widgets/PageHeader';
import type { Refresh } from '../../widgets/RefreshButton';
import { CleanerPanel } from './CleanerPanel';
import { SecurityAppsPanel } from './SecurityAppsPanel';

export interface MaintenancePageProps {
  tab: MaintenanceTab;
  onSelectTab: (tab: MaintenanceTab) => void;
  snapshot: CleanerSnapshot | null;
  defaultExplorePath: string;
  securityPosture: SecurityPosture | null;
  onRefreshSnapshot: () => Promise<void> | void;
  onRefreshSecurity: Refresh;
  onNotify: (type: ToastType, text: string) => void;
}

export const maintenanceTabs: PageTab[] = [
  { id: 'rules', label: '안전 캐시 정리' },
  { id: 'explorer', label: '대용량 폴더 · 파일' },
  { id: 'duplicates', label: '중복 파일 찾기' },
  { id: 'security', label: '보안 · 앱 업데이트' },
];

export function MaintenancePage({
  tab,
  onSelectTab,
  snapshot,
  defaultExplorePath,
  securityPosture,
  onRefreshSnapshot,
  onRefreshSecurity,
  onNotify,
}: MaintenancePageProps) {
  return (
    <>
      <PageHeader
        title="정리 · 보안 업데이트"
        description="범용 안전 캐시 정리, 대용량 폴더·중복 파일 탐색, Windows 보안 상태 및 설치 앱 일괄 업데이트를 관리합니다."
        tabs={maintenanceTabs}
        activeTab={tab}
        onSelectTab={(id) => onSelectTab(id as MaintenanceTab)}
      />
      {tab === 'security' ? (
        <SecurityAppsPanel securityPosture={securityPosture} onRefreshSecurity={onRefreshSecurity} onNotify={onNotify} />
      ) : (
        <CleanerPanel
          activeSubTab={tab}
          snapshot={snapshot}
          defaultExplorePath={defaultExplorePath}
          onRefreshSnapshot={onRefreshSnapshot}
          onNotify={onNotify}
        />
      )}
    </>
  );
}
