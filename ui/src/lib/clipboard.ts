// Writes plain text to the system clipboard; rejects where the page has no
// clipboard (the callers show nothing then).
export function writeClipboardText(text: string): Promise<void> {
  const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  if (!clipboard || typeof clipboard.writeText !== 'function') return Promise.reject(new Error('no clipboard'));
  return clipboard.writeText(text);
}

/** How long a "copied" mark stays after a copy. */
export const COPIED_MS = 1800;
