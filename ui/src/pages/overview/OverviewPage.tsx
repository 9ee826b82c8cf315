// The home page: health score, Kernel-Power 41 banner, shortcuts, the
// reliability, security and live charts, drives, priority actions and recent
// events. It calls no backend: everything comes from the shell.
import {
  Activity,
  ArrowRight,
  HardDrive,
  MemoryStick,
  Play,
  RefreshCw,
  ShieldAlert,
  ShieldCheck,
  TrendingUp,
  TriangleAlert,
  Wrench,
} from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { eventCategoryLabel, formatBytes, formatUptime } from '../../lib/format';
import type {
  CleanRule,
  LiveTelemetry,
  LogAnalysis,
  PhysicalDisk,
  ReliabilityPoint,
  SecurityPosture,
  SystemOverview,
} from '../../lib/types';
import type { Navigate } from '../../shell/navigation';
import { LiveUsageChart } from './LiveUsageChart';
import { ReliabilityChart } from './ReliabilityChart';
import { ScoreRing } from './ScoreRing';
import { computeHealthScore, driveBar, pillarBar, type Tone } from './healthScore';
import { securityTiles, type SecurityTileTone } from './securityTiles';

const securityToneClass: Record<SecurityTileTone, string> = {
  emerald: 'text-emerald-400',
  amber: 'text-amber-400',
  neutral: 'text-gray-400',
};

export interface OverviewPageProps {
  overview: SystemOverview | null;
  logs: LogAnalysis | null;
  cleanerRules: CleanRule[];
  disksHealth: PhysicalDisk[];
  liveHistory: LiveTelemetry[];
  reliabilityPoints: ReliabilityPoint[];
  securityPosture: SecurityPosture | null;
  checkupRunning: boolean;
  onFullCheckup: () => void;
  onNavigate: Navigate;
  onRunRepair: (actionId: string) => void;
}

const BAR: Record<Tone, string> = { emerald: 'bg-emerald', amber: 'bg-amber', rose: 'bg-rose' };

function Card({ children, className = '', id }: { children: ReactNode; className?: string; id?: string }) {
  return (
    <section className={`surface-card rounded-xl p-5 ${className}`} data-card={id}>
      {children}
    </section>
  );
}

function CardHeading({ icon: Icon, iconClass = 'text-gray-400', title, right }: { icon: LucideIcon; iconClass?: string; title: string; right?: ReactNode }) {
  return (
    <div className="mb-4 flex flex-wrap items-center justify-between gap-2">
      <h2 className="flex items-center gap-2 text-sm font-semibold text-ink">
        <Icon size={16} className={iconClass} />
        {title}
      </h2>
      {right}
    </div>
  );
}

function LinkButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" onClick={onClick} className="inline-flex items-center gap-1 text-xs font-medium text-emerald-400 hover:text-emerald-300">
      {label}
      <ArrowRight size={13} />
    </button>
  );
}

const shortcuts: { icon: LucideIcon; tint: string; title: string; subtitle: string; target: string; tab: string }[] = [
  { icon: Activity, tint: 'bg-rose/15 text-rose-400', title: '돌연사 · 블랙박스', subtitle: '1초 센서 감시 · KP41 판별', target: 'diagnostics', tab: 'blackbox' },
  { icon: HardDrive, tint: 'bg-emerald/15 text-emerald-400', title: '디스크 공간 정리', subtitle: '안전 캐시 · 대용량 · 중복', target: 'maintenance', tab: 'rules' },
  { icon: MemoryStick, tint: 'bg-sky/15 text-sky-400', title: '메모리 정밀 테스트', subtitle: 'RAM 오류 · 안정성 검증', target: 'hardware', tab: 'memtest' },
  { icon: Wrench, tint: 'bg-amber/15 text-amber-400', title: '원클릭 복구 · 리포트', subtitle: 'SFC · 네트워크 · 진단 저장', target: 'operations', tab: 'repair' },
];

