// Formatters shared by every page.

const KB = 1024;
const MB = 1024 ** 2;
const GB = 1024 ** 3;

/** The space between a number and its unit: a line never breaks there. */
export const UNIT_SPACE = '\u00a0';

/** Byte counts in powers of two, written GB, MB, KB and B. */
export function formatBytes(n: number): string {
  if (typeof n !== 'number' || !Number.isFinite(n) || n <= 0) return `0${UNIT_SPACE}MB`;
  if (n >= GB) return `${(n / GB).toFixed(2)}${UNIT_SPACE}GB`;
  if (n >= MB) return `${(n / MB).toFixed(1)}${UNIT_SPACE}MB`;
  if (n >= KB) return `${(n / KB).toFixed(0)}${UNIT_SPACE}KB`;
  return `${n}${UNIT_SPACE}B`;
}

const NUMBER_THEN_UNIT = /(\d) (?=(?:[KMGT]?B|MB\/s|°C|W|ms)(?![A-Za-z]))/g;

/** A sentence (often the backend's) with each number kept on one line with its unit. */
export function keepUnits(text: string): string {
  return text.replace(NUMBER_THEN_UNIT, `$1${UNIT_SPACE}`);
}

/** A sentence's plain runs and its names between backticks (the readers' way of quoting a key). */
export function sentenceParts(text: string): { text: string; code: boolean }[] {
  const parts: { text: string; code: boolean }[] = [];
  const re = /`([^`\n]+)`/g;
  let at = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m.index > at) parts.push({ text: text.slice(at, m.index), code: false });
    parts.push({ text: m[1], code: true });
    at = m.index + m[0].length;
  }
  if (at < text.length || parts.length === 0) parts.push({ text: text.slice(at), code: false });
  return parts;
}

/**
 * A failure as the page tells it: its own prefix and the backend's sentence,
 * or the backend's sentence alone when it already names the same thing (its
 * first word is the prefix's), so that one prefix stands before the reason.
 */
export function failureSentence(prefix: string, reason: string): string {
  const subject = prefix.trim().split(/\s+/)[0];
  if (subject && reason.startsWith(`${subject} `)) return reason;
  return `${prefix}${reason}`;
}

/** Seconds as days, hours and minutes. */
export function formatUptime(seconds: number): string {
  const total = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const d = Math.floor(total / 86400);
  const h = Math.floor((total % 86400) / 3600);
  const m = Math.floor((total % 3600) / 60);
  if (d > 0) return `${d}일 ${h}시간 ${m}분`;
  if (h > 0) return `${h}시간 ${m}분`;
  return `${m}분`;
}

const CATEGORY_LABELS: Record<string, string> = {
  bsod: 'BSOD / 비정상 종료',
  app_hang: '앱 먹통 (Hang)',
  app_crash: '앱 충돌 (Crash)',
  gpu_reset: 'GPU 드라이버 리셋',
  storage: '디스크/SSD 지연',
  hardware: '하드웨어(WHEA)',
  service: '서비스 오류',
};

/** The Korean label of a timeline category; an unknown one is returned as it is. */
export function eventCategoryLabel(category: string): string {
  return Object.prototype.hasOwnProperty.call(CATEGORY_LABELS, category) ? CATEGORY_LABELS[category] : category;
}

/** A count grouped by thousands in the user's locale. */
export function groupThousands(n: number): string {
  return Number(n).toLocaleString();
}
