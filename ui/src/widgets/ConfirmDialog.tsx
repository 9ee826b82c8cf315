import { TriangleAlert, X } from 'lucide-react';
import type { ReactNode } from 'react';

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  description?: ReactNode;
  details?: string[];
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

/** A confirmation that never closes itself: the caller closes it in onConfirm or onCancel. */
export function ConfirmDialog({
  open,
  title,
  description,
  details,
  confirmLabel = '계속 진행',
  cancelLabel = '취소',
  danger = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  if (!open) return null;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/75 p-4 backdrop-blur-sm">
      <div
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className="w-full max-w-[448px] rounded-xl border border-white/10 bg-card p-5 shadow-2xl"
      >
        <div className="flex items-start gap-3">
          <div
            className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-lg ${
              danger ? 'bg-rose/15 text-rose-400' : 'bg-amber/15 text-amber-400'
            }`}
          >
            <TriangleAlert size={20} />
          </div>
          <h2 className="flex-1 pt-2 text-[15px] font-semibold leading-snug text-ink">{title}</h2>
          <button
            type="button"
            aria-label="닫기"
            onClick={onCancel}
            className="rounded-md p-1 text-gray-400 hover:bg-hover hover:text-gray-200"
          >
            <X size={16} />
          </button>
        </div>
        {description !== undefined && <div className="mt-3 text-sm leading-relaxed text-gray-300">{description}</div>}
        {details && details.length > 0 && (
          <ul className="mt-3 max-h-40 overflow-y-auto rounded-lg border border-white/5 bg-page p-3 font-mono text-xs text-gray-300">
            {details.map((d, i) => (
              <li key={i} className="truncate">
                • {d}
              </li>
            ))}
          </ul>
        )}
        <div className="mt-5 flex justify-end gap-2">
          <button
            type="button"
            onClick={onCancel}
            className="rounded-lg border border-white/10 px-4 py-2 text-sm text-gray-300 hover:bg-hover"
          >
            {cancelLabel}
          </button>
          <button
            type="button"
            onClick={onConfirm}
            className={`rounded-lg px-4 py-2 text-sm font-semibold text-white ${
              danger ? 'bg-rose-600 hover:bg-rose-500' : 'bg-emerald-600 hover:bg-emerald-500'
            }`}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
