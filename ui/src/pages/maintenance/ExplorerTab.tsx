// The explorer tab: the folder explorer with its size treemap and entry list,
// and the large-file finder. Its state lives in CleanerPanel.
import { ArrowUp, File, Folder, FolderOpen, FolderSearch, HardDrive, Sparkles, Trash2 } from 'lucide-react';
import { formatBytes } from '../../lib/format';
import type { CleanerSnapshot, DirEntry } from '../../lib/types';
import { isRunning } from './cleanerRules';
import { entryBarPercent, tileClass, treemapTiles } from './explorerRules';
import { JobProgressCard } from './JobProgressCard';
import { pressKeys } from '../../widgets/keyboard';
import { Code } from '../../widgets/Code';

export interface DeleteTarget {
  name: string;
  path: string;
  sizeBytes: number;
  /** What the delete request sends: the exact form of the path. */
  exactPath?: string;
}

export interface ExplorerTabProps {
  snapshot: CleanerSnapshot | null;
  defaultExplorePath: string;
  explorePathInput: string;
  onChangeExplorePathInput: (text: string) => void;
  exploreError: string | null;
  onRequestExplore: (text: string) => void;
  onGoUp: () => void;
  onStartLargeFiles: () => void;
  onRequestDelete: (target: DeleteTarget) => void;
  onOpenPath: (path: string) => void;
  onCancelExplore: () => void;
  onCancelLargeFiles: () => void;
}

export function SizeTreemap({ entries, onOpenFolder }: { entries: DirEntry[]; onOpenFolder: (path: string) => void }) {
  const { tiles, sum } = treemapTiles(entries);
  if (tiles.length === 0) return null;
  return (
    <div data-treemap>
      <div className="mb-2 flex items-center justify-between text-xs text-gray-400">
        <span>용량 비중 트리맵 (폴더 타일 클릭 시 바로 진입)</span>
        <span>
          상위 {tiles.length}개 합계 {formatBytes(sum)}
        </span>
      </div>
      <div className="flex flex-wrap gap-2">
        {tiles.map((t, i) => (
          <div
            key={t.entry.path}
            data-tile={t.entry.name}
            title={`${t.entry.path} (${formatBytes(t.entry.sizeBytes)})`}
            {...(t.entry.isDir
              ? { role: 'button', onClick: () => onOpenFolder(t.entry.path), ...pressKeys(() => onOpenFolder(t.entry.path)) }
              : {})}
            style={{ flexGrow: t.grow, flexBasis: `${t.basisPercent}%`, minWidth: 130 }}
            className={`rounded-lg border p-3 ${tileClass(i)} ${t.entry.isDir ? 'cursor-pointer' : 'cursor-default'}`}
          >
            <div className="flex items-baseline justify-between gap-2">
              <span className="truncate font-mono text-sm font-bold text-gray-100">{t.entry.name}</span>
              <span className="shrink-0 text-xs text-emerald-400">{t.share.toFixed(1)}%</span>
            </div>
            <div className="mt-1 text-xs text-gray-300">{formatBytes(t.entry.sizeBytes)}</div>
            <div className="mt-0.5 text-[11px] text-gray-500">{t.entry.isDir ? '폴더 · 클릭해 열기' : '파일'}</div>
          </div>
        ))}
      </div>
    </div>
  );
}

// The open and delete buttons of one listed path; the delete asks first (in the panel).
function PathButtons({ openLabel, deleteLabel, target, onOpen, onDelete }: {
  openLabel: string;
  deleteLabel: string;
  target: DeleteTarget;
  onOpen: (path: string) => void;
  onDelete: (target: DeleteTarget) => void;
}) {
  return (
    <>
      <button type="button" title={openLabel} aria-label={openLabel} onClick={() => onOpen(target.path)} className="rounded p-1 text-gray-400 hover:text-white">
        <FolderOpen className="h-3.5 w-3.5" />
      </button>
      <button
        type="button"
        title={deleteLabel}
        aria-label={deleteLabel}
        onClick={() => onDelete({ name: target.name, path: target.path, sizeBytes: target.sizeBytes, exactPath: target.exactPath })}
        className="rounded p-1 text-rose-400 hover:bg-rose/15"
      >
        <Trash2 className="h-3.5 w-3.5" />
      </button>
    </>
  );
}

