/*
 * Builds the numbered PC diagnosis report and saves it as one file. build_diagnostic_report
 * settles the target path first, then fills a DiagnosticFacts from the sources, has
 * compose_diagnostic_markdown turn it into text, wraps that text when HTML was asked for, and
 * writes it. The composer hands one growing string to the section helpers in order; the helpers
 * only append and share no other state. An empty optional in the facts means the section was not
 * requested, so it is left out entirely. Composing needs no clock, disk or source, which lets it
 * run on fixed facts.
 */
#include "report_mod/diagnostic_report.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/text.hpp"
#include "platform/env.hpp"

namespace zov::report {
namespace {

// Keeps three states apart: a setting that could not be read prints its own text and is not shown
// as off. Testing the optional itself first matters, since *v on an empty optional is undefined.
std::string protection(const std::optional<bool>& v) {
  if (!v) return "확인 불가";
  return *v ? "켜짐(1)" : "꺼짐(0)";
}

// Changes only the bytes a to z, whatever the locale, so the bytes of UTF-8 Korean text pass
// through untouched. The argument is a copy, edited in place: "warning" comes back as "WARNING".
std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Appends section 1. The drive table's header is written even when there are no drives. Mount
// point and file system go through table_cell because a "|" in them would shift the size columns.
void overview_section(std::string& md, const monitor::SystemOverview& o) {
  md += "## 1. 시스템 사양 및 자원 현황\n";
  md += fmt::format("- **호스트명**: {}\n", o.host_name);
  md += fmt::format("- **운영체제**: {}\n", o.os_version);
  md += fmt::format("- **CPU**: {} ({} 논리 코어)\n", o.cpu_brand, o.cpu_cores);
  md += fmt::format("- **메모리(RAM)**: 전체 {} / 사용 {} / 가용 {}\n\n", format_report_size(o.total_memory_bytes),
                    format_report_size(o.used_memory_bytes), format_report_size(o.available_memory_bytes));
  md += "| 드라이브 | 파일시스템 | 전체 | 사용 | 여유 |\n|---|---|---:|---:|---:|\n";
  for (const auto& d : o.drives)
    md += fmt::format("| {} | {} | {} | {} | {} |\n", table_cell(d.mount_point), table_cell(d.file_system),
                      format_report_size(d.total_bytes),
                      format_report_size(d.used_bytes), format_report_size(d.available_bytes));
  md += "\n";
}

// Appends section 2. The counters and the sudden-reboot verdict are printed even when they are
// zero, while the incident table, app ranking, recommendations and timeline each appear, heading
// included, only when they have rows. The row caps of 5, 10 and 20 keep the first entries in the
// order the analysis delivers them; nothing is sorted here.
void logs_section(std::string& md, const logs::LogAnalysis& a) {
  md += fmt::format("## 2. Windows 장애·로그 분석 (최근 {}일)\n", a.days);
  md += fmt::format(
      "- **BSOD / 비정상 종료**: {}건\n- **앱 먹통(Hang)**: {}건\n- **앱 충돌(Crash)**: {}건\n- **하드웨어/디스크/GPU "
      "전조**: {}건\n- **Minidump 파일**: {}개\n\n",
      a.bsod_count, a.app_hang_count, a.app_crash_count, a.precursor_count, a.minidumps.size());

  const logs::SuddenRebootStats& s = a.sudden_reboot;
  md += "### 돌연사(Kernel-Power 41) 정밀 판별\n";
  md += fmt::format("- **판정**: {} (`KP41 {}건` / `돌연사(Bugcheck=0) {}건` / `숨겨진 BSOD {}건`)\n", s.verdict_title,
                    s.kp41_count, s.silent_power_cut_count, s.hidden_bsod_count);
  md += fmt::format("- **보호 설정**: AutoReboot `{}` · 빠른 시작 `{}` · 덤프 실패 {}건 · 배드블록 {}건 · GPU TDR {}건\n",
                    protection(s.auto_reboot_enabled), protection(s.fast_startup_enabled), s.dump_creation_failures,
                    s.bad_block_events, s.gpu_tdr_events);
  if (!s.incidents.empty()) {
    // The leading line feed leaves a blank line after the bullets above; without it a Markdown
    // reader may take the header row as a continuation of the last bullet.
    md += "\n| 발생 시각 | BugcheckCode | 전원버튼 | 절전중 | 판정 | 직전 마지막 활성 이벤트 |\n|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < s.incidents.size() && i < 5; ++i) {
      const auto& inc = s.incidents[i];
      // The two columns without table_cell, power button and sleep, are printed as they come; an
      // incident without a last active event shows "-" so that the row keeps its six columns.
      md += fmt::format("| {} | {} | {} | {} | {} | {} |\n", table_cell(inc.timestamp), table_cell(inc.bugcheck_hex),
                        inc.power_button_timestamp, inc.sleep_in_progress, table_cell(inc.classification_label),
                        table_cell(inc.last_active_event.value_or("-")));
    }
  }
  md += "\n";

