// What the two reports share: the HTML page that shows the Markdown text
// unrendered, its escaping, the size figures, the report folder on the
// user's Desktop, the answer record and the file write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/record.hpp"
#include "common/result.hpp"

namespace zov::report {

struct ReportResult {
  std::string saved_path;
  std::string format;  // "html" or "md"
  std::string preview_markdown;

  static constexpr auto fields() {
    using R = ReportResult;
    return rec::table("ReportResult", rec::field("savedPath", &R::saved_path), rec::field("format", &R::format),
                      rec::field("previewMarkdown", &R::preview_markdown));
  }
};

// "&" -> "&amp;", then "<" -> "&lt;", then ">" -> "&gt;"; nothing else.
std::string html_escape(std::string_view text);

// The 21-line page (no line feed after the last) with the escaped title,
// generation time and Markdown.
std::string wrap_markdown_html(std::string_view title, std::string_view generated, std::string_view markdown);

// "x.xx GB" from 2^30 bytes on, else "x.x MB"; the exact value rounded to
// the nearest, a tie to the even digit.
std::string format_report_size(std::uint64_t bytes);

// A number with one decimal, rounded as format_report_size rounds.
std::string one_decimal(double value);

// True when `format` is exactly the four letters "html" in any ASCII case.
bool is_html_format(std::string_view format);

// The folder reports land in: the profile's Desktop when it is a folder, else
// the profile folder itself (USERPROFILE when it is set and not empty, else
// "C:\Users\Public"). Nothing is created.
std::filesystem::path report_folder();

// Whether a file name is one a report export writes by default (the
// diagnostic, repair and scheduled reports).
bool is_report_file_name(std::string_view file_name);

// The temporaries an export killed mid-write left in the default report
// folders (the Desktop or profile folder and `scheduled_reports_dir`): those
// of a report file name whose writer no longer runs. Answers how many went.
std::size_t remove_stale_report_temporaries(const std::filesystem::path& scheduled_reports_dir);

// A fence of backticks longer than any run of backticks in `text` (at least
// three), so that `text` cannot close the block it stands in.
std::string fence_for(std::string_view text);

// `text` as an inline code span that nothing inside it can end early: fenced
// by one backtick more than its longest run of backticks, padded with a
// space where it begins or ends with a backtick (or with a space on both
// sides, which a reader would strip); line breaks become spaces, since a
// span cannot hold one.
std::string code_span(std::string_view text);

// `text` as one cell of a Markdown table row: every "|" escaped as "\|" (also
// inside a code span, where table readers look for it first) and every line
// break written as "<br>", so the text stays in its own cell and row.
std::string table_cell(std::string_view text);

// Writes the whole text (UTF-8, no byte-order mark), replacing a file of the
// same name; fails with the system's description.
Status write_report_file(const std::filesystem::path& path, std::string_view content);

// A path from UTF-8 text, the same on every system.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace zov::report
