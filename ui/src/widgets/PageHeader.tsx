import type { ReactNode } from 'react';

export type BadgeTone = 'emerald' | 'rose' | 'amber' | 'neutral';

export interface PageTab {
  id: string;
  label: string;
  badge?: number | string;
  badgeTone?: BadgeTone;
}

export const badgeToneClasses: Record<BadgeTone, string> = {
  emerald: 'bg-emerald/20 text-emerald-300',
  rose: 'bg-rose/20 text-rose-300',
  amber: 'bg-amber/20 text-amber-300',
  neutral: 'bg-white/[0.08] text-gray-300',
};

export interface PageHeaderProps {
  title: string;
  description?: string;
  actions?: ReactNode;
  tabs?: PageTab[];
  activeTab?: string;
  onSelectTab?: (id: string) => void;
}

export function PageHeader({ title, description, actions, tabs, activeTab, onSelectTab }: PageHeaderProps) {
  return (
    <section className="surface-card rounded-xl">
      <div className="flex flex-wrap items-start justify-between gap-3 px-5 py-4">
        <div className="min-w-0">
          <h1 className="text-base font-semibold text-ink">{title}</h1>
          {description && <p className="mt-1 text-xs leading-relaxed text-gray-400">{description}</p>}
        </div>
        {actions && <div className="flex flex-wrap items-center gap-2">{actions}</div>}
      </div>
      {tabs && tabs.length > 0 && (
        <div className="flex gap-1 overflow-x-auto border-t border-white/5 px-3" role="tablist">
          {tabs.map((tab) => {
            const active = tab.id === activeTab;
            const showBadge = tab.badge !== undefined && tab.badge !== '';
            return (
              <button
                key={tab.id}
                type="button"
                role="tab"
                aria-selected={active}
                data-tab={tab.id}
                onClick={() => onSelectTab?.(tab.id)}
                className={`flex shrink-0 items-center gap-2 border-b-2 px-3 py-2.5 text-sm ${
                  active
                    ? 'border-emerald text-emerald-400'
                    : 'border-transparent text-gray-400 hover:text-gray-200'
                }`}
              >
                {tab.label}
                {showBadge && (
                  <span
                    className={`rounded-full px-1.5 py-0.5 font-mono text-[10px] leading-none ${
                      badgeToneClasses[tab.badgeTone ?? 'neutral']
                    }`}
                  >
                    {tab.badge}
                  </span>
                )}
              </button>
            );
          })}
        </div>
      )}
    </section>
  );
}
