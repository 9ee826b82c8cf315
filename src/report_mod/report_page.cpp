/*
 * Supplies both report builders with text escaping, number formats, path handling and the final
 * write. The escaping works for three different places: html_escape for the page, fence_for and
 * code_span for Markdown code, table_cell for table rows. Where two are combined their order
 * matters, with code_span applied before table_cell and html_escape last, on the finished
 * Markdown. Apart from the folder lookup, the cleanup and the write, the functions depend only on
 * their arguments.
 */
#include "report_mod/report_page.hpp"

#include <system_error>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/durable_file.hpp"
#include "platform/env.hpp"

namespace zov::report {

// A single pass over the input means the "&" of an inserted entity is not escaped again: "<"
// becomes "&lt;", not "&amp;lt;". Quotes stay as they are, so the result suits element text, where
// the page uses it, but not attribute values.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string wrap_markdown_html(std::string_view title, std::string_view generated, std::string_view markdown) {
  const std::string t = html_escape(title), g = html_escape(generated), md = html_escape(markdown);
  std::string out;
  out.reserve(md.size() + 1200);
  // The line feed goes in front of each line except the first, which is why the page ends without
  // one.
  auto line = [&](std::string_view s) {
    if (!out.empty()) out.push_back('\n');
    out += s;
  };
  line("<!doctype html>");
  line("<html lang=\"ko\">");
  line("<head>");
  line("  <meta charset=\"utf-8\" />");
  line(fmt::format("  <title>{} ({})</title>", t, g));
  line("  <style>");
  // The style lines are passed as plain text; through fmt::format their braces would be read as
  // replacement fields and would have to be doubled.
  line("    body { font-family: \"Malgun Gothic\", \"Segoe UI\", sans-serif; background: #0b0d11; color: #f3f4f6; "
       "margin: 0; padding: 32px; line-height: 1.6; }");
  line("    .wrap { max-width: 960px; margin: 0 auto; background: #12151c; border: 1px solid rgba(255,255,255,0.08); "
       "border-radius: 12px; padding: 28px; }");
  line("    h1 { margin-top: 0; color: #10b981; border-bottom: 1px solid rgba(255,255,255,0.08); padding-bottom: 12px; "
       "font-size: 20px; }");
  line("    pre { white-space: pre-wrap; font-family: \"Consolas\", \"Malgun Gothic\", monospace; background: #0b0d11; "
       "padding: 18px; border-radius: 8px; border: 1px solid rgba(255,255,255,0.08); font-size: 13px; color: #e5e7eb; }");
  line("    .meta { color: #9ca3af; font-size: 13px; margin-bottom: 16px; }");
  line("  </style>");
  line("</head>");
  line("<body>");
  line("  <div class=\"wrap\">");
  line(fmt::format("    <h1>{}</h1>", t));
  line(fmt::format("    <div class=\"meta\">생성 시각: {}</div>", g));
  // The Markdown is an argument, not part of the format string, so braces inside it are printed as
  // they are. The pre element keeps its line breaks.
  line(fmt::format("    <pre>{}</pre>", md));
  line("  </div>");
  line("</body>");
  line("</html>");
  return out;
}

// There is no unit below MB: 0 prints "0.0 MB" and 51200 bytes (0.049 MB) does too. The unit is
// chosen before rounding, so one byte under 2^30 prints "1024.0 MB", while 1610612736 bytes print
// "1.50 GB".
std::string format_report_size(std::uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  if (b >= 1073741824.0) return fmt::format("{:.2f} GB", b / 1073741824.0);
  return fmt::format("{:.1f} MB", b / 1048576.0);
}

std::string one_decimal(double value) { return fmt::format("{:.1f}", value); }

bool is_html_format(std::string_view format) { return format.size() == 4 && text::iequals_ascii(format, "html"); }

// Going through u8string tells the path that the bytes are UTF-8; on Windows a plain std::string
// would be read in the active code page and Korean names would be garbled.
std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::filesystem::path report_folder() {
  // An empty value names no folder: taken as a path it would be the working
  // folder, and the answer's savedPath would be relative.
  const auto profile_text = platform::env_var("USERPROFILE");
  const bool usable = profile_text && !profile_text->empty();
  const std::filesystem::path profile =
      usable ? path_from_utf8(*profile_text) : platform::map_windows_path("C:\\Users\\Public");
  // With the error_code overload a Desktop that is missing or cannot be queried yields false
  // instead of an exception, and the profile folder is used.
  std::error_code ec;
  const auto desktop = profile / "Desktop";
  if (std::filesystem::is_directory(desktop, ec)) return desktop;
  return profile;
}

// Text whose longest run is 0 to 2 backticks gets the minimum fence of 3; a run of 3 gets 4, a run
// of 5 gets 6.
std::string fence_for(std::string_view text) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  return std::string(longest >= 3 ? longest + 1 : 3, '`');
}

std::string code_span(std::string_view text) {
  std::string body;
  body.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A CR and LF pair is consumed together and gives one space, so "a\r\nb" becomes "a b" and not
    // "a  b"; a lone CR counts as a line break as well.
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      body.push_back(' ');
    } else if (c == '\n') {
      body.push_back(' ');
    } else {
      body.push_back(c);
    }
  }
  std::size_t longest = 0, run = 0;
  for (char c : body) {
    run = c == '`' ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  const std::string fence(longest + 1, '`');
  // A backtick at either edge would merge with the fence and change its length, hence the space:
  // `x` including its backticks becomes `` `x` ``. Text with a space on both sides gets another
  // pair, because a reader strips one from each side.
  const bool pad = !body.empty() && (body.front() == '`' || body.back() == '`' ||
                                     (body.size() > 1 && body.front() == ' ' && body.back() == ' '));
  const std::string space = pad ? " " : "";
  return fence + space + body + space + fence;
}

// Applied last, to text that may already be a code span: "a|b\r\nc" gives "a\|b<br>c", with the CR
// and LF pair counted as one break.
std::string table_cell(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '|') {
      out += "\\|";
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "<br>";
    } else if (c == '\n') {
      out += "<br>";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Matches by prefix alone, whatever follows. The first two prefixes repeat the names built in
// default_report_path and build_repair_report; a name changed there must change here too, or its
// leftovers are no longer recognised.
bool is_report_file_name(std::string_view name) {
  return name.starts_with("ZOV_AVODUZ_Report_") || name.starts_with("ZOV_AVODUZ_RepairReport_") ||
         name.starts_with("ZOV_AVODUZ_Auto_");
}

std::size_t remove_stale_report_temporaries(const std::filesystem::path& scheduled_reports_dir) {
  std::size_t removed = 0;
  const std::filesystem::path folder = report_folder();
  // The folder is looked up afresh, so this covers where reports would go now; a Desktop that
  // appeared since an earlier export is why its parent is searched as well.
  removed += platform::remove_stale_temporaries(folder, is_report_file_name);
  // Without a Desktop the reports went to the profile folder itself.
  if (folder.filename() == "Desktop") removed += platform::remove_stale_temporaries(folder.parent_path(), is_report_file_name);
  removed += platform::remove_stale_temporaries(scheduled_reports_dir, is_report_file_name);
  return removed;
}

// The error is passed on unchanged; each builder puts its own message in front of it.
Status write_report_file(const std::filesystem::path& path, std::string_view content) {
  return platform::write_file_durably(path, content);
}

}  // namespace zov::report