  if (!a.app_rankings.empty()) {
    md += "### 문제 앱 TOP 목록\n";
    md += "| 프로세스 | 먹통 | 충돌 | 합계 | 주요 오류 모듈 | 최근 발생 |\n|---|---:|---:|---:|---|---|\n";
    for (std::size_t i = 0; i < a.app_rankings.size() && i < 10; ++i) {
      const auto& r = a.app_rankings[i];
      md += fmt::format("| {} | {} | {} | {} | {} | {} |\n", table_cell(r.app_name), r.hang_count, r.crash_count,
                        r.total_count, table_cell(r.top_module.value_or("-")), table_cell(r.latest_timestamp));
    }
    md += "\n";
  }

  if (!a.recommendations.empty()) {
    md += "### 자동 진단 및 권장 해결방안\n";
    for (const auto& r : a.recommendations) {
      // One bullet per recommendation; the two-space indent of the lines that follow nests cause,
      // steps and commands under it. Steps are numbered from 1, so index 0 prints as "조치 1".
      md += fmt::format("- **[{}]** {}\n", upper_ascii(std::string(logs::to_text(r.severity))), r.title);
      md += fmt::format("  - 원인: {}\n", r.cause_summary);
      for (std::size_t i = 0; i < r.steps.size(); ++i) md += fmt::format("  - 조치 {}: {}\n", i + 1, r.steps[i]);
      if (!r.commands.empty()) {
        // Each command gets a code span of its own before joining, which keeps the " / "
        // separators outside the spans: two commands a and b print as `a` / `b`, and neither can
        // be copied together with the slash.
        std::vector<std::string> spans;
        for (const auto& c : r.commands) spans.push_back(code_span(c));
        md += fmt::format("  - 명령어: {}\n", fmt::join(spans, " / "));
      }
    }
    md += "\n";
  }

  if (!a.timeline.empty()) {
    md += "### 주요 이벤트 타임라인 (상위 20건)\n";
    for (std::size_t i = 0; i < a.timeline.size() && i < 20; ++i)
      md += fmt::format("- {} [{}] {}\n", code_span(a.timeline[i].timestamp), a.timeline[i].channel,
                        a.timeline[i].summary);
    md += "\n";
  }
}

// Appends section 3. The total covers every rule while the table skips rules with nothing to
// reclaim; those add 0, so the total still matches the rows. With rules of 3 GB, 0 and 1 GB it
// reads "4.00 GB" above two rows. Rows keep the order of the scan.
void cleaner_section(std::string& md, const std::vector<cleaner::CleanRule>& rules) {
  std::uint64_t total = 0;
  for (const auto& r : rules) total += r.reclaimable_bytes;
  md += "## 3. 디스크 정리 가능 항목 스캔\n";
  md += fmt::format("- **정리 가능 총 용량**: {}\n\n", format_report_size(total));
  md += "| 항목 | 안전도 | 정리 가능 용량 | 경로 |\n|---|---|---:|---|\n";
  for (const auto& r : rules)
    if (r.reclaimable_bytes > 0)
      md += fmt::format("| {} | {} | {} | {} |\n", table_cell(r.name), table_cell(r.safety),
                        format_report_size(r.reclaimable_bytes), table_cell(code_span(r.resolved_path)));
  md += "\n";
}

// Appends section 4 from a status copied before the report was built, so a test still running is
// shown as it stood then. one_decimal keeps the progress short: 33.333 prints as 33.3%.
void memtest_section(std::string& md, const memtest::MemTestStatus& m) {
  md += "## 4. 메모리(RAM) 테스트 결과\n";
  md += fmt::format(
      "- **상태**: {} ({})\n- **할당 용량**: {} MB ({} 스레드)\n- **진행**: Pass {}/{} ({}%)\n- **오류 수**: {}건\n\n",
      m.state, m.message, m.allocated_mb, m.threads, m.current_pass, m.total_passes, one_decimal(m.progress_percent),
      m.error_count);
}

// Appends section 5. Session times and file lists are printed only when a checker session was
// found; otherwise the summary alone says why. The history does not depend on that and follows in
// both cases, limited to its first five entries.
void repairs_section(std::string& md, const repair::SfcCbsSummary& s,
                     const std::vector<repair::RepairHistoryEntry>& history) {
  md += "## 5. 시스템 복구 및 SFC(CBS.log) 처리 결과\n";
  md += fmt::format("- **SFC 상태**: {}\n", s.summary);
  if (s.found) {
    md += fmt::format("- **최근 검사 시각**: {} ~ {} (배치 {}회)\n", s.session_start, s.session_end, s.verified_batches);
    if (!s.repaired_files.empty()) {
      md += "- **복구된 파일**:\n";
      for (const auto& f : s.repaired_files) md += fmt::format("  - {}\n", code_span(f));
    }
    if (!s.unrepairable_files.empty()) {
      md += "- **복구 실패 파일**:\n";
      for (const auto& f : s.unrepairable_files) md += fmt::format("  - {}\n", code_span(f));
    }
  }
  if (!history.empty()) {
    md += "- **최근 복구 실행 이력**:\n";
    for (std::size_t i = 0; i < history.size() && i < 5; ++i)
      md += fmt::format("  - {} {} ({})\n", code_span(history[i].timestamp), history[i].title, history[i].status);
  }
  md += "\n";
}

}  // namespace

