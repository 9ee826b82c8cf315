// Linux fixtures for the rules places: a linked rules.toml, and one that
// another user could have written.
#include <gtest/gtest.h>

#include <fstream>

#include "cleaner_mod/rules.hpp"
#include "support/scratch.hpp"

namespace zov::cleaner {
namespace {

namespace sfs = std::filesystem;

// A complete rule whose id is none of the built-in ones, so a load that read it can be told from
// one that fell back to the fifteen.
constexpr const char* kDoc =
    "[[rules]]\nid = \"mine\"\nname = \"n\"\ncategory = \"c\"\npath = \"/x\"\naction = \"clear_dir\"\n"
    "safety = \"safe\"\ndescription = \"d\"\n";

class ScopedCwd {
 public:
  explicit ScopedCwd(const sfs::path& dir) : old_(sfs::current_path()) { sfs::current_path(dir); }
  ~ScopedCwd() { sfs::current_path(old_); }

 private:
  sfs::path old_;
};

TEST(RulesPlaces, ALinkToAValidFileIsUsed) {
  test::TempDir tmp;
  sfs::create_directories(tmp / "cwd");
  // The temporary stream is destroyed at the semicolon, which flushes and closes the file before
  // anything loads it.
  std::ofstream(tmp / "real.toml") << kDoc;
  sfs::create_symlink(tmp / "real.toml", tmp / "cwd/rules.toml");
  // Declared after `tmp`, so it is destroyed first and the old working folder is back before the
  // scratch folder's destructor runs.
  ScopedCwd in(tmp / "cwd");
  const auto rules = load_rules();
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].id, "mine");
}

TEST(RulesPlaces, AFileOthersMayWriteIsPassedOver) {
  test::TempDir tmp;
  sfs::create_directories(tmp / "cwd");
  std::ofstream(tmp / "cwd/rules.toml") << kDoc;
  ScopedCwd in(tmp / "cwd");
  ASSERT_EQ(load_rules().size(), 1u);
  sfs::permissions(tmp / "cwd/rules.toml", sfs::perms::others_write, sfs::perm_options::add);
  EXPECT_EQ(load_rules().size(), 15u);
  // The first bit is cleared before the group bit is set, so the last expectation rests on group
  // write alone.
  sfs::permissions(tmp / "cwd/rules.toml", sfs::perms::others_write, sfs::perm_options::remove);
  sfs::permissions(tmp / "cwd/rules.toml", sfs::perms::group_write, sfs::perm_options::add);
  EXPECT_EQ(load_rules().size(), 15u);
}

}  // namespace
}  // namespace zov::cleaner
