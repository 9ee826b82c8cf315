// Far file dates against the 30-day prune rule and the large-file list:
// a date after now is never old, a date before 1970 or after 2262 never
// wraps, and the dates shown are the dates the files carry. The same table
// runs here (utimensat on tmpfs) and under Wine (SetFileTime).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "cleaner_mod/disk_tools.hpp"
#include "cleaner_mod/engine_fixture.hpp"
#include "support/far_dates.hpp"
#include "support/pinned_tz.hpp"
#include "support/scratch.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;

std::set<std::string> names_in(const sfs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : sfs::directory_iterator(dir)) out.insert(pfs::path_text(e.path().filename()));
  return out;
}

TEST(FarDates, ThePruneRuleTakesOnlyWhatIsOlderThanThirtyDays) {
  test::FarDateDir dir;
  if (!dir) GTEST_SKIP() << "no folder here keeps dates from 1601 to 9999";
  const auto table = test::far_dates();
  std::set<std::string> kept;
  std::uint64_t old_bytes = 0, old_count = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::uint64_t size = 100 + i;  // tells the files apart in the byte counts
    test::FarDateDir::make(dir.path() / "rule" / table[i].name, size, table[i].when);
    if (table[i].old_for_30_days) {
      old_bytes += size;
      ++old_count;
    } else {
      kept.insert(table[i].name);
    }
  }
  // A folder dated 1601 is one target, whatever it holds.
  test::FarDateDir::make(dir.path() / "rule" / "d1601" / "inner", 7, table[0].when);
  ASSERT_TRUE(pfs::set_last_write_time(dir.path() / "rule" / "d1601", table[0].when).ok());
  old_bytes += 7;
  ++old_count;

  RuleDef rule = rule_on(dir.path() / "rule", "prune_older_than");
  rule.days = 30;
  Job scan;
  const CleanRule evaluated = scan.evaluate(rule);
  EXPECT_TRUE(evaluated.exists);
  EXPECT_EQ(evaluated.target_item_count, old_count);
  EXPECT_EQ(evaluated.reclaimable_bytes, old_bytes);

  Job clean;
  const CleanOutcome outcome = clean.execute(rule);
  EXPECT_TRUE(outcome.errors.empty()) << outcome.errors.front();
  EXPECT_EQ(outcome.freed_bytes, old_bytes);
  EXPECT_EQ(names_in(dir.path() / "rule"), kept);
}

TEST(FarDates, LargeFilesShowTheDatesTheFilesCarry) {
  test::FarDateDir dir;
  if (!dir) GTEST_SKIP() << "no folder here keeps dates from 1601 to 9999";
  test::PinnedTz tz;  // UTC+9
  test::ScopedEnv profile("USERPROFILE", pfs::path_text(dir.path()));
  constexpr std::uint64_t MiB = 1'048'576;
  const auto table = test::far_dates();
  for (std::size_t i = 0; i < table.size(); ++i)
    test::FarDateDir::make(dir.path() / "Downloads" / (table[i].name + ".iso"), 10 * MiB + i, table[i].when);

  auto jobs = std::make_shared<DiskJobs>();
  const auto before = timeutil::to_instant(std::chrono::system_clock::now());
  ASSERT_TRUE(start_large_files_scan(jobs, 10).ok());
  ASSERT_TRUE(wait_idle(jobs->large_files_job));
  const auto after = timeutil::to_instant(std::chrono::system_clock::now());
  const auto files = jobs->large_files.get();
  ASSERT_EQ(files.size(), table.size());

  const std::map<std::string, std::string> dates = {
      {"y1601.iso", "1601-01-01"}, {"y1677.iso", "1677-09-01"}, {"y2262.iso", "2262-06-15"},
      {"y2300.iso", "2300-01-01"}, {"y9999.iso", "9999-06-01"},
  };
  for (const auto& f : files) {
    const auto it = std::find_if(table.begin(), table.end(), [&](const test::FarDate& d) { return d.name + ".iso" == f.name; });
    ASSERT_NE(it, table.end()) << f.name;
    if (auto d = dates.find(f.name); d != dates.end()) EXPECT_EQ(f.modified, d->second) << f.name;
    EXPECT_EQ(f.modified.size(), 10u) << f.name;
    if (it->when > before) {
      EXPECT_EQ(f.days_since_modified, 0u) << f.name;  // written in the future: not old
      continue;
    }
    // Whole days from the date to the scan's now, which lies between the two reads.
    const auto low = static_cast<std::uint64_t>(before.seconds - it->when.seconds - 1) / 86'400;
    const auto high = static_cast<std::uint64_t>(after.seconds - it->when.seconds) / 86'400;
    EXPECT_GE(f.days_since_modified, low) << f.name;
    EXPECT_LE(f.days_since_modified, high) << f.name;
  }
}

}  // namespace
}  // namespace zov::cleaner
