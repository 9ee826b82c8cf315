// Far file dates for tests: the table of dates the time handling must get
// right, and a scratch folder on a file system that stores them exactly
// (tmpfs keeps any 64-bit second; ext4 clamps to 1901..2446, which would
// turn 1601 into 1901 and 9999 into 2446).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/time_util.hpp"
#include "platform/fs.hpp"

namespace zov::test {

struct FarDate {
  std::string name;  // a file name that says the date
  timeutil::Instant when;
  bool old_for_30_days;  // more than 30 days before now
};

// 1601 (a FILETIME of 1, what a zeroed or damaged time reads as), 1677 and
// 2262 (the ends of 64-bit nanoseconds), 2300, 9999, five days ahead, and
// two plain ages around the 30-day line.
inline std::vector<FarDate> far_dates() {
  const auto now = timeutil::to_instant(std::chrono::system_clock::now());
  auto days = [&](std::int64_t d) { return timeutil::Instant{now.seconds + d * 86'400, now.nanos}; };
  return {
      {"y1601", timeutil::instant_from_filetime(1), true},
      {"y1677", *timeutil::parse_rfc3339("1677-09-01T00:00:00Z"), true},
      {"y2262", *timeutil::parse_rfc3339("2262-06-15T00:00:00Z"), false},
      {"y2300", *timeutil::parse_rfc3339("2300-01-01T00:00:00Z"), false},
      {"y9999", *timeutil::parse_rfc3339("9999-06-01T00:00:00Z"), false},
      {"ahead5", days(5), false},
      {"old31", days(-31), true},
      {"new29", days(-29), false},
  };
}

// A fresh folder where every date of the table round-trips exactly, removed
// afterwards; empty when this machine has none (the test then skips).
class FarDateDir {
 public:
  FarDateDir() {
    std::vector<std::filesystem::path> roots;
#ifdef _WIN32
    roots.push_back(std::filesystem::temp_directory_path());
    roots.emplace_back("Z:\\dev\\shm");  // Wine's view of the host's tmpfs
#else
    roots.emplace_back("/dev/shm");
    roots.push_back(std::filesystem::temp_directory_path());
#endif
    static int counter = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (const auto& root : roots) {
      std::error_code ec;
      const auto dir = root / ("zov-far-" + std::to_string(stamp) + "-" + std::to_string(counter++));
      if (!std::filesystem::create_directories(dir, ec) || ec) continue;
      if (keeps_far_dates(dir)) {
        path_ = dir;
        return;
      }
      std::filesystem::remove_all(dir, ec);
    }
  }
  ~FarDateDir() {
    std::error_code ec;
    if (path_) std::filesystem::remove_all(*path_, ec);
  }
  FarDateDir(const FarDateDir&) = delete;
  FarDateDir& operator=(const FarDateDir&) = delete;

  explicit operator bool() const { return path_.has_value(); }
  const std::filesystem::path& path() const { return *path_; }

  // A file of `size` bytes dated `when`; fails the test when the date does
  // not stick.
  static void make(const std::filesystem::path& p, std::uint64_t size, timeutil::Instant when) {
    std::filesystem::create_directories(p.parent_path());
    {
      std::ofstream out(p, std::ios::binary);
      if (size > 0) {
        out.seekp(static_cast<std::streamoff>(size - 1));
        out.put('x');
      }
    }
    auto set = platform::fs::set_last_write_time(p, when);
    ASSERT_TRUE(set.ok()) << set.error().text;
    auto meta = platform::fs::file_system().stat(p, platform::fs::Follow::No);
    ASSERT_TRUE(meta.ok());
    EXPECT_EQ(meta->mtime.seconds, when.seconds) << platform::fs::path_text(p);
  }

 private:
  static bool keeps_far_dates(const std::filesystem::path& dir) {
    const auto probe = dir / "probe";
    { std::ofstream(probe) << "x"; }
    for (const auto& d : far_dates()) {
      if (!platform::fs::set_last_write_time(probe, d.when).ok()) return false;
      auto meta = platform::fs::file_system().stat(probe, platform::fs::Follow::No);
      // FILETIME keeps 100-ns steps: compare to that.
      if (!meta.ok() || meta->mtime.seconds != d.when.seconds || meta->mtime.nanos / 100 != d.when.nanos / 100)
        return false;
    }
    std::error_code ec;
    std::filesystem::remove(probe, ec);
    return true;
  }

  std::optional<std::filesystem::path> path_;
};

}  // namespace zov::test
