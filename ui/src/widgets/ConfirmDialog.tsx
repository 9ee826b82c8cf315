import { TriangleAlert, X } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import type { KeyboardEvent as ReactKeyboardEvent, ReactNode } from 'react';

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

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * A confirmation that never closes itself: the caller closes it in onConfirm or onCancel.
 * While open it holds the keyboard: focus moves in (to the panel itself, so that the key that
 * opened it, an Enter in a field, presses none of its buttons), Tab and Shift+Tab go round its
 * own controls, and on closing focus goes back to what opened it.
 */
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
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.current?.focus();
    // Focus that lands outside (a control behind the backdrop) comes back in.
    const keepInside = (e: FocusEvent) => {
      const box = panel.current;
      if (box && e.target instanceof Node && !box.contains(e.target)) box.focus();
    };
    document.addEventListener('focusin', keepInside);
    return () => {
      document.removeEventListener('focusin', keepInside);
      if (opener && opener.isConnected) opener.focus();
    };
  }, [open]);

  if (!open) return null;

  const cycle = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'Tab' || !panel.current) return;
    const items = Array.from(panel.current.querySelectorAll<HTMLElement>(FOCUSABLE));
    if (items.length === 0) return;
    e.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = e.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at < 0 || at === items.length - 1 ? 0 : at + 1;
    items[next].focus();
  };

  // Drawn at the end of the document, so that its backdrop covers the whole window (a page
  // panel's own stacking would confine it to that panel) and nothing behind it takes a click.
  const dialog = (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/75 p-4 backdrop-blur-sm"
      onKeyDown={cycle}
      // A click beside the panel does nothing, and leaves the keyboard where it was.
      onMouseDown={(e) => {
        if (panel.current && e.target instanceof Node && !panel.current.contains(e.target)) e.preventDefault();
      }}
    >
      <div
        ref={panel}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className="w-full max-w-[448px] rounded-xl border border-white/10 bg-card p-5 shadow-2xl focus:outline-none"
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
            className={`rounded-lg px-4 py-2 text-sm font-semibold ${danger ? 'btn-danger' : 'btn-primary'}`}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
  return typeof document === 'undefined' ? dialog : createPortal(dialog, document.body);
}
