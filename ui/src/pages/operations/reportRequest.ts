// The report tab's choices and the request they make.
import type { ReportRequest } from '../../lib/types';

export type ReportFormat = 'html' | 'md';

export interface ReportIncludes {
  includeOverview: boolean;
  includeLogs: boolean;
  includeCleaner: boolean;
  includeMemtest: boolean;
  includeRepairs: boolean;
}

export const reportSections: { label: string; flag: keyof ReportIncludes }[] = [
  { label: '시스템 사양 · 드라이브 · RAM 현황', flag: 'includeOverview' },
  { label: 'Windows 장애 · 이벤트 로그 분석 및 해결방안', flag: 'includeLogs' },
  { label: '디스크 정리 가능 항목 스캔', flag: 'includeCleaner' },
  { label: '메모리(RAM) 테스트 최신 결과', flag: 'includeMemtest' },
  { label: '시스템 복구 및 SFC(CBS.log) 처리 결과', flag: 'includeRepairs' },
];

export const reportFormats: { value: ReportFormat; label: string }[] = [
  { value: 'html', label: 'HTML (보기/인쇄용)' },
  { value: 'md', label: 'Markdown (.md)' },
];

export const reportRanges: { days: number; label: string }[] = [
  { days: 1, label: '최근 24시간' },
  { days: 7, label: '최근 7일' },
  { days: 30, label: '최근 30일' },
];

export const defaultIncludes = (): ReportIncludes => ({
  includeOverview: true,
  includeLogs: true,
  includeCleaner: true,
  includeMemtest: true,
  includeRepairs: true,
});

/** The request in its key order, without outputPath: the backend saves on the Desktop. */
export function buildReportRequest(format: ReportFormat, includes: ReportIncludes, logDays: number): ReportRequest {
  return {
    format,
    includeOverview: includes.includeOverview,
    includeLogs: includes.includeLogs,
    includeCleaner: includes.includeCleaner,
    includeMemtest: includes.includeMemtest,
    includeRepairs: includes.includeRepairs,
    logDays,
  };
}
