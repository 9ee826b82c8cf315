// The folder explorer's path rules and the size treemap's geometry.
import type { DirEntry } from '../../lib/types';

/** One ASCII letter, a colon and at most one backslash, nothing else (after trimming). */
export function isDriveRoot(text: string): boolean {
  return /^[A-Za-z]:\\?$/.test(text.trim());
}

export type ExploreRequest = { kind: 'none' } | { kind: 'confirmRoot'; root: string } | { kind: 'explore'; path: string };

/** What a request to explore a text leads to: nothing, the drive-root confirmation, or a scan. */
export function exploreRequest(text: string): ExploreRequest {
  const t = text.trim();
  if (t === '') return { kind: 'none' };
  if (isDriveRoot(t)) return { kind: 'confirmRoot', root: t.length === 2 ? `${t}\\` : t };
  return { kind: 'explore', path: t };
}

/** The folder "상위 폴더" asks for, or null when there is none. */
export function parentTarget(current: string): string | null {
  const t = current.trim().replace(/[\\/]+$/, '');
  const at = Math.max(t.lastIndexOf('/'), t.lastIndexOf('\\'));
  if (at <= 2 && /^[A-Za-z]:/.test(t)) return `${t.slice(0, 2)}\\`;
  if (at > 0) {
    const parent = t.slice(0, at);
    // A parent made of separators only (from "\\server") would be the current drive's root: go nowhere.
    return /^[\\/]+$/.test(parent) ? null : parent;
  }
  return null;
}

export const TREEMAP_MAX_TILES = 12;

export interface TreemapTile {
  entry: DirEntry;
  share: number;
  /** Preferred width in per cent of the row, one decimal. */
  basisPercent: string;
  /** The tile's part of a row's spare room. */
  grow: number;
}

export function treemapTiles(entries: DirEntry[]): { tiles: TreemapTile[]; sum: number } {
  const shown = entries.filter((e) => e.sizeBytes > 0).slice(0, TREEMAP_MAX_TILES);
  const sum = Math.max(1, shown.reduce((s, e) => s + e.sizeBytes, 0));
  const tiles = shown.map((entry) => {
    const share = (entry.sizeBytes / sum) * 100;
    const basis = Math.min(48, Math.max(14, share * 1.4));
    return { entry, share, basisPercent: basis.toFixed(1), grow: Math.max(1, Math.round(share)) };
  });
  return { tiles, sum };
}

/** The list's size bar: at least 2 %, relative to the largest entry. */
export function entryBarPercent(size: number, entries: DirEntry[]): number {
  const largest = entries.reduce((m, e) => Math.max(m, e.sizeBytes), 1);
  return Math.max(2, Math.round((size / largest) * 100));
}

export const treemapTileClasses = [
  'bg-emerald-950/80 border-emerald-500/35 hover:border-emerald-400/60',
  'bg-teal-950/70 border-teal-500/30 hover:border-teal-400/60',
  'bg-slate-950/90 border-white/15 hover:border-emerald-500/40',
  'bg-zinc-950/90 border-white/10 hover:border-emerald-500/40',
];

export const tileClass = (index: number) => treemapTileClasses[Math.min(index, treemapTileClasses.length - 1)];
