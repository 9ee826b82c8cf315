// Linux fixtures: symbolic links stand where Windows has junctions, and a
// file made immutable with chattr +i is one that really cannot be deleted
// (the tests run as root, where permissions deny nothing).
#include <gtest/gtest.h>

#include <cstdlib>

#include "cleaner_mod/engine_fixture.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;

class EngineLinks : public EngineTree {
 protected:
  void link(const std::string& target, const std::string& rel) { sfs::create_symlink(target, at(rel)); }
};

TEST_F(EngineLinks, LinksAreNeitherTargetsNorFollowedNorDeleted) {
  file("outside/big", 1000);
  file("d/a", 10);
  file("d/b", 20);
  file("d/sub/c", 5);
  link(at("outside").string(), "d/junction");
  link(at("outside/big").string(), "d/filelink");
  link("..", "d/sub/up");  // a folder that links to an ancestor
  const RuleDef rule = rule_on(at("d"), "clear_dir");
  Job run;
  const CleanRule r = run.evaluate(rule);
  EXPECT_EQ(r.target_item_count, 3u);
  EXPECT_EQ(r.reclaimable_bytes, 35u);
  const CleanOutcome o = run.execute(rule);
  EXPECT_EQ(o.deleted_items, 3u);
  EXPECT_EQ(o.freed_bytes, 35u);
  EXPECT_EQ(o.skipped_locked, 1u);  // sub keeps its link "up" and cannot be removed
  EXPECT_TRUE(exists("d/sub/up"));
  EXPECT_TRUE(exists("d/junction"));
  EXPECT_TRUE(exists("d/filelink"));
  EXPECT_TRUE(exists("outside/big"));
  EXPECT_EQ(sfs::file_size(at("outside/big")), 1000u);
}

TEST_F(EngineLinks, RemoveDirOnALinkedFolderMeasuresNothingAndDeletesNothing) {
  file("real/f", 50);
  link(at("real").string(), "cache");
  const RuleDef rule = rule_on(at("cache"), "remove_dir");
  Job run;
  const CleanRule r = run.evaluate(rule);
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.target_item_count, 1u);
  EXPECT_EQ(r.reclaimable_bytes, 0u);
  const CleanOutcome o = run.execute(rule);
  EXPECT_EQ(o.deleted_items + o.freed_bytes + o.skipped_locked, 0u);
  EXPECT_TRUE(exists("cache"));
  EXPECT_TRUE(exists("real/f"));
}

TEST_F(EngineLinks, ClearDirThroughALinkedRuleFolderEmptiesItsTarget) {
  // The rule's folder itself is read following links, as a relocated
  // Temp folder behind a junction is.
  file("real/f", 50);
  link(at("real").string(), "temp");
  Job run;
  const CleanOutcome o = run.execute(rule_on(at("temp"), "clear_dir"));
  EXPECT_EQ(o.freed_bytes, 50u);
  EXPECT_TRUE(exists("temp"));
  EXPECT_FALSE(exists("real/f"));
}

TEST_F(EngineLinks, LatestVersionIgnoresLinkedFolders) {
  for (const char* d : {"v/1.9", "v/1.10"}) dir(d);
  dir("elsewhere");
  link(at("elsewhere").string(), "v/3.0");
  EXPECT_EQ(latest_version_child(at("v")), "1.10");
}

TEST_F(EngineLinks, MeasuringAStartThatIsALinkCountsNothing) {
  file("real/f", 50);
  link(at("real").string(), "l");
  link(at("real/f").string(), "fl");
  Job run;
  EXPECT_EQ(measure_dir_size(at("l"), run.ctx), 0u);
  EXPECT_EQ(measure_dir_size(at("fl"), run.ctx), 0u);  // a file through a link: the link's own length
  EXPECT_EQ(run.files.load(), 1u);
}

// Folder times are set here only (Wine's C runtime cannot set them).
TEST_F(EngineLinks, PruneTakesAnOldFolderWholeWithItsFreshFiles) {
  file("p/olddir/today.txt", 11);
  age(at("p/olddir"), 40);
  file("p/new.txt", 3);
  Job run;
  const RuleDef rule = rule_on(at("p"), "prune_older_than");
  const CleanRule r = run.evaluate(rule);
  EXPECT_EQ(r.target_item_count, 1u);
  EXPECT_EQ(r.reclaimable_bytes, 11u);
  const CleanOutcome o = run.execute(rule);
  EXPECT_EQ(o.deleted_items, 2u);  // olddir/today.txt, olddir
  EXPECT_EQ(o.freed_bytes, 11u);
  EXPECT_FALSE(exists("p/olddir"));
  EXPECT_TRUE(exists("p/new.txt"));
}

class Immutable : public EngineTree {
 protected:
  bool chattr(const char* flag, const std::string& rel) {
    const std::string cmd = std::string("chattr ") + flag + " '" + at(rel).string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
  }
  void TearDown() override {
    for (const auto& p : locked_) chattr("-i", p);
  }
  bool lock(const std::string& rel) {
    if (!chattr("+i", rel)) return false;
    locked_.push_back(rel);
    return true;
  }
  std::vector<std::string> locked_;
};

TEST_F(Immutable, AnUndeletableFileCountsItselfAndItsFolder) {
  file("d/sub/locked", 5);
  file("d/sub/free", 3);
  if (!lock("d/sub/locked")) GTEST_SKIP() << "chattr is not available here";
  Job run;
  const CleanOutcome o = run.execute(rule_on(at("d"), "clear_dir"));
  EXPECT_EQ(o.skipped_locked, 2u);
  EXPECT_EQ(o.freed_bytes, 3u);
  ASSERT_EQ(o.errors.size(), 2u);
  EXPECT_EQ(o.errors[0], at("d/sub/locked").string() + ": Operation not permitted (os error 1)");
  EXPECT_EQ(o.errors[1], at("d/sub").string() + ": Directory not empty (os error 39)");
}

TEST_F(Immutable, TwelveLockedFilesGiveTenMessages) {
  for (int i = 0; i < 12; ++i) {
    file("d/f" + std::to_string(i), 1);
    if (!lock("d/f" + std::to_string(i))) GTEST_SKIP() << "chattr is not available here";
  }
  Job run;
  const CleanOutcome o = run.execute(rule_on(at("d"), "clear_dir"));
  EXPECT_EQ(o.skipped_locked, 12u);
  EXPECT_EQ(o.errors.size(), 10u);
}

}  // namespace
}  // namespace zov::cleaner
