// The report tab: pick the sections, the format and the event-log range,
// save the diagnostic report on the Desktop, and read or copy its Markdown.
import { Check, Copy, Download, FileText } from 'lucide-react';
import { useState } from 'react';
import { backendApi } from '../../lib/backend';
import { COPIED_MS, writeClipboardText } from '../../lib/clipboard';
import { failureText } from '../../lib/host';
import type { ReportResult } from '../../lib/types';
import {
  buildReportRequest,
  defaultIncludes,
  reportFormats,
  reportRanges,
  reportSections,
  type ReportFormat,
  type ReportIncludes,
} from './reportRequest';

export function ReportPanel() {
  const [reportFormat, setReportFormat] = useState<ReportFormat>('html');
  const [reportLogDays, setReportLogDays] = useState(7);
  const [includes, setIncludes] = useState<ReportIncludes>(defaultIncludes);
  const [reportSaving, setReportSaving] = useState(false);
  const [reportResult, setReportResult] = useState<ReportResult | null>(null);
  const [reportCopied, setReportCopied] = useState(false);
  const [reportErrorText, setReportErrorText] = useState<string | null>(null);

  const saveDiagnosticReport = async () => {
    setReportSaving(true);
    setReportErrorText(null);
    try {
      setReportResult(await backendApi.exportDiagnosticReport(buildReportRequest(reportFormat, includes, reportLogDays)));
    } catch (e) {
      setReportErrorText(failureText(e));
    } finally {
      setReportSaving(false);
    }
  };

  const copyReportMarkdown = async () => {
    const text = reportResult?.previewMarkdown;
    if (!text) return;
    try {
      await writeClipboardText(text);
    } catch {
      return;
    }
    setReportCopied(true);
    setTimeout(() => setReportCopied(false), COPIED_MS);
  };

  return (
    <div className="space-y-6" data-panel="report">
      <section className="surface-card rounded-xl p-5" data-card="report-export">
        <h3 className="flex items-center gap-2 text-base font-bold text-white">
          <FileText className="h-4 w-4 shrink-0 text-emerald-400" />
          현장 PC 진단 리포트 원클릭 내보내기
        </h3>
        <p className="mt-1 text-xs text-gray-400">
          시스템 사양, BSOD·앱 먹통 분석 및 해결방안, 디스크 정리 스캔, RAM 테스트 결과를 바탕화면에 저장합니다.
        </p>

        <div className="mt-4 grid grid-cols-1 gap-4 md:grid-cols-2">
          <div className="surface-raised rounded-lg p-4">
            <h4 className="text-sm font-semibold text-gray-100">포함할 진단 항목</h4>
            <div className="mt-3 space-y-2">
              {reportSections.map((s) => (
                <label key={s.flag} className="flex cursor-pointer items-center gap-2 text-sm text-gray-300">
                  <input
                    type="checkbox"
                    checked={includes[s.flag]}
                    onChange={(e) => {
                      const checked = e.target.checked;
                      setIncludes((v) => ({ ...v, [s.flag]: checked }));
                    }}
                    className="h-4 w-4 accent-emerald-500"
                    data-include={s.flag}
                  />
                  {s.label}
                </label>
              ))}
            </div>
          </div>
          <div className="surface-raised rounded-lg p-4">
            <h4 className="text-sm font-semibold text-gray-100">저장 형식</h4>
            <div className="mt-3 flex flex-wrap gap-2">
              {reportFormats.map((f) => (
                <button
                  key={f.value}
                  type="button"
                  aria-pressed={reportFormat === f.value}
                  onClick={() => setReportFormat(f.value)}
                  className={`rounded-lg px-3 py-2 text-xs ${
                    reportFormat === f.value
                      ? 'bg-emerald/20 font-semibold text-emerald-200 ring-1 ring-emerald/40'
                      : 'bg-page text-gray-400 hover:text-gray-200'
                  }`}
                >
                  {f.label}
                </button>
              ))}
            </div>
            <h4 className="mt-4 text-sm font-semibold text-gray-100">로그 분석 범위</h4>
            <div className="relative mt-2">
              <select
                value={reportLogDays}
                onChange={(e) => setReportLogDays(Number(e.target.value))}
                className="w-full rounded-lg border border-white/10 bg-page py-2 pl-3 pr-8 text-sm text-gray-200 outline-none [color-scheme:dark] focus:border-emerald/50"
                data-report-days
              >
                {reportRanges.map((r) => (
                  <option key={r.days} value={r.days}>
                    {r.label}
                  </option>
                ))}
              </select>
            </div>
          </div>
        </div>

        {reportErrorText && (
          <div className="mt-4 rounded-lg border border-rose/30 bg-rose/10 px-3 py-2 text-sm text-rose-200" data-report-error>
            {reportErrorText}
          </div>
        )}

        <div className="mt-4 flex flex-wrap items-center gap-3">
          <button
            type="button"
            onClick={() => void saveDiagnosticReport()}
            disabled={reportSaving}
            className="flex items-center gap-1.5 rounded-lg btn-primary px-4 py-2 text-sm font-semibold  disabled:opacity-50"
          >
            <Download className="h-4 w-4" />
            {reportSaving ? '리포트 생성 중...' : '바탕화면에 리포트 저장'}
          </button>
          {reportResult && (
            <span className="min-w-0 break-all font-mono text-xs text-emerald-200" data-report-saved>
              {`저장 완료: ${reportResult.savedPath}`}
            </span>
          )}
        </div>
      </section>

      {reportResult && (
        <section className="surface-card rounded-xl p-5" data-card="report-preview">
          <div className="flex items-center justify-between gap-2">
            <h3 className="text-base font-bold text-white">리포트 미리보기</h3>
            <button
              type="button"
              onClick={() => void copyReportMarkdown()}
              className="flex items-center gap-1.5 rounded-md border border-white/10 bg-page px-2.5 py-1 text-xs text-gray-300 hover:bg-raised"
            >
              {reportCopied ? <Check className="h-3.5 w-3.5 text-emerald-400" /> : <Copy className="h-3.5 w-3.5" />}
              {reportCopied ? '복사됨' : 'Markdown 복사'}
            </button>
          </div>
          <pre
            className="mt-3 max-h-96 overflow-y-auto whitespace-pre-wrap break-words rounded-lg border border-white/5 bg-page p-3 font-mono text-xs text-gray-400"
            data-report-preview
          >
            {reportResult.previewMarkdown}
          </pre>
        </section>
      )}
    </div>
  );
}
