// The duplicate finder: a folder and a minimum size, the groups of identical
// files, and moving every copy but the first to the recycle bin.
import { CopyCheck, FolderOpen, Trash2 } from 'lucide-react';
import { formatBytes } from '../../lib/format';
import type { CleanerSnapshot } from '../../lib/types';
import { DUPLICATE_GROUPS_SHOWN, duplicateCopyPaths, isRunning, wastedTotal } from './cleanerRules';
import { JobProgressCard } from './JobProgressCard';

export interface DuplicatesTabProps {
  snapshot: CleanerSnapshot | null;
  pathInput: string;
  onChangePathInput: (text: string) => void;
  minMb: number;
  onChangeMinMb: (mb: number) => void;
  onSearch: () => void;
  onRequestMove: () => void;
  onOpenPath: (path: string) => void;
  onCancel: () => void;
}

export function DuplicatesTab(p: DuplicatesTabProps) {
  const groups = p.snapshot?.duplicateGroups ?? [];
  const running = isRunning(p.snapshot?.duplicatesJob);
  const copies = duplicateCopyPaths(groups);
  const wasted = wastedTotal(groups);
  return (
    <section className="space-y-4 rounded-xl border border-white/[0.06] bg-card p-5" data-card="duplicates">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h3 className="flex items-center gap-2 text-base font-bold text-white">
            <CopyCheck className="h-4 w-4 text-emerald-400" />
            초고속 중복 파일 찾기 (원본 1개 유지 · 휴지통 이동)
          </h3>
          <p className="mt-1 text-xs text-gray-400">
            크기 비교 → 부분 비교 → 전체 정밀 해시 3단계 검증으로 100% 동일한 중복 파일만 찾아냅니다.
          </p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <select
            aria-label="최소 파일 크기"
            value={p.minMb}
            disabled={running}
            onChange={(e) => p.onChangeMinMb(Number(e.target.value))}
            className="rounded-lg border border-white/10 bg-black/30 px-2 py-1.5 text-xs text-gray-100 disabled:opacity-50"
          >
            {[5, 20, 50].map((mb) => (
              <option key={mb} value={mb}>
                {mb} MB 이상
              </option>
            ))}
          </select>
          <button
            type="button"
            disabled={running}
            onClick={p.onSearch}
            className="flex items-center gap-1.5 rounded-lg border border-emerald/60 px-2.5 py-1.5 text-xs text-emerald-300 disabled:opacity-50"
          >
            <CopyCheck className="h-3.5 w-3.5" />
            {running ? '해시 비교 중...' : '중복 파일 찾기'}
          </button>
          {copies.length > 0 && (
            <button
              type="button"
              disabled={running}
              onClick={p.onRequestMove}
              className="flex items-center gap-1.5 rounded-lg bg-amber px-2.5 py-1.5 text-xs font-bold text-black disabled:opacity-50"
            >
              <Trash2 className="h-3.5 w-3.5" />
              중복 {copies.length}개 휴지통 이동 ({formatBytes(wasted)})
            </button>
          )}
        </div>
      </div>
      <input
        aria-label="중복 검색 경로"
        value={p.pathInput}
        disabled={running}
        onChange={(e) => p.onChangePathInput(e.target.value)}
        className="w-full rounded-lg border border-white/10 bg-black/30 px-3 py-1.5 font-mono text-sm text-gray-100 outline-none focus:border-emerald/50 disabled:opacity-50"
      />
      {running && p.snapshot && <JobProgressCard job={p.snapshot.duplicatesJob} onCancel={p.onCancel} />}
      {groups.length > 0 ? (
        <div className="space-y-3">
          {groups.slice(0, DUPLICATE_GROUPS_SHOWN).map((g) => (
            <div key={g.hashShort} data-group={g.hashShort} className="rounded-lg border border-white/[0.06] bg-black/30 p-3 shadow">
              <div className="flex items-center justify-between gap-2 text-xs">
                <span className="font-mono text-emerald-400">
                  해시 #{g.hashShort} · {g.files.length}개 동일 파일 (개당 {formatBytes(g.sizeBytes)})
                </span>
                <span className="font-bold text-amber-400">낭비 {formatBytes(g.wastedBytes)}</span>
              </div>
              <ul className="mt-2 space-y-1">
                {g.files.map((f, i) => (
                  <li key={f.path} data-dup-file={f.path} className="flex items-center gap-2 text-xs">
                    <span
                      className={`shrink-0 rounded px-1.5 py-0.5 text-[11px] ${i === 0 ? 'bg-emerald/15 text-emerald-300' : 'bg-amber/15 text-amber-300'}`}
                    >
                      {i === 0 ? '원본 유지' : '중복 사본'}
                    </span>
                    <span className="min-w-0 flex-1 truncate text-gray-400" title={f.path}>
                      {f.path}
                    </span>
                    <button type="button" title="탐색기에서 열기" aria-label="탐색기에서 열기" onClick={() => p.onOpenPath(f.path)} className="rounded p-1 text-gray-400 hover:text-white">
                      <FolderOpen className="h-3.5 w-3.5" />
                    </button>
                  </li>
                ))}
              </ul>
            </div>
          ))}
        </div>
      ) : (
        !running && (
          <p className="py-4 text-center text-xs text-gray-500" data-dup-hint>
            검색 경로를 확인한 뒤 &apos;중복 파일 찾기&apos; 버튼을 눌러 동일한 파일 사본을 검색하세요.
          </p>
        )
      )}
    </section>
  );
}
