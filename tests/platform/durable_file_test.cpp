/*
 * Checks that files are replaced through a temporary neighbour which is gone afterwards, and that
 * temporaries left by ended processes can be recognised and removed. The temporary's name carries
 * the target name, the process id and a counter; the clean-up relies on reading these back.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/durable_file.hpp"
#include "platform/sysinfo.hpp"
#include "support/scratch.hpp"

namespace zov::platform {
namespace {

TEST(DurableFile, ReplacesTheContentAndLeavesNoTemporary) {
  test::TempDir dir;
  const auto target = dir / "settings.json";
  ASSERT_TRUE(write_file_durably(target, "old"));
  ASSERT_TRUE(write_file_durably(target, "new content"));
  EXPECT_EQ(test::read_text(target), "new content");
  // Counts everything in the folder, so a leftover temporary of any name would be noticed.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(DurableFile, AMissingFolderFailsAndNamesTheStep) {
  test::TempDir dir;
  auto st = write_file_durably(dir / "no/such/x", "x");
  ASSERT_FALSE(st);
  // Error 2 is "no such file or directory": the parent folder is not created on the way.
  EXPECT_NE(st.error().find("os error 2"), std::string::npos) << st.error();
}

TEST(DurableFile, TemporaryNamesReadBack) {
  EXPECT_EQ(durable_temporary_name("settings.json", 42, 7), ".settings.json.tmp-42-7");
  const struct {
    std::string name;
    std::optional<std::string> target;
    std::uint32_t pid;
  } cases[] = {
      {".settings.json.tmp-42-7", "settings.json", 42},
      {".ZOV_AVODUZ.desktop.tmp-1-0", "ZOV_AVODUZ.desktop", 1},
      {".a.tmp-b.tmp-3-4", "a.tmp-b", 3},
      {"settings.json.tmp-42-7", std::nullopt, 0},    // not hidden: not one of ours
      {".settings.json.tmp-42", std::nullopt, 0},     // no counter
      {".settings.json.tmp-x-1", std::nullopt, 0},
      {".settings.json.tmp-42-1x", std::nullopt, 0},
      {".tmp-1-1", std::nullopt, 0},                  // no target name
      {".s.tmp-99999999999-1", std::nullopt, 0},      // beyond a pid
  };
  for (const auto& c : cases) {
    // The last ".tmp-" is the separator, so ".a.tmp-b.tmp-3-4" yields the target a.tmp-b and pid
    // 3. Both numbers must be digits only, and the pid must fit 32 bits.
    auto parsed = parse_durable_temporary_name(c.name);
    ASSERT_EQ(parsed.has_value(), c.target.has_value()) << c.name;
    if (!parsed) continue;
    EXPECT_EQ(parsed->target_name, *c.target) << c.name;
    EXPECT_EQ(parsed->pid, c.pid) << c.name;
  }
}

TEST(DurableFile, StaleTemporariesOfEndedWritersAreRemoved) {
  test::TempDir dir;
  constexpr std::uint32_t kEnded = 2147483646;  // no process has this id
  const std::string own = durable_temporary_name("settings.json", current_pid(), 1);
  const std::string stale = durable_temporary_name("settings.json", kEnded, 0);
  const std::string other = durable_temporary_name("notes.json", kEnded, 0);
  for (const auto& n : {own, stale, other, std::string("settings.json")}) test::write_text(dir / n, "x");
  // Only one of the four goes: our own process is still running, the notes file is turned down by
  // the predicate, and settings.json is not a temporary.
  EXPECT_EQ(remove_stale_temporaries(dir.path(), [](std::string_view t) { return t == "settings.json"; }), 1u);
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // Directory order is unspecified, so both lists are sorted before the comparison.
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {own, other, "settings.json"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  // A folder that does not exist counts as nothing to remove, not as an error.
  EXPECT_EQ(remove_stale_temporaries(dir / "missing", [](std::string_view) { return true; }), 0u);
}

}  // namespace
}  // namespace zov::platform
