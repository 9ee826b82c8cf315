// The automation tabs' controls: the save button and the check-box tiles,
// each tile drawn from a row of its table.
import { Save } from 'lucide-react';
import type { AppSettings } from '../../lib/types';

/** The settings that a tile switches on and off. */
export type Flag =
  | 'autoStartWindows'
  | 'autoStartBlackbox'
  | 'scheduleEnabled'
  | 'taskLogCheck'
  | 'taskSafeClean'
  | 'taskSaveReport'
  | 'autoCheckUpdates';

export interface TileSpec {
  field: Flag;
  title: string;
  desc?: string;
}

/** The start card's two tiles. */
export const STARTUP_TILES: TileSpec[] = [
  {
    field: 'autoStartWindows',
    title: 'PC 시작 시 자동 실행 (시스템 트레이 상주)',
    desc: 'Windows 로그인 시 별도 창을 띄우지 않고 트레이에 조용히 상주합니다. (트레이 우클릭 메뉴와 연동됩니다)',
  },
  {
    field: 'autoStartBlackbox',
    title: '프로그램 실행 시 돌연사 블랙박스 자동 기록',
    desc: '수동으로 시작 버튼을 누르지 않아도 실행과 동시에 1초 블랙박스(최근 10분 롤링 유지)를 자동으로 켭니다.',
  },
];

/** The scheduled run's three tasks. */
export const TASK_TILES: TileSpec[] = [
  { field: 'taskLogCheck', title: '장애 · 돌연사 로그 점검', desc: '최근 7일 KP41·먹통·충돌 집계' },
  { field: 'taskSafeClean', title: '안전 임시 파일 자동 정리', desc: '사용자 문서 보존 · 안전 규칙만 삭제' },
  { field: 'taskSaveReport', title: 'HTML 진단 리포트 자동 저장', desc: '예약 리포트 폴더에 최근 20개 보관' },
];

/** The updater card's tile. */
export const UPDATE_CHECK_TILE: TileSpec = { field: 'autoCheckUpdates', title: '앱 실행 시 자동 업데이트 확인' };

/** Switches one flag of the local copy. */
export type ToggleFlag = (key: Flag) => (checked: boolean) => void;

export function SaveButton({ busy, busyLabel, onClick }: { busy: boolean; busyLabel: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={busy}
      data-action="save-settings"
      className="flex shrink-0 items-center gap-1.5 rounded-lg btn-primary px-3 py-1.5 text-xs font-bold  disabled:cursor-not-allowed disabled:opacity-60"
    >
      <Save className="h-3.5 w-3.5" />
      {busy ? busyLabel : '설정 저장'}
    </button>
  );
}

interface TileProps {
  spec: TileSpec;
  settings: AppSettings;
  toggle: ToggleFlag;
}

/** A wide tile: title and explanation on the left, the check box at the right. */
export function CheckTile({ spec, settings, toggle }: TileProps) {
  return (
    <label className="surface-raised flex cursor-pointer items-center justify-between gap-3 rounded-lg px-4 py-3" data-tile={spec.field}>
      <span className="min-w-0">
        <span className="block text-sm font-semibold text-gray-100">{spec.title}</span>
        {spec.desc && <span className="mt-1 block text-xs leading-relaxed text-gray-400">{spec.desc}</span>}
      </span>
      <input
        type="checkbox"
        checked={settings[spec.field]}
        onChange={(e) => toggle(spec.field)(e.target.checked)}
        data-field={spec.field}
        className="h-4 w-4 shrink-0 accent-emerald-500"
      />
    </label>
  );
}

/** A task tile: the check box first, then the title over a smaller line. */
export function TaskTile({ spec, settings, toggle }: TileProps) {
  return (
    <label className="surface-raised flex cursor-pointer items-start gap-2.5 rounded-lg px-3 py-2.5" data-tile={spec.field}>
      <input
        type="checkbox"
        checked={settings[spec.field]}
        onChange={(e) => toggle(spec.field)(e.target.checked)}
        data-field={spec.field}
        className="mt-0.5 h-4 w-4 shrink-0 accent-emerald-500"
      />
      <span className="min-w-0">
        <span className="block text-sm font-semibold text-gray-100">{spec.title}</span>
        <span className="mt-0.5 block text-[11px] text-gray-500">{spec.desc}</span>
      </span>
    </label>
  );
}
