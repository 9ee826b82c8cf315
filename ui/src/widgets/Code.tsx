import type { ReactNode } from 'react';

/** A name, a path or a command inside a sentence: set apart by its type face, not by Markdown marks. */
export function Code({ children }: { children: ReactNode }) {
  return <code className="rounded bg-white/[0.06] px-1 font-mono text-[0.95em] text-gray-200">{children}</code>;
}
