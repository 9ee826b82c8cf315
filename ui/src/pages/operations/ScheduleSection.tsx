// The schedule tab: the start options, the scheduled checks with their
// tasks, and the result of the last run, each a card of its own.
import { CalendarClock, CircleCheck, FolderOpen, Play, Power, ShieldCheck } from 'lucide-react';
import type { AppSettings } from '../../lib/types';
import {
  lastRunSummaryText,
  scheduleModeOptions,
  scheduleTimeFromInput,
  showsScheduleTime,
  showsWeekdays,
  weekdayOptions,
} from './automationRules';
import { CheckTile, SaveButton, STARTUP_TILES, TASK_TILES, TaskTile, type ToggleFlag } from './automationTiles';

interface EditsProps {
  settings: AppSettings;
  edit: (change: Partial<AppSettings>) => void;
  toggle: ToggleFlag;
}

export interface ScheduleSectionProps extends EditsProps {
  settingsSaving: boolean;
  testRunning: boolean;
  onSave: () => void;
  onTestRun: () => void;
  onOpenReportsFolder: () => void;
  onOpenLastReport: (path: string) => void;
}

export function ScheduleSection(p: ScheduleSectionProps) {
  return (
    <div className="space-y-5" data-panel="automation" data-section="schedule">
      <StartupOptionsCard settings={p.settings} edit={p.edit} toggle={p.toggle} settingsSaving={p.settingsSaving} onSave={p.onSave} />
      <ScheduleCard {...p} />
      {p.settings.lastRunAt && <LastRunCard settings={p.settings} onOpenLastReport={p.onOpenLastReport} />}
    </div>
  );
}

function StartupOptionsCard({
  settings: s,
  toggle,
  settingsSaving,
  onSave,
}: EditsProps & { settingsSaving: boolean; onSave: () => void }) {
  return (
    <section className="surface-card rounded-xl p-5" data-card="startup-options">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0 flex-1">
          <h3 className="flex items-center gap-2 text-base font-bold text-white">
            <Power className="h-4 w-4 shrink-0 text-emerald-400" />
            PC 시작 · 트레이 상주 · 블랙박스 자동 실행
          </h3>
          <p className="mt-1 text-xs leading-relaxed text-gray-400">
            PC가 부팅될 때 화면 방해 없이 시스템 트레이로 자동 실행하고, 1초 돌연사 블랙박스 감시를 즉시 시작하도록 설정합니다.
          </p>
        </div>
        <SaveButton busy={settingsSaving} busyLabel="저장 중..." onClick={onSave} />
      </div>
      <div className="mt-4 grid gap-3 md:grid-cols-2">
        {STARTUP_TILES.map((spec) => (
          <CheckTile key={spec.field} spec={spec} settings={s} toggle={toggle} />
        ))}
      </div>
    </section>
  );
}

