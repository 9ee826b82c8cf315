import { memo } from 'react';
import { Activity, Cpu, HardDrive, LayoutDashboard, Minimize2, Power, ShieldAlert, Square, Wrench } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import { APP_VERSION } from '../lib/constants';
import type { BackgroundJobEntry } from './jobs';
import type { Navigate, PageId } from './navigation';

export interface NavItem {
  id: PageId;
  label: string;
  desc: string;
  icon: LucideIcon;
}

export const navItems: NavItem[] = [
  { id: 'overview', label: '홈 · 종합 진단', desc: 'PC 상태 요약 · 빠른 실행', icon: LayoutDashboard },
  { id: 'diagnostics', label: '장애 · 돌연사 추적', desc: '블랙박스 · 로그 · 덤프', icon: ShieldAlert },
  { id: 'hardware', label: '성능 · 하드웨어', desc: '프로세스 · SMART · RAM', icon: Cpu },
  { id: 'maintenance', label: '정리 · 보안 업데이트', desc: '캐시 · 대용량 · 보안 · 앱', icon: HardDrive },
  { id: 'operations', label: '복구 · 리포트 · 설정', desc: '시스템 복구 · 예약 · 업데이트', icon: Wrench },
];

export interface SidebarProps {
  activePage: PageId;
  onSelectPage: (page: PageId) => void;
  kp41Count: number;
  availableUpdateVersion: string | null;
  jobs: BackgroundJobEntry[];
  onCancelJob: (job: BackgroundJobEntry) => void;
  onNavigate: Navigate;
  blackboxRecording: boolean;
  desktop: boolean;
  onHideToTray: () => void;
  onQuit: () => void;
}

export const Sidebar = memo(function Sidebar(props: SidebarProps) {
  const { activePage, kp41Count, availableUpdateVersion, jobs, desktop } = props;
  return (
    <aside className="flex w-64 shrink-0 flex-col border-r border-white/[0.06] bg-card">
      <div className="flex items-center gap-3 px-5 py-5">
        <div className="flex h-9 w-9 items-center justify-center rounded-lg border border-emerald/50 bg-emerald/10 text-emerald-400">
          <Activity size={18} />
        </div>
        <div>
          <div className="text-sm font-semibold tracking-wide text-ink">ZOV_AVODUZ</div>
          <div className="text-[11px] text-gray-400">PC 진단 · 복구 · 최적화</div>
        </div>
      </div>

      <nav className="flex flex-col gap-1 px-3" aria-label="주 메뉴">
        {navItems.map((item) => {
          const active = item.id === activePage;
          const Icon = item.icon;
          let badge: { text: string; tone: string } | null = null;
          if (item.id === 'diagnostics' && kp41Count > 0) badge = { text: String(kp41Count), tone: 'bg-rose/20 text-rose-300' };
          if (item.id === 'operations' && availableUpdateVersion) badge = { text: 'NEW', tone: 'bg-emerald/20 text-emerald-300' };
          return (
            <button
              key={item.id}
              type="button"
              data-nav={item.id}
              aria-current={active ? 'page' : undefined}
              onClick={() => props.onSelectPage(item.id)}
              className={`flex items-center gap-3 rounded-lg border px-3 py-2.5 text-left ${
                active
                  ? 'border-emerald/60 bg-raised text-emerald-400'
                  : 'border-transparent text-gray-400 hover:bg-white/[0.04] hover:text-gray-200'
              }`}
            >
              <Icon size={18} className="shrink-0" />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-[13px] font-medium">{item.label}</span>
                <span className="block truncate text-[11px] text-gray-500">{item.desc}</span>
              </span>
              {badge && (
                <span className={`rounded-full px-1.5 py-0.5 font-mono text-[10px] leading-none ${badge.tone}`}>{badge.text}</span>
              )}
            </button>
          );
        })}
      </nav>

      {jobs.length > 0 && (
        <div className="mx-3 mt-4 rounded-lg border border-emerald/40 bg-emerald/[0.04] p-3" data-jobs>
          <div className="mb-2 flex items-center gap-2 text-xs font-semibold text-emerald-300">
            <span className="h-2 w-2 animate-pulse rounded-full bg-emerald" />
            백그라운드 작업 ({jobs.length})
          </div>
          <ul className="flex flex-col gap-2">
            {jobs.map((job) => (
              <li key={job.id} data-job={job.id}>
                <div className="flex items-center gap-2">
                  <button
                    type="button"
                    title="해당 화면으로 이동"
                    onClick={() => props.onNavigate(job.target, job.subTab)}
                    className="min-w-0 flex-1 truncate text-left text-xs text-gray-200 hover:text-emerald-300"
                  >
                    {job.label}
                  </button>
                  {job.cancel && (
                    <button
                      type="button"
                      title="작업 중단"
                      aria-label="작업 중단"
                      onClick={() => props.onCancelJob(job)}
                      className="rounded p-1 text-gray-400 hover:bg-hover hover:text-rose-300"
                    >
                      <Square size={11} />
                    </button>
                  )}
                </div>
                <div className="truncate font-mono text-[10px] text-gray-500">{job.detail}</div>
              </li>
            ))}
          </ul>
        </div>
      )}

      <div className="mt-auto flex flex-col gap-2 px-5 py-4 text-[11px] text-gray-500">
        {props.blackboxRecording && (
          <button
            type="button"
            onClick={() => props.onNavigate('diagnostics', 'blackbox')}
            className="flex items-center gap-2 text-left text-emerald-300 hover:text-emerald-200"
          >
            <span className="h-2 w-2 animate-pulse rounded-full bg-emerald" />
            트레이 블랙박스 감시 중
          </button>
        )}
        {desktop && (
          <div className="flex gap-2">
            <button
              type="button"
              title="창을 닫고 시스템 트레이에서 계속 실행"
              onClick={props.onHideToTray}
              className="flex flex-1 items-center justify-center gap-1.5 rounded-md border border-white/10 px-2 py-1.5 text-gray-300 hover:bg-hover"
            >
              <Minimize2 size={12} />
              트레이로
            </button>
            <button
              type="button"
              title="트레이 상주를 종료하고 완전히 끝내기"
              onClick={props.onQuit}
              className="flex flex-1 items-center justify-center gap-1.5 rounded-md border border-white/10 px-2 py-1.5 text-gray-300 hover:border-rose/40 hover:text-rose-300"
            >
              <Power size={12} />
              완전 종료
            </button>
          </div>
        )}
        <div data-host-mode>{desktop ? 'ZOV_AVODUZ · 시스템 트레이 상주' : '브라우저 미리보기 모드'}</div>
        <div className="font-mono">v{APP_VERSION}</div>
      </div>
    </aside>
  );
});
