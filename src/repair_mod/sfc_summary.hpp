// The system-file checker's last run, condensed from the component-servicing
// log: the "[SR]" lines of the last 8 MiB, the run they end with (lines at
// most 600 seconds apart), its repaired and unrepairable files and key lines.
// Nothing is kept between calls; every problem with the log is a result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"
#include "common/result.hpp"

namespace zov::repair {

inline constexpr std::string_view kCbsLogPath = "C:\\Windows\\Logs\\CBS\\CBS.log";
inline constexpr std::uint64_t kCbsReadWindow = 8ull * 1024 * 1024;
inline constexpr std::int64_t kSessionGapSeconds = 600;
inline constexpr std::size_t kMaxKeySrLines = 60;

struct SfcCbsSummary {
  bool found = false;
  std::string log_path = std::string(kCbsLogPath);
  std::string session_start = "-";
  std::string session_end = "-";
  std::string status;  // "not_found", "clean", "repaired" or "unrepairable"
  std::string summary;
  std::vector<std::string> repaired_files;
  std::vector<std::string> unrepairable_files;
  std::uint64_t verified_batches = 0;
  std::vector<std::string> key_sr_lines;

  static constexpr auto fields() {
    using R = SfcCbsSummary;
    return rec::table("SfcCbsSummary", rec::field("found", &R::found), rec::field("logPath", &R::log_path),
                      rec::field("sessionStart", &R::session_start), rec::field("sessionEnd", &R::session_end),
                      rec::field("status", &R::status), rec::field("summary", &R::summary),
                      rec::field("repairedFiles", &R::repaired_files),
                      rec::field("unrepairableFiles", &R::unrepairable_files),
                      rec::field("verifiedBatches", &R::verified_batches), rec::field("keySrLines", &R::key_sr_lines));
  }
};

// An open log as the reader needs it.
class LogSource {
 public:
  virtual ~LogSource() = default;
  virtual std::optional<std::uint64_t> size() const = 0;
  virtual bool seek(std::uint64_t offset) = 0;
  // Up to n bytes, 0 at the end; a failure ends the reading.
  virtual Result<std::size_t> read(char* buf, std::size_t n) = 0;
};
using LogOpener = std::function<Result<std::unique_ptr<LogSource>>(const std::filesystem::path&)>;

// Opens with read, write and delete sharing (the platform's shared read).
Result<std::unique_ptr<LogSource>> open_shared_log(const std::filesystem::path& path);

// The summary of the log at its fixed path (drive C: mapped to the host).
SfcCbsSummary read_sfc_cbs_report();
// The summary of the log at a host path, opened through `open`.
SfcCbsSummary summarize_cbs_log(const std::filesystem::path& host_path, const LogOpener& open = open_shared_log);

// The file path in the rest of a repair line: trimmed, "\??\" dropped,
// doubled backslashes halved, cut at the last " from store", trimmed, quotes
// at both ends removed. May be empty.
std::string clean_sr_path(std::string_view rest);

}  // namespace zov::repair