export function ExplorerTab(p: ExplorerTabProps) {
  const entries = p.snapshot?.dirEntries ?? [];
  const largeFiles = p.snapshot?.largeFiles ?? [];
  const exploreRunning = isRunning(p.snapshot?.exploreJob);
  const largeRunning = isRunning(p.snapshot?.largeFilesJob);
  const small = 'flex items-center gap-1 rounded-lg border border-white/10 px-2.5 py-1.5 text-xs text-gray-300 hover:text-white';

  return (
    <div className="space-y-5">
      <section className="space-y-4 rounded-xl border border-white/[0.06] bg-card p-5" data-card="explorer">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <h3 className="flex items-center gap-2 text-base font-bold text-white">
            <FolderSearch className="h-4 w-4 text-emerald-400" />
            3단계 · 용량 트리맵 &amp; 폴더 탐색기
            {exploreRunning && (
              <span className="rounded bg-emerald/15 px-1.5 py-0.5 text-[11px] font-semibold text-emerald-300">실시간 업데이트 중</span>
            )}
          </h3>
          <div className="flex items-center gap-2">
            <button type="button" onClick={p.onGoUp} className={small}>
              <ArrowUp className="h-3.5 w-3.5" />
              상위 폴더
            </button>
            <button type="button" onClick={() => p.onRequestExplore(p.defaultExplorePath)} className={small}>
              사용자 폴더
            </button>
            {['C:\\', 'D:\\'].map((root) => (
              <button key={root} type="button" onClick={() => p.onRequestExplore(root)} className={`${small} font-mono`}>
                {root}
              </button>
            ))}
          </div>
        </div>
        <div className="flex gap-2">
          <input
            aria-label="탐색할 폴더"
            value={p.explorePathInput}
            onChange={(e) => p.onChangeExplorePathInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') p.onRequestExplore(p.explorePathInput);
            }}
            className="flex-1 rounded-lg border border-white/10 bg-black/30 px-3 py-1.5 font-mono text-sm text-gray-100 outline-none focus:border-emerald/50"
          />
          <button
            type="button"
            onClick={() => p.onRequestExplore(p.explorePathInput)}
            className="rounded-lg bg-emerald px-3 py-1.5 text-xs font-bold text-black"
          >
            {exploreRunning ? '다시 탐색' : '탐색'}
          </button>
        </div>
        {exploreRunning && p.snapshot && <JobProgressCard job={p.snapshot.exploreJob} onCancel={p.onCancelExplore} />}
        {p.exploreError && (
          <p data-explore-error className="text-xs text-rose-400">
            {p.exploreError}
          </p>
        )}
        <SizeTreemap entries={entries} onOpenFolder={p.onRequestExplore} />
        {entries.length > 0 && (
          <ul className="space-y-1" data-entries>
            {entries.map((e) => (
              <li key={e.path} data-entry={e.name} className="flex items-center gap-3 rounded-lg bg-black/20 px-3 py-1.5">
                {e.isDir ? (
                  <button
                    type="button"
                    title={e.path}
                    onClick={() => p.onRequestExplore(e.path)}
                    className="flex min-w-0 flex-1 cursor-pointer items-center gap-2 text-left"
                  >
                    <Folder className="h-4 w-4 shrink-0 text-amber-400" />
                    <span className="truncate font-mono text-xs text-gray-100">{e.name}</span>
                  </button>
                ) : (
                  // A file opens nothing here: its row is no button (open and delete sit at its end).
                  <div className="flex min-w-0 flex-1 items-center gap-2" title={e.path}>
                    <File className="h-4 w-4 shrink-0 text-gray-400" />
                    <span className="truncate font-mono text-xs text-gray-100">{e.name}</span>
                  </div>
                )}
                <div className="hidden h-1.5 w-40 overflow-hidden rounded-full bg-white/[0.06] lg:block">
                  <div className="h-full bg-emerald" style={{ width: `${entryBarPercent(e.sizeBytes, entries)}%` }} />
                </div>
                <span className="w-20 text-right text-xs font-bold text-gray-100">{formatBytes(e.sizeBytes)}</span>
                <PathButtons openLabel="탐색기에서 열기" deleteLabel="항목 삭제" target={e} onOpen={p.onOpenPath} onDelete={p.onRequestDelete} />
              </li>
            ))}
          </ul>
        )}
      </section>

      <section className="space-y-4 rounded-xl border border-white/[0.06] bg-card p-5" data-card="large-files">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div>
            <h3 className="flex items-center gap-2 text-base font-bold text-white">
              <Sparkles className="h-4 w-4 text-amber-400" />
              방치된 대용량 파일 발굴 (Downloads · Documents · Desktop · Videos)
            </h3>
            <p className="mt-1 text-xs text-gray-400">
              50 MB 이상 설치 파일(<Code>.iso</Code>/<Code>.exe</Code>/<Code>.msi</Code>), 압축 파일, 영상을 찾아 미사용 기간과 함께 표시합니다.
            </p>
          </div>
          <button type="button" disabled={largeRunning} onClick={p.onStartLargeFiles} className={`${small} disabled:opacity-50`}>
            <HardDrive className="h-3.5 w-3.5" />
            {largeRunning ? '대용량 파일 검색 중...' : '대용량 파일 찾기 (50MB+)'}
          </button>
        </div>
        {largeRunning && p.snapshot && <JobProgressCard job={p.snapshot.largeFilesJob} onCancel={p.onCancelLargeFiles} />}
        {largeFiles.length > 0 && (
          <table className="w-full table-fixed text-sm" data-table="large-files">
            <thead>
              <tr className="border-b border-white/[0.06] text-left text-xs text-gray-500">
                <th className="w-1/2 py-2 font-medium">파일명</th>
                <th className="py-2 font-medium">유형</th>
                <th className="py-2 font-medium">방치 기간</th>
                <th className="py-2 text-right font-medium">용량</th>
                <th className="py-2 text-right font-medium">동작</th>
              </tr>
            </thead>
            <tbody>
              {largeFiles.map((f) => (
                <tr key={f.path} data-large-file={f.name} className="border-b border-white/[0.03]">
                  <td className="py-1.5 pr-2">
                    <div className="truncate font-mono text-xs font-bold text-gray-100" title={f.path}>
                      {f.name}
                    </div>
                    <div className="truncate text-[11px] text-gray-500">{f.path}</div>
                  </td>
                  <td className="py-1.5">
                    <span className="rounded bg-white/[0.08] px-1.5 py-0.5 text-[11px] text-gray-300">{f.categoryLabel}</span>
                  </td>
                  <td className="py-1.5 text-xs text-gray-400">
                    {f.daysSinceModified}일 ({f.modified})
                  </td>
                  <td className="py-1.5 text-right text-xs font-bold text-amber-400">{formatBytes(f.sizeBytes)}</td>
                  <td className="py-1.5 text-right">
                    <PathButtons openLabel="탐색기에서 위치 열기" deleteLabel="파일 삭제" target={f} onOpen={p.onOpenPath} onDelete={p.onRequestDelete} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
    </div>
  );
}
