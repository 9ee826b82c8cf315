// Formatters shared by every page.

const KB = 1024;
const MB = 1024 ** 2;
const GB = 1024 ** 3;

/** Byte counts in powers of two, written GB, MB, KB and B. */
export function formatBytes(n: number): string {
  if (typeof n !== 'number' || !Number.isFinite(n) || n <= 0) return '0 MB';
  if (n >= GB) return `${(n / GB).toFixed(2)} GB`;
  if (n >= MB) return `${(n / MB).toFixed(1)} MB`;
  if (n >= KB) return `${(n / KB).toFixed(0)} KB`;
  return `${n} B`;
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
