// The page's way to the desktop host: the shell puts a bridge object on the
// window before the page's script runs; in a plain browser there is none.

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface HostBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: HostEvent) => void): () => void;
}

declare global {
  interface Window {
    __ZOV_HOST__?: HostBridge;
  }
}

/** The host's bridge object, looked up anew at every call. */
export function hostBridge(): HostBridge | undefined {
  if (typeof window === 'undefined' || window === null) return undefined;
  const bridge = (window as Window).__ZOV_HOST__;
  if (!bridge || typeof bridge.invoke !== 'function' || typeof bridge.listen !== 'function') return undefined;
  return bridge;
}

/** True when the page runs inside the application window. */
export function isDesktopHost(): boolean {
  return hostBridge() !== undefined;
}

/** The plain sentence of a failed call: the shell rejects with an Error whose message is the sentence. */
export function failureText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'string') return reason;
  if (reason && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

/** The argument object as sent: keys whose value is undefined are left out. */
export function commandArgs(args?: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  if (!args) return out;
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/**
 * Calls a backend command in the desktop host, or answers with the preview
 * sample in a browser. A failure rejects with the backend's sentence (a string).
 */
export async function callBackend<T>(
  command: string,
  args: Record<string, unknown> | undefined,
  preview: () => T,
): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) return preview();
  try {
    return (await bridge.invoke(command, commandArgs(args))) as T;
  } catch (reason) {
    throw failureText(reason);
  }
}

/**
 * Listens to a backend event (desktop host only). Resolves with the function
 * that stops the listening; a failure to register gives a function that does nothing.
 */
export async function listenBackend<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<() => void> {
  const bridge = hostBridge();
  if (!bridge) return () => {};
  try {
    return bridge.listen(event, handler as (event: HostEvent) => void);
  } catch {
    return () => {};
  }
}
