import { CircleAlert, CircleCheck, Info, X } from 'lucide-react';
import type { ToastType } from '../shell/jobs';
import { Sentence } from './Sentence';

export interface ToastMessage {
  id: number;
  type: ToastType;
  text: string;
}

const STYLE: Record<ToastType, string> = {
  error: 'border-rose/40 bg-rose-950/90 text-rose-200',
  warning: 'border-amber/40 bg-amber-950/90 text-amber-200',
  success: 'border-emerald/40 bg-emerald-950/90 text-emerald-200',
  info: 'border-white/10 bg-raised/95 text-gray-200',
};

function ToastIcon({ type }: { type: ToastType }) {
  if (type === 'success') return <CircleCheck size={16} className="mt-0.5 shrink-0" />;
  if (type === 'info') return <Info size={16} className="mt-0.5 shrink-0" />;
  return <CircleAlert size={16} className="mt-0.5 shrink-0" />;
}

export function Toasts({ toasts, onClose }: { toasts: ToastMessage[]; onClose: (id: number) => void }) {
  if (toasts.length === 0) return null;
  return (
    <div className="fixed bottom-5 right-5 z-[60] flex w-[360px] max-w-[calc(100vw-40px)] flex-col gap-2">
      {toasts.map((t) => (
        <div
          key={t.id}
          role="status"
          data-toast={t.type}
          className={`flex items-start gap-2.5 rounded-lg border px-3.5 py-3 text-sm shadow-xl ${STYLE[t.type]}`}
        >
          <ToastIcon type={t.type} />
          <span className="min-w-0 flex-1 break-words leading-snug">
            <Sentence text={t.text} />
          </span>
          <button type="button" aria-label="닫기" onClick={() => onClose(t.id)} className="shrink-0 opacity-70 hover:opacity-100">
            <X size={14} />
          </button>
        </div>
      ))}
    </div>
  );
}
