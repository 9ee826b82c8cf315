// The operations page frame: its page header and tabs, then the tab's panel.
import type { UpdateCheckResult } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import type { OperationsTab } from '../../shell/navigation';
import { PageHeader, type PageTab } from '../../widgets/PageHeader';
import { AutomationPanel } from './AutomationPanel';
import { RepairPanel } from './RepairPanel';
import { ReportPanel } from './ReportPanel';

export interface OperationsPageProps {
  tab: OperationsTab;
  onSelectTab: (tab: OperationsTab) => void;
  availableUpdateVersion: string | null;
  pendingActionId: string | null;
  onClearPending: () => void;
  onNotify: (type: ToastType, text: string) => void;
  onUpdateChecked: (result: UpdateCheckResult) => void;
}

export function operationsTabs(availableUpdateVersion: string | null): PageTab[] {
  return [
    { id: 'repair', label: '원클릭 복구 · SFC' },
    { id: 'report', label: '진단 리포트' },
    { id: 'schedule', label: '자동 예약 · 시작' },
    {
      id: 'updater',
      label: '프로그램 업데이트',
      badge: availableUpdateVersion ? `v${availableUpdateVersion}` : undefined,
      badgeTone: 'emerald',
    },
  ];
}

export function OperationsPage({
  tab,
  onSelectTab,
  availableUpdateVersion,
  pendingActionId,
  onClearPending,
  onNotify,
  onUpdateChecked,
}: OperationsPageProps) {
  const tabs = operationsTabs(availableUpdateVersion);
  return (
    <>
      <PageHeader
        title="복구 · 리포트 · 설정"
        description="시스템 파일/네트워크 원클릭 복구, 현장 보고서 내보내기, 자동 예약 점검 및 프로그램 업데이트를 관리합니다."
        tabs={tabs}
        activeTab={tab}
        onSelectTab={(id) => onSelectTab(id as OperationsTab)}
      />
      {/* One panel for both automation tabs: switching between them keeps it and its state. */}
      {(tab === 'schedule' || tab === 'updater') && <AutomationPanel section={tab} onNotify={onNotify} onUpdateChecked={onUpdateChecked} />}
      {tab === 'repair' && <RepairPanel pendingActionId={pendingActionId} onClearPending={onClearPending} onNotify={onNotify} />}
      {tab === 'report' && <ReportPanel />}
    </>
  );
}
