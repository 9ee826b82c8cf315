// A rule folder that leads through a link to a root, to a protected folder
// or to a folder holding one does not exist: no targets, nothing deleted.
// A link to an ordinary folder (a Temp folder moved elsewhere) still works.
// Linux: links stand where Windows has junctions.
#include <gtest/gtest.h>

#include "cleaner_mod/engine_fixture.hpp"
#include "support/faulty_fs.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;

class RuleFolderLinks : public EngineTree {
 protected:
  void SetUp() override {
    file("home/victim/doc.txt", 9);
    file("real/old.tmp", 50);
    profile_.emplace("USERPROFILE", pfs::path_text(at("home/victim")));
    home_.emplace("HOME", pfs::path_text(at("home/victim")));
  }
  std::optional<test::ScopedEnv> profile_, home_;
};

TEST_F(RuleFolderLinks, ALinkToARootOrAProtectedFolderIsNoRuleFolder) {
  // Should the code be wrong, the seam still refuses any change outside the
  // test's folder.
  test::FaultyFs seam;
  seam.confine_changes_to(tmp_.path());
  const struct {
    const char* link;
    std::string target;
  } cases[] = {
      {"to_root", "/"},
      {"to_profile", pfs::path_text(at("home/victim"))},
      {"to_profile_parent", pfs::path_text(at("home"))},
      {"to_usr", "/usr"},
  };
  for (const auto& c : cases) {
    sfs::create_directory_symlink(c.target, at(c.link));
    for (const char* action : {"clear_dir", "remove_dir", "prune_older_than"}) {
      SCOPED_TRACE(std::string(c.link) + " " + action);
      RuleDef rule = rule_on(at(c.link), action);
      rule.days = 0;
      Job run;
      const CleanRule r = run.evaluate(rule);
      EXPECT_FALSE(r.exists);
      EXPECT_EQ(r.target_item_count, 0u);
      EXPECT_EQ(r.reclaimable_bytes, 0u);
      const CleanOutcome o = run.execute(rule);
      EXPECT_EQ(o.deleted_items + o.freed_bytes + o.skipped_locked, 0u);
    }
  }
  EXPECT_EQ(sfs::file_size(at("home/victim/doc.txt")), 9u);
  EXPECT_EQ(seam.violations(), 0);
}

TEST_F(RuleFolderLinks, ALinkToAnOrdinaryFolderIsCleaned) {
  sfs::create_directory_symlink(at("real"), at("temp"));
  Job run;
  const RuleDef rule = rule_on(at("temp"), "clear_dir");
  EXPECT_EQ(run.evaluate(rule).reclaimable_bytes, 50u);
  EXPECT_EQ(run.execute(rule).freed_bytes, 50u);
  EXPECT_FALSE(exists("real/old.tmp"));
}

}  // namespace
}  // namespace zov::cleaner
