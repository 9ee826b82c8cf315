/*
 * Builds the repair report and saves it in the report folder. build_repair_report gathers the
 * overview, the checker summary and the run history, passes them to compose_repair_markdown, wraps
 * the text for HTML if asked, and writes the file. The composer depends only on its arguments, so
 * equal inputs give equal text. Log lines and tool output are placed in fenced blocks whose fence
 * is sized to their content by fence_for.
 */
#include "report_mod/repair_report.hpp"

#include <fmt/format.h>

#include "platform/env.hpp"

namespace zov::report {
namespace {

// Both limits keep the first entries of their list, in the order it arrives; the rest is dropped
// without a note in the report.
constexpr std::size_t kKeyLinesShown = 40;
constexpr std::size_t kHistoryShown = 10;

}  // namespace

// Without a checker session, section 1 shrinks to the status line, since times, log path and file
// lists would have nothing to show. Empty lists lose their heading too, and an empty history drops
// section 2 altogether.
std::string compose_repair_markdown(std::string_view generated, const monitor::SystemOverview& overview,
                                    const repair::SfcCbsSummary& s,
                                    const std::vector<repair::RepairHistoryEntry>& history) {
  std::string md;
  md += fmt::format("# {}\n\n", kRepairReportTitle);
  md += fmt::format("- **생성 시각**: {}\n", generated);
  md += fmt::format("- **대상 PC**: {} ({})\n\n", overview.host_name, overview.os_version);
  md += "## 1. SFC (`sfc /scannow` / CBS.log) 검사 및 복구 결과\n";
  if (!s.found) {
    md += fmt::format("- 상태: {}\n\n", s.summary);
  } else {
    md += fmt::format("- **결과 요약**: {}\n", s.summary);
    md += fmt::format("- **검사 시간**: {} ~ {}\n", s.session_start, s.session_end);
    md += fmt::format("- **검증 배치 수**: {}회\n", s.verified_batches);
    md += fmt::format("- **원본 로그**: {}\n\n", code_span(s.log_path));
    if (!s.repaired_files.empty()) {
      md += "### 복구된 파일 목록\n";
      for (const auto& f : s.repaired_files) md += fmt::format("- {}\n", code_span(f));
      md += "\n";
    }
    if (!s.unrepairable_files.empty()) {
      md += "### 복구 실패(추가 조치 필요) 파일 목록\n";
      for (const auto& f : s.unrepairable_files) md += fmt::format("- {}\n", code_span(f));
      md += "\n";
    }
    if (!s.key_sr_lines.empty()) {
      // The fence is measured on the joined block, after the cut to 40 lines, so it fits exactly
      // what is printed: a run of three backticks in a line gives a fence of four. Each line ends
      // in "\n", which puts the closing fence at the start of its own line.
      std::string block;
      for (std::size_t i = 0; i < s.key_sr_lines.size() && i < kKeyLinesShown; ++i) block += s.key_sr_lines[i] + "\n";
      const std::string fence = fence_for(block);
      md += "### 주요 CBS [SR] 원문 로그\n";
      md += fence + "text\n" + block + fence + "\n\n";
    }
  }
  if (!history.empty()) {
    md += "## 2. ZOV_AVODUZ 복구 실행 이력\n";
    for (std::size_t i = 0; i < history.size() && i < kHistoryShown; ++i) {
      const auto& e = history[i];
      md += fmt::format("- {} **{}** ({})\n", code_span(e.timestamp), e.title, e.status);
      if (!e.output_preview.empty()) {
        // A preview is outside text (a tool's output, a transcript): its own
        // backticks never end the block.
        const std::string fence = fence_for(e.output_preview);
        // Unlike the log block above, a preview need not end in a line feed, so one is added; a
        // closing fence that did not start a line would not close the block.
        md += fence + "text\n" + e.output_preview + "\n" + fence + "\n";
      }
    }
  }
  return md;
}

// Takes no output path: the file always goes to report_folder under a stamped name, so no folder
// is created and no path is checked. The clock is read once for both the printed time and that
// name.
Result<ReportResult> build_repair_report(repair::RepairHistory& history, std::string_view format,
                                         const RepairReportSources& sources) {
  const auto now = sources.clock->now();
  const std::string generated = timeutil::format_local(now, timeutil::kDateTime);
  const std::string stamp = timeutil::format_local(now, timeutil::kFileStamp);
  const bool html = is_html_format(format);
  const std::string ext = html ? "html" : "md";

  const monitor::SystemOverview overview = sources.overview();
  const repair::SfcCbsSummary sfc = sources.sfc();
  const auto entries = repair::get_repair_history(history);
  const std::string markdown = compose_repair_markdown(generated, overview, sfc, entries);
  const std::string content = html ? wrap_markdown_html(kRepairReportTitle, generated, markdown) : markdown;

  const auto target = report_folder() / path_from_utf8(fmt::format("ZOV_AVODUZ_RepairReport_{}.{}", stamp, ext));
  if (auto st = write_report_file(target, content); !st) return fail(fmt::format("복구 리포트 저장 실패: {}", st.error()));
  return ReportResult{platform::path_to_text(target), ext, markdown};
}

}  // namespace zov::report