function ScheduleCard({
  settings: s,
  edit,
  toggle,
  settingsSaving,
  testRunning,
  onSave,
  onTestRun,
  onOpenReportsFolder,
}: ScheduleSectionProps) {
  return (
    <section className="surface-card rounded-xl p-5" data-card="schedule">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0 flex-1">
          <h3 className="flex items-center gap-2 text-base font-bold text-white">
            <CalendarClock className="h-4 w-4 shrink-0 text-emerald-400" />
            자동 점검 · 정리 예약 스케줄러
          </h3>
          <p className="mt-1 text-xs leading-relaxed text-gray-400">
            트레이 상주 중에 지정한 주기마다 PC 이상 로그·안전 임시 파일·진단 리포트를 백그라운드에서 자동 처리합니다.
          </p>
        </div>
        <label className="flex shrink-0 cursor-pointer items-center gap-2 rounded-lg border border-white/10 px-3 py-1.5 text-xs font-semibold text-gray-200">
          <input
            type="checkbox"
            checked={s.scheduleEnabled}
            onChange={(e) => toggle('scheduleEnabled')(e.target.checked)}
            data-field="scheduleEnabled"
            className="accent-emerald-500"
          />
          예약 점검 사용
        </label>
      </div>

      <p className="mt-4 text-xs font-semibold text-gray-300">실행 주기</p>
      <div className="mt-2 grid gap-2 sm:grid-cols-3">
        {scheduleModeOptions.map((mode) => {
          const active = s.scheduleMode === mode.id;
          return (
            <button
              key={mode.id}
              type="button"
              aria-pressed={active}
              data-mode={mode.id}
              onClick={() => edit({ scheduleMode: mode.id })}
              className={`rounded-lg border px-3 py-2.5 text-left ${
                active ? 'border-emerald/50 bg-emerald/10 text-emerald-200' : 'border-white/[0.06] bg-page text-gray-400 hover:border-white/15'
              }`}
            >
              <span className="block text-sm font-semibold">{mode.title}</span>
              <span className="mt-0.5 block text-[11px] text-gray-500">{mode.desc}</span>
            </button>
          );
        })}
      </div>

      {showsScheduleTime(s.scheduleMode) && (
        <div className="mt-3 flex flex-wrap items-center gap-3 rounded-lg border border-white/[0.06] px-3 py-2.5" data-row="schedule-time">
          <label className="flex items-center gap-2 text-xs text-gray-300">
            실행 시각:
            <input
              type="time"
              value={s.scheduleTime}
              onChange={(e) => edit({ scheduleTime: scheduleTimeFromInput(e.target.value, s.scheduleTime) })}
              data-field="scheduleTime"
              className="rounded-md border border-white/10 bg-page px-2 py-1 text-xs text-gray-100 outline-none [color-scheme:dark] focus:border-emerald/50"
            />
          </label>
          {showsWeekdays(s.scheduleMode) && (
            <div className="flex flex-wrap items-center gap-1.5" data-row="schedule-weekday">
              <span className="text-xs text-gray-300">요일:</span>
              {weekdayOptions.map((day) => {
                const active = s.scheduleWeekday === day.id;
                return (
                  <button
                    key={day.id}
                    type="button"
                    aria-pressed={active}
                    data-weekday={day.id}
                    onClick={() => edit({ scheduleWeekday: day.id })}
                    className={`h-7 w-7 rounded-md text-xs font-semibold ${
                      active ? 'btn-primary' : 'bg-card text-gray-400 hover:text-gray-200'
                    }`}
                  >
                    {day.label}
                  </button>
                );
              })}
            </div>
          )}
        </div>
      )}

      <p className="mt-4 text-xs font-semibold text-gray-300">자동으로 수행할 작업</p>
      <div className="mt-2 grid gap-2 md:grid-cols-3">
        {TASK_TILES.map((spec) => (
          <TaskTile key={spec.field} spec={spec} settings={s} toggle={toggle} />
        ))}
      </div>

      <div className="mt-4 flex flex-wrap items-center gap-2 border-t border-white/[0.06] pt-4">
        <SaveButton busy={settingsSaving} busyLabel="설정 저장" onClick={onSave} />
        <button
          type="button"
          onClick={onTestRun}
          disabled={testRunning}
          className="flex items-center gap-1.5 rounded-lg border border-white/10 bg-raised px-3 py-1.5 text-xs font-semibold text-gray-200 hover:bg-hover disabled:cursor-not-allowed disabled:opacity-60"
        >
          <Play className="h-3.5 w-3.5 text-emerald-400" />
          {testRunning ? '실행 중...' : '지금 예약 작업 테스트 실행'}
        </button>
        <button
          type="button"
          onClick={onOpenReportsFolder}
          className="flex items-center gap-1.5 rounded-lg border border-white/10 bg-page px-3 py-1.5 text-xs font-semibold text-gray-300 hover:text-gray-100"
        >
          <FolderOpen className="h-3.5 w-3.5" />
          예약 리포트 폴더
        </button>
        <span className="ml-auto flex items-center gap-1.5 text-[11px] text-gray-500">
          <ShieldCheck className="h-3.5 w-3.5 shrink-0 text-emerald-400" />
          설정 저장 경로: AppData\Local\ZOV_AVODUZ\settings.json
        </span>
      </div>
    </section>
  );
}

function LastRunCard({ settings: s, onOpenLastReport }: { settings: AppSettings; onOpenLastReport: (path: string) => void }) {
  return (
    <section className="surface-card rounded-xl p-5" data-card="last-run">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h3 className="flex items-center gap-2 text-sm font-bold text-emerald-200">
          <CircleCheck className="h-4 w-4 shrink-0" />
          최근 자동 예약 점검 결과 ({s.lastRunAt})
        </h3>
        {s.lastReportPath && (
          <button
            type="button"
            onClick={() => onOpenLastReport(s.lastReportPath ?? '')}
            className="rounded-md border border-white/10 bg-raised px-2.5 py-1 text-[11px] text-gray-300 hover:bg-hover"
          >
            생성된 리포트 위치 열기
          </button>
        )}
      </div>
      <p className="mt-3 whitespace-pre-wrap break-words rounded-lg bg-page px-3 py-2.5 text-xs leading-relaxed text-gray-300" data-last-summary>
        {lastRunSummaryText(s.lastRunSummary)}
      </p>
    </section>
  );
}
