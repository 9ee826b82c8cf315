// The diagnostics page (black box, log summary, timeline, dumps and AI). It
// draws its own page header; until its views exist it shows the shell's empty state.
import type { LogAnalysis } from '../../lib/types';
import type { ToastType } from '../../shell/jobs';
import type { DiagnosticsTab, Navigate } from '../../shell/navigation';
import { EmptyState } from '../../widgets/EmptyState';

export interface DiagnosticsPageProps {
  logs: LogAnalysis | null;
  loading: boolean;
  days: number;
  activeSubTab: DiagnosticsTab;
  onChangeSubTab: (tab: DiagnosticsTab) => void;
  onChangeDays: (days: number) => void;
  onRefresh: () => void;
  onNavigate: Navigate;
  onRunRepair: (actionId: string) => void;
  onNotify: (type: ToastType, text: string) => void;
}

export function DiagnosticsPage(_props: DiagnosticsPageProps) {
  return <EmptyState navId="diagnostics" title="장애 · 돌연사 추적" />;
}
