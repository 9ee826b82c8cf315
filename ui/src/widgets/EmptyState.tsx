import { Construction } from 'lucide-react';

/** What a page or tab that has no view yet shows in its place. */
export function EmptyState({ navId, title }: { navId: string; title: string }) {
  return (
    <section
      className="surface-card flex flex-col items-center justify-center gap-3 rounded-xl px-6 py-16 text-center"
      data-empty-state={navId}
    >
      <div className="flex h-12 w-12 items-center justify-center rounded-xl bg-white/[0.06] text-gray-400">
        <Construction size={22} />
      </div>
      <h2 className="text-sm font-semibold text-gray-200">{title}</h2>
      <p className="max-w-md text-xs leading-relaxed text-gray-400">
        이 화면은 아직 준비 중입니다. 다음 버전에서 제공될 예정입니다.
      </p>
    </section>
  );
}
