// The event timeline: the category chips, the search box, the rows with their
// details, and the "more" button that shows the next rows.
import { ChevronDown, ChevronRight, Search } from 'lucide-react';
import { eventCategoryLabel } from '../../lib/format';
import type { TimelineEvent } from '../../lib/types';
import { eventTone, moreRows, moreRowsLabel, timelineFilters } from './diagnosticsRules';
import { chipTone } from './tones';

export interface TimelineTabProps {
  filtered: TimelineEvent[];
  visible: number;
  category: string;
  search: string;
  expanded: string | null;
  onCategory: (key: string) => void;
  onSearch: (text: string) => void;
  onToggle: (id: string) => void;
  onMore: () => void;
}

export function TimelineTab({ filtered, visible, category, search, expanded, onCategory, onSearch, onToggle, onMore }: TimelineTabProps) {
  const rows = filtered.slice(0, visible);
  const more = moreRows(filtered.length, visible);
  return (
    <section className="rounded-xl border border-white/[0.06] bg-card p-5" data-card="timeline">
      <div className="mb-4 flex flex-wrap items-center justify-between gap-3">
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="이벤트 분류">
          {timelineFilters.map((f) => (
            <button
              key={f.key}
              type="button"
              data-filter={f.key}
              aria-pressed={f.key === category}
              onClick={() => onCategory(f.key)}
              className={`rounded-full border px-3 py-1 text-xs ${
                f.key === category
                  ? 'border-emerald/50 bg-emerald/15 font-semibold text-emerald-300 ring-1 ring-emerald/40'
                  : 'border-white/10 text-gray-400 hover:bg-hover hover:text-gray-200'
              }`}
            >
              {f.label}
            </button>
          ))}
        </div>
        <label className="relative w-full sm:w-64">
          <Search className="pointer-events-none absolute left-2.5 top-1/2 h-3.5 w-3.5 -translate-y-1/2 text-gray-500" />
          <input
            type="search"
            value={search}
            onChange={(e) => onSearch(e.target.value)}
            placeholder="프로세스, DLL, 키워드"
            className="w-full rounded-lg border border-white/10 bg-page py-1.5 pl-8 pr-3 text-sm text-gray-200 placeholder:text-gray-600 focus:border-emerald/50 focus:outline-none"
          />
        </label>
      </div>

      {rows.length === 0 ? (
        <p className="py-8 text-center text-sm text-gray-500" data-timeline-empty>
          조건에 맞는 이벤트가 없습니다.
        </p>
      ) : (
        <ul className="space-y-1.5" data-list="timeline">
          {rows.map((e) => {
            const open = e.id === expanded;
            return (
              <li key={e.id} data-event={e.id}>
                <button
                  type="button"
                  aria-expanded={open}
                  onClick={() => onToggle(e.id)}
                  className="flex w-full items-center gap-2 rounded-lg border border-white/[0.05] bg-raised px-3 py-2 text-left hover:bg-hover"
                >
                  {open ? <ChevronDown className="h-3.5 w-3.5 shrink-0 text-gray-400" /> : <ChevronRight className="h-3.5 w-3.5 shrink-0 text-gray-500" />}
                  <span className={`shrink-0 rounded-md border px-1.5 py-0.5 text-[11px] ${chipTone[eventTone(e.severity)]}`}>
                    {eventCategoryLabel(e.category)}
                  </span>
                  <span className="min-w-0 flex-1 truncate text-sm text-gray-200" data-summary>
                    {e.summary}
                  </span>
                  <span className="hidden shrink-0 font-mono text-[11px] text-gray-500 md:inline">
                    {e.channel} #{e.eventId}
                  </span>
                  <span className="shrink-0 font-mono text-[11px] text-gray-500">{e.timestamp}</span>
                </button>
                {open && (
                  <div className="ml-6 mt-1 rounded-lg border border-white/[0.05] bg-page p-3 font-mono text-xs text-gray-300" data-details>
                    <div className="break-all">
                      <span className="text-gray-500">Provider:</span> {e.provider} | <span className="text-gray-500">EventID:</span> {e.eventId}
                      {e.exceptionCode ? ` | Exception: ${e.exceptionCode}` : ''}
                    </div>
                    <div className="mt-1.5 whitespace-pre-wrap break-all text-gray-400">{e.rawDetails || '(세부 데이터 없음)'}</div>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}

      {more && (
        <div className="mt-4 flex justify-center">
          <button
            type="button"
            onClick={onMore}
            data-more
            className="rounded-lg border border-white/10 px-4 py-1.5 text-xs text-gray-300 hover:bg-hover"
          >
            {moreRowsLabel(more)}
          </button>
        </div>
      )}
    </section>
  );
}
