// The toasts at the bottom right: at most four, each gone after its lifetime.
import { useCallback, useRef, useState } from 'react';
import type { ToastMessage } from '../widgets/Toasts';
import type { ToastType } from './jobs';

export const TOAST_LIFETIME_MS = 4500;

export function useToasts() {
  const [toasts, setToasts] = useState<ToastMessage[]>([]);
  // The last toast id given: two toasts within the same millisecond could
  // draw the same time-plus-random id, which would draw one toast twice and
  // remove both at the first one's time-out, so a new id is always above it.
  const lastToastId = useRef(0);
  const notify = useCallback((type: ToastType, text: string) => {
    const id = Math.max(Date.now() + Math.floor(Math.random() * 1000), lastToastId.current + 1);
    lastToastId.current = id;
    setToasts((list) => [...list.slice(-3), { id, type, text }]);
    setTimeout(() => setToasts((list) => list.filter((t) => t.id !== id)), TOAST_LIFETIME_MS);
  }, []);
  const closeToast = useCallback((id: number) => setToasts((list) => list.filter((t) => t.id !== id)), []);
  return { toasts, notify, closeToast };
}