export function OverviewPage(props: OverviewPageProps) {
  const { overview, logs, cleanerRules, disksHealth, liveHistory, reliabilityPoints, securityPosture, checkupRunning, onNavigate } = props;
  const score = computeHealthScore(overview, logs, cleanerRules, disksHealth);
  const kp41 = logs?.suddenReboot?.kp41Count ?? 0;
  const priority = (logs?.recommendations ?? []).filter((r) => r.severity !== 'info').slice(0, 2);
  const events = (logs?.timeline ?? []).filter((e) => e.severity !== 'info').slice(0, 5);
  const security = securityTiles(securityPosture);

  return (
    <>
      {/* 1. Score card */}
      <Card id="score" className="grid gap-6 xl:grid-cols-12">
        <div className="flex items-center gap-5 xl:col-span-5">
          <ScoreRing total={score.total} grade={score.grade} />
          <div className="min-w-0">
            <div className="text-xs text-gray-400">PC 종합 건강 점수</div>
            <h1 className="mt-0.5 truncate text-xl font-bold text-ink" data-overview-host>
              {overview ? overview.hostName : '시스템 점검'}
            </h1>
            <div className="mt-1 text-xs text-gray-400" data-overview-identity>
              가동 {overview ? formatUptime(overview.uptimeSeconds) : '-'} · {overview ? overview.cpuCores : '-'} 코어
            </div>
            <button
              type="button"
              onClick={props.onFullCheckup}
              disabled={checkupRunning}
              className="mt-3 inline-flex items-center gap-2 whitespace-nowrap rounded-lg btn-primary px-3.5 py-2 text-sm font-semibold  disabled:opacity-50"
            >
              {checkupRunning ? <RefreshCw size={15} className="animate-spin" /> : <Play size={15} />}
              {checkupRunning ? '종합검진 진행 중...' : '원클릭 종합검진'}
            </button>
          </div>
        </div>
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 xl:col-span-7">
          {score.pillars.map((p) => {
            const bar = pillarBar(p.score);
            return (
              <div key={p.label} className="surface-raised rounded-lg p-3" data-pillar={p.label}>
                <div className="flex items-center justify-between text-xs">
                  <span className="text-gray-300">{p.label}</span>
                  <span className="shrink-0 whitespace-nowrap font-mono tabular-nums text-ink" data-pillar-score>
                    {p.score} / 25
                  </span>
                </div>
                <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-white/[0.06]">
                  <div className={`h-full rounded-full ${BAR[bar.tone]}`} style={{ width: `${bar.percent}%` }} data-pillar-bar={bar.tone} />
                </div>
                <div className="mt-1.5 text-[11px] text-gray-400" data-pillar-note>
                  {p.note}
                </div>
              </div>
            );
          })}
        </div>
      </Card>

      {/* 2. Kernel-Power 41 banner */}
      {logs && kp41 > 0 && (
        <div className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-rose/40 bg-rose/10 px-5 py-3.5 text-sm text-rose-200" data-kp41-banner>
          <div className="flex items-center gap-2.5">
            <ShieldAlert size={18} className="shrink-0 text-rose-400" />
            <span>
              <b>비정상 전원 차단(Kernel-Power 41) {kp41}건</b>이 감지되었습니다.{' '}
              <span className="text-rose-300/70">({logs.suddenReboot.verdictTitle})</span>
            </span>
          </div>
          <button
            type="button"
            onClick={() => onNavigate('diagnostics', 'blackbox')}
            className="inline-flex items-center gap-1.5 rounded-lg btn-danger px-3 py-1.5 text-xs font-semibold"
          >
            돌연사 · 블랙박스 확인
            <ArrowRight size={13} />
          </button>
        </div>
      )}

      {/* 3. Shortcut tiles */}
      <div className="grid grid-cols-2 gap-3 xl:grid-cols-4">
        {shortcuts.map((s) => {
          const Icon = s.icon;
          return (
            <button
              key={s.title}
              type="button"
              onClick={() => onNavigate(s.target, s.tab)}
              className="surface-card flex items-center gap-3 rounded-xl p-4 text-left hover:border-white/20"
              data-shortcut={`${s.target}/${s.tab}`}
            >
              <span className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-lg ${s.tint}`}>
                <Icon size={19} />
              </span>
              <span className="min-w-0">
                <span className="block truncate text-sm font-semibold text-ink">{s.title}</span>
                <span className="block truncate text-[11px] text-gray-400">{s.subtitle}</span>
              </span>
            </button>
          );
        })}
      </div>

      {/* 4. Reliability and security */}
      <div className="grid gap-6 lg:grid-cols-12">
        <Card id="reliability" className="lg:col-span-7">
          <CardHeading icon={TrendingUp} title="Windows 안정성 지수 추이" right={<span className="text-[11px] text-gray-500">Windows 공식 신뢰성 지표</span>} />
          <ReliabilityChart points={reliabilityPoints} />
        </Card>
        <Card id="security" className="lg:col-span-5">
          <CardHeading
            icon={ShieldCheck}
            title="보안 태세 · 앱 업데이트"
            right={<LinkButton label="보안·업데이트 확인" onClick={() => onNavigate('maintenance', 'security')} />}
          />
          <div className="grid grid-cols-2 gap-3">
            {security.map((tile) => (
              <div key={tile.id} className="surface-raised rounded-lg p-3.5">
                <div className="text-[11px] text-gray-400">{tile.label}</div>
                <div className={`mt-1 text-sm font-semibold ${securityToneClass[tile.tone]}`} data-security={tile.id} data-tone={tile.tone}>
                  {tile.text}
                </div>
              </div>
            ))}
          </div>
        </Card>
      </div>

      {/* 5. Live chart and drives */}
      <div className="grid gap-6 lg:grid-cols-12">
        <Card id="live" className="lg:col-span-7">
          <CardHeading
            icon={Activity}
            title="실시간 CPU · 메모리 추이"
            right={<LinkButton label="프로세스 · SMART 보기" onClick={() => onNavigate('hardware', 'processes')} />}
          />
          <LiveUsageChart samples={liveHistory} />
          <div className="mt-3 flex items-center justify-between gap-3 text-xs text-gray-400">
            <span className="min-w-0 truncate font-mono" data-cpu-brand>
              {overview ? overview.cpuBrand : '-'}
            </span>
            <span className="shrink-0">
              가용 RAM: <b className="text-ink" data-available-ram>{overview ? formatBytes(overview.availableMemoryBytes) : '-'}</b>
            </span>
          </div>
        </Card>
        <Card id="drives" className="lg:col-span-5">
          <CardHeading
            icon={HardDrive}
            title="드라이브 용량 & SMART"
            right={<LinkButton label="디스크 정리" onClick={() => onNavigate('maintenance', 'rules')} />}
          />
          <div className="flex flex-col gap-3">
            {(overview?.drives ?? []).map((d, i) => {
              const bar = driveBar(d.usedBytes, d.totalBytes);
              return (
                <div key={`${d.mountPoint}-${i}`} className="surface-raised rounded-lg p-3" data-drive={d.mountPoint}>
                  <div className="flex items-center justify-between gap-2 text-xs">
                    <span className="min-w-0 truncate">
                      <b className="text-ink">{d.mountPoint}</b> <span className="text-gray-500">({d.fileSystem})</span>
                    </span>
                    <span className="shrink-0 text-gray-400" data-drive-free>
                      여유 {formatBytes(d.availableBytes)} / {formatBytes(d.totalBytes)}
                    </span>
                  </div>
                  <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-white/[0.06]">
                    <div className={`h-full rounded-full ${BAR[bar.tone]}`} style={{ width: `${bar.percent}%` }} data-drive-bar={bar.tone} />
                  </div>
                </div>
              );
            })}
          </div>
          {disksHealth.length > 0 && (
            <div className="mt-3 flex flex-wrap gap-1.5">
              {disksHealth.map((d, i) => (
                <span key={i} className="rounded border border-white/10 bg-white/[0.04] px-1.5 py-0.5 font-mono text-[10px] text-gray-300" data-disk-chip>
                  {d.mediaType}: {d.healthStatus}
                </span>
              ))}
            </div>
          )}
        </Card>
      </div>

      {/* 6. Priority actions */}
      {priority.length > 0 && (
        <Card id="priority">
          <CardHeading
            icon={Wrench}
            iconClass="text-amber-400"
            title="우선 권장 조치"
            right={<LinkButton label="전체 해결방안 보기" onClick={() => onNavigate('diagnostics', 'summary')} />}
          />
          <div className="grid gap-3 md:grid-cols-2">
            {priority.map((r) => (
              <div key={r.id} className="surface-raised flex flex-col rounded-lg p-4" data-priority={r.id}>
                <div className="flex min-w-0 items-center gap-2">
                  <span
                    className={`shrink-0 rounded px-1.5 py-0.5 text-[10px] font-semibold ${
                      r.severity === 'critical' ? 'bg-rose/20 text-rose-300' : 'bg-amber/20 text-amber-300'
                    }`}
                  >
                    {r.severity === 'critical' ? '긴급' : '권장'}
                  </span>
                  <b className="truncate text-sm text-ink">{r.title}</b>
                </div>
                <p className="mt-2 text-xs leading-relaxed text-gray-400">{r.causeSummary}</p>
                <div className="mt-auto flex flex-wrap items-center justify-between gap-2 pt-3">
                  <button type="button" onClick={() => onNavigate('diagnostics', 'summary')} className="text-xs text-gray-300 hover:text-emerald-300">
                    상세 조치 단계 확인 →
                  </button>
                  <div className="flex gap-2">
                    {r.repairActionId && (
                      <button
                        type="button"
                        onClick={() => props.onRunRepair(r.repairActionId!)}
                        className="rounded-md btn-primary px-2.5 py-1 text-xs font-semibold "
                      >
                        원클릭 복구
                      </button>
                    )}
                    {r.suggestedTab && (
                      <button
                        type="button"
                        onClick={() => onNavigate(r.suggestedTab!)}
                        className="rounded-md border border-white/15 px-2.5 py-1 text-xs text-gray-200 hover:bg-hover"
                      >
                        {r.suggestedTab === 'memtest' ? '메모리 테스트' : '디스크 정리'}
                      </button>
                    )}
                  </div>
                </div>
              </div>
            ))}
          </div>
        </Card>
      )}

      {/* 7. Recent events */}
      <Card id="events">
        <CardHeading
          icon={TriangleAlert}
          iconClass="text-amber-400"
          title="최근 주요 장애·경고 이벤트"
          right={
            <div className="flex items-center gap-3">
              <span className="flex items-center gap-1 text-[11px] text-gray-500" data-event-counts>
                <ShieldAlert size={12} />
                BSOD {logs?.bsodCount ?? 0} · 먹통/충돌 {(logs?.appHangCount ?? 0) + (logs?.appCrashCount ?? 0)}
              </span>
              <LinkButton label="전체 타임라인" onClick={() => onNavigate('diagnostics', 'timeline')} />
            </div>
          }
        />
        {events.length === 0 ? (
          <p className="py-6 text-center text-xs text-gray-500">최근 7일간 기록된 BSOD, 앱 먹통·충돌, 하드웨어 경고가 없습니다.</p>
        ) : (
          <ul className="flex flex-col divide-y divide-white/5">
            {events.map((e) => (
              <li key={e.id} className="flex items-center gap-3 py-2.5 text-xs" data-event={e.id}>
                <span
                  className={`shrink-0 rounded px-1.5 py-0.5 text-[10px] font-semibold ${
                    e.severity === 'critical' ? 'bg-rose/20 text-rose-300' : 'bg-amber/20 text-amber-300'
                  }`}
                >
                  {eventCategoryLabel(e.category)}
                </span>
                <span className="min-w-0 flex-1 truncate text-gray-200">{e.summary}</span>
                <span className="shrink-0 font-mono tabular-nums text-gray-500">{e.timestamp}</span>
              </li>
            ))}
          </ul>
        )}
      </Card>
    </>
  );
}