// The explicit template argument is needed: the bounds are int literals, and std::clamp could not
// deduce one type from them and an unsigned value.
std::uint32_t clamp_log_days(std::uint32_t days) { return std::clamp<std::uint32_t>(days, 1, 90); }

// The section numbers are fixed in the helpers, so leaving a section out leaves a gap: logs and
// RAM test alone give "## 2" followed by "## 4". The history is read only together with sfc;
// entries without an sfc value are not printed.
std::string compose_diagnostic_markdown(std::string_view generated, const DiagnosticFacts& facts) {
  std::string md;
  md += fmt::format("# {}\n\n", kDiagnosticTitle);
  md += fmt::format("- **생성 시각**: {}\n\n", generated);
  if (facts.overview) overview_section(md, *facts.overview);
  if (facts.logs) logs_section(md, *facts.logs);
  if (facts.rules) cleaner_section(md, *facts.rules);
  if (facts.memtest) memtest_section(md, *facts.memtest);
  if (facts.sfc) repairs_section(md, *facts.sfc, facts.history);
  return md;
}

std::filesystem::path default_report_path(std::string_view stamp, std::string_view extension) {
  return report_folder() / path_from_utf8(fmt::format("ZOV_AVODUZ_Report_{}.{}", stamp, extension));
}

Result<ReportResult> build_diagnostic_report(const ReportRequest& request, const memtest::MemTestStatus& memtest,
                                             const std::vector<repair::RepairHistoryEntry>& history,
                                             const DiagnosticSources& sources) {
  // The clock is read once, so the time printed in the report and the stamp in the default file
  // name describe the same moment.
  const auto now = sources.clock->now();
  const std::string generated = timeutil::format_local(now, timeutil::kDateTime);
  const std::string stamp = timeutil::format_local(now, timeutil::kFileStamp);
  // Anything but "html" produces Markdown, and ext then says "md" in both the default file name
  // and the answer. A caller's own path keeps its extension as given; the content follows the
  // format alone.
  const bool html = is_html_format(request.format);
  const std::string ext = html ? "html" : "md";

  std::filesystem::path target;
  // Trimming only decides whether a path was given at all; the untrimmed text is what becomes the
  // path.
  if (request.output_path && !text::trim(*request.output_path).empty()) {
    // A path from the caller names the file that is replaced: it must say
    // exactly which one, never one relative to wherever the program runs,
    // and never one the system would read only up to a NUL.
    if (request.output_path->find('\0') != std::string::npos) return fail(std::string(kOutputPathNulText));
    const std::filesystem::path given = path_from_utf8(*request.output_path);
    if (!given.is_absolute())
      return fail(fmt::format("리포트 저장 경로는 절대 경로여야 합니다: {}", *request.output_path));
    target = given;
  } else {
    target = default_report_path(stamp, ext);
  }

  // Gathering starts only after the path was accepted, so a refused path costs no log analysis or
  // rule scan. The sources run one after another on the calling thread.
  DiagnosticFacts facts;
  if (request.include_overview) facts.overview = sources.overview();
  // The clamp sits here, at the only call of this source, because the source relies on a period of
  // 1 to 90 days; a request whose logDays is 0 analyses one day.
  if (request.include_logs) facts.logs = sources.logs(clamp_log_days(request.log_days));
  if (request.include_cleaner) facts.rules = sources.rule_scan();
  if (request.include_memtest) facts.memtest = memtest;
  if (request.include_repairs) {
    facts.sfc = sources.sfc();
    facts.history = history;
  }
  const std::string markdown = compose_diagnostic_markdown(generated, facts);
  const std::string content = html ? wrap_markdown_html(kDiagnosticTitle, generated, markdown) : markdown;

  // The error_code overload keeps a failure from throwing, and ec is not consulted: whether the
  // report was saved is decided by the write below, whose error reaches the caller.
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  const std::string shown = platform::path_to_text(target);
  if (auto st = write_report_file(target, content); !st)
    return fail(fmt::format("리포트 저장 실패 ({}): {}", shown, st.error()));
  // The preview is the Markdown text even when the saved file is HTML, so a caller can show it
  // without taking the page apart.
  return ReportResult{shown, ext, markdown};
}

}  // namespace zov::report
