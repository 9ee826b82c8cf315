// Names that are not text: the lists show them with U+FFFD and hand out an
// exact form; a delete names exactly the file the user chose, a text that
// could name two files is refused, and the cached lists drop only what went.
// Linux: any byte but '/' and NUL may stand in a name.
#include <gtest/gtest.h>

#include <map>

#include "cleaner_mod/commands.hpp"
#include "cleaner_mod/deletes.hpp"
#include "cleaner_mod/engine_fixture.hpp"
#include "common/json_read.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;

TEST(ExactPathText, RoundTripsEveryNameAndLeavesTextAlone) {
  const struct {
    std::string native;
    std::string exact;
  } cases[] = {
      {"/t/report.iso", "/t/report.iso"},
      {"/t/사진 100%.bin", "/t/사진 100%.bin"},
      {"/t/report\xff.iso", "/t/report\xEF\xBF\xBD" "FF.iso"},
      {"/t/report\xEF\xBF\xBD.iso", "/t/report\xEF\xBF\xBD" "EF\xEF\xBF\xBD" "BF\xEF\xBF\xBD" "BD.iso"},
      {"/t/\xc3(\xed\xa0\x80", "/t/\xEF\xBF\xBD" "C3(\xEF\xBF\xBD" "ED\xEF\xBF\xBD" "A0\xEF\xBF\xBD" "80"},
  };
  for (const auto& c : cases) {
    const pfs::Path p(c.native);
    EXPECT_EQ(pfs::exact_path_text(p), c.exact) << c.native;
    auto back = pfs::path_from_exact_text(c.exact);
    ASSERT_TRUE(back.has_value()) << c.exact;
    EXPECT_EQ(back->native(), c.native);
  }
  // A display text is no exact form.
  EXPECT_FALSE(pfs::path_from_exact_text("/t/report\xEF\xBF\xBD.iso").has_value());
  EXPECT_FALSE(pfs::path_from_exact_text("/t/x\xEF\xBF\xBD" "F").has_value());
}

class NamesTree : public EngineTree {
 protected:
  void SetUp() override {
    trash_env_.emplace("XDG_DATA_HOME", pfs::path_text(trash_.path()));
    profile_.emplace("USERPROFILE", pfs::path_text(trash_.path() / "profile"));
    register_commands(reg_, jobs_);
  }
  Result<std::string> call(const std::string& name, const std::string& args) {
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed.ok()) << args;
    return reg_.find(name)->run_call(cmd::Call{}, &parsed.value());
  }
  std::vector<DirEntry> explore() {
    auto r = call("start_directory_scan", "{\"path\":" + rec::to_text(pfs::path_text(tmp_.path())) + ",\"limit\":100}");
    EXPECT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(wait_idle(jobs_->explore_job));
    return jobs_->dir_entries.get();
  }

  test::TempDir trash_;
  std::optional<test::ScopedEnv> trash_env_, profile_;
  std::shared_ptr<DiskJobs> jobs_ = std::make_shared<DiskJobs>();
  cmd::Registry reg_;
};

TEST_F(NamesTree, TwoNamesThatLookAlikeAreDeletedOneAtATime) {
  const sfs::path raw = tmp_.path() / sfs::path("report\xff.iso");
  const sfs::path literal = tmp_.path() / sfs::path("report\xEF\xBF\xBD.iso");
  make_file(raw, 1'000'000);
  make_file(literal, 1);
  const std::string shown = pfs::path_text(raw);
  ASSERT_EQ(shown, pfs::path_text(literal));

  auto entries = explore();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, shown);
  EXPECT_EQ(entries[1].path, shown);
  EXPECT_EQ(entries[0].size_bytes, 1'000'000u);
  EXPECT_EQ(entries[0].exact_path, pfs::exact_path_text(raw));
  EXPECT_EQ(entries[1].exact_path, pfs::exact_path_text(literal));

  // The text both are shown as names neither.
  for (const char* permanent : {"true", "false"}) {
    auto r = call("delete_single_path", "{\"path\":" + rec::to_text(shown) + ",\"permanent\":" + permanent + "}");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "이름이 같아 보이는 항목이 여러 개라 어느 것인지 알 수 없습니다: " + shown);
  }
  auto batch = call("trash_multiple_paths", "{\"paths\":[" + rec::to_text(shown) + "]}");
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(batch.value().substr(0, 6), "[0,0,[");
  EXPECT_EQ(sfs::file_size(raw), 1'000'000u);
  EXPECT_EQ(sfs::file_size(literal), 1u);
  EXPECT_EQ(jobs_->dir_entries.get().size(), 2u);

  // The exact form names the big one, and only it goes, from disk and list.
  auto r = call("delete_single_path", "{\"path\":" + rec::to_text(entries[0].exact_path) + ",\"permanent\":true}");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), "1000000");
  EXPECT_FALSE(sfs::exists(raw));
  EXPECT_EQ(sfs::file_size(literal), 1u);
  auto left = jobs_->dir_entries.get();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].exact_path, pfs::exact_path_text(literal));

  // With one left, its display text is no longer ambiguous.
  auto last = call("delete_single_path", "{\"path\":" + rec::to_text(shown) + ",\"permanent\":true}");
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_EQ(last.value(), "1");
  EXPECT_FALSE(sfs::exists(literal));
}

TEST_F(NamesTree, AFolderWhoseNameIsNotTextGoesToTheTrash) {
  const sfs::path folder = tmp_.path() / sfs::path("album\xfe");
  make_file(folder / "a.jpg", 700);
  make_file(tmp_.path() / "album\xEF\xBF\xBD" / "keep.jpg", 5);
  const auto entries = explore();
  ASSERT_EQ(entries.size(), 2u);
  const auto it = std::find_if(entries.begin(), entries.end(), [](const DirEntry& e) { return e.size_bytes == 700; });
  ASSERT_NE(it, entries.end());
  auto r = call("trash_multiple_paths", "{\"paths\":[" + rec::to_text(it->exact_path) + "]}");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), "[1,700,[]]");
  EXPECT_FALSE(sfs::exists(folder));
  EXPECT_TRUE(sfs::exists(trash_.path() / "Trash" / "files" / sfs::path("album\xfe") / "a.jpg"));
  EXPECT_TRUE(sfs::exists(tmp_.path() / "album\xEF\xBF\xBD" / "keep.jpg"));
  ASSERT_EQ(jobs_->dir_entries.get().size(), 1u);
  EXPECT_EQ(jobs_->dir_entries.get()[0].size_bytes, 5u);
}

}  // namespace
}  // namespace zov::cleaner
