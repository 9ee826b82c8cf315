/*
 * Supplies what a report needs between its text and the disk: escaping and the HTML page, number
 * formatting, the fence for code blocks, the target folder and the write itself. The functions
 * share no state. wrap_markdown_html escapes its three arguments itself, so callers pass raw text;
 * text escaped beforehand would be escaped twice.
 */
#include "report_mod/report_page.hpp"

#include <system_error>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/durable_file.hpp"
#include "platform/env.hpp"

namespace zov::report {

// Works in one pass over the input, so the ampersands it writes are not escaped again. Quotes stay
// as they are, so the result suits element text, not attribute values.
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
  // Puts the line feed before each line except the first, which is how the page ends without one.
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
  line(fmt::format("    <pre>{}</pre>", md));
  line("  </div>");
  line("</body>");
  line("</html>");
  return out;
}

std::string format_report_size(std::uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  // The unit is chosen before rounding: 1610612736 bytes give "1.50 GB", while 1073741823 bytes,
  // one below the limit, give "1024.0 MB".
  if (b >= 1073741824.0) return fmt::format("{:.2f} GB", b / 1073741824.0);
  return fmt::format("{:.1f} MB", b / 1048576.0);
}

std::string one_decimal(double value) { return fmt::format("{:.1f}", value); }

bool is_html_format(std::string_view format) { return format.size() == 4 && text::iequals_ascii(format, "html"); }

std::filesystem::path path_from_utf8(std::string_view text) {
  // Goes through char8_t because on Windows a path built from plain char is read in the system's
  // code page, which would garble Korean names.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::filesystem::path report_folder() {
  const auto profile_text = platform::env_var("USERPROFILE");
  const std::filesystem::path profile =
      profile_text ? path_from_utf8(*profile_text) : platform::map_windows_path("C:\\Users\\Public");
  std::error_code ec;
  const auto desktop = profile / "Desktop";
  // With the error_code overload a failed check counts as "no Desktop" instead of throwing.
  if (std::filesystem::is_directory(desktop, ec)) return desktop;
  return profile;
}

std::string fence_for(std::string_view text) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    // run is the number of backticks ending at this character. Runs of 2 and 4 give longest 4 and
    // a fence of 5; a longest run of 2 gives the minimum of 3.
    run = c == '`' ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  return std::string(longest >= 3 ? longest + 1 : 3, '`');
}

Status write_report_file(const std::filesystem::path& path, std::string_view content) {
  return platform::write_file_durably(path, content);
}

}  // namespace zov::report
