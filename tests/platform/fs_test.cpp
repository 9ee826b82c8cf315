/*
 * Runs file_system() and walk() against real files in a temporary folder. The FsTree fixture owns
 * that folder and at() gives paths inside it; make_file fills it, and walk_names boils a walk down
 * to relative names that can be compared. Results are gathered in sets or sorted before
 * comparison, so the tests do not depend on the order in which a walk yields entries. FaultyFs
 * supplies the failures that real files would not give reliably.
 */
#include "platform/fs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/walker.hpp"
#include "support/faulty_fs.hpp"
#include "support/scratch.hpp"

namespace zov::platform::fs {
namespace {

namespace sfs = std::filesystem;

// Makes missing parent folders first. The stream is a temporary, so the file is flushed and closed
// before the function returns and its size can be read at once.
void make_file(const sfs::path& p, std::size_t size) {
  sfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(size, 'q');
}

// GoogleTest builds a new fixture for each test, so no test sees another's files.
class FsTree : public ::testing::Test {
 protected:
  // make_preferred puts in the platform's own separator, so tests can write "/" everywhere.
  sfs::path at(const std::string& rel) const { return tmp_.path() / sfs::path(rel).make_preferred(); }
  test::TempDir tmp_;
};

TEST_F(FsTree, ListingCarriesEachEntrysMetadata) {
  make_file(at("d/a.txt"), 12);
  make_file(at("d/.hidden"), 3);
  sfs::create_directories(at("d/sub"));
  auto& fs = file_system();
  auto dir = fs.open_dir(at("d"));
  ASSERT_TRUE(dir) << dir.error().text;
  auto listing = fs.list(*dir.value());
  ASSERT_TRUE(listing) << listing.error().text;
  std::map<std::string, FileMeta> by_name;
  for (const auto& e : listing.value()) {
    // Metadata is optional per entry, so it is checked before it is dereferenced below.
    ASSERT_TRUE(e.meta) << path_text(e.name);
    by_name[path_text(e.name)] = *e.meta;
  }
  // Exactly three also proves that "." and ".." are left out of a listing.
  ASSERT_EQ(by_name.size(), 3u);
  EXPECT_EQ(by_name["a.txt"].size, 12u);
  EXPECT_FALSE(by_name["a.txt"].is_dir);
  EXPECT_EQ(by_name[".hidden"].size, 3u);
  EXPECT_TRUE(by_name["sub"].is_dir);
  EXPECT_FALSE(by_name["sub"].is_reparse);
  // Times agree with the standard library's reading, to the second.
  auto ft = sfs::last_write_time(at("d/a.txt"));
  // file_clock may count from another epoch than the system clock, so the time is converted before
  // its seconds are compared.
  const auto sys = std::chrono::file_clock::to_sys(ft);
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  EXPECT_NEAR(static_cast<double>(by_name["a.txt"].mtime.seconds), static_cast<double>(secs), 1.0);
}

TEST_F(FsTree, RemovesFilesAndEmptyFoldersAndReportsTheRest) {
  make_file(at("d/f"), 1);
  sfs::create_directories(at("d/e"));
  auto& fs = file_system();
  EXPECT_FALSE(fs.remove_dir(at("d")));  // not empty
  auto missing = fs.remove_file(at("d/none"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text.ends_with(")")) << missing.error().text;
  EXPECT_NE(missing.error().text.find("(os error "), std::string::npos);
  // Contents go before their folder, since remove_dir refuses a folder that is not empty.
  EXPECT_TRUE(fs.remove_file(at("d/f")));
  EXPECT_TRUE(fs.remove_dir(at("d/e")));
  EXPECT_TRUE(fs.remove_dir(at("d")));
  EXPECT_FALSE(sfs::exists(at("d")));
}

TEST_F(FsTree, ClearsTheReadOnlyMark) {
  make_file(at("ro"), 1);
  sfs::permissions(at("ro"), sfs::perms::owner_write | sfs::perms::group_write | sfs::perms::others_write,
                   sfs::perm_options::remove);
  auto& fs = file_system();
  // Without this check the test would pass even if the mark had never been set.
  ASSERT_TRUE(fs.stat(at("ro"), Follow::No)->readonly);
  EXPECT_TRUE(fs.clear_readonly(at("ro")));
  EXPECT_FALSE(fs.stat(at("ro"), Follow::No)->readonly);
}

TEST_F(FsTree, AFileTheUserJustMadeIsPrivateAndAMissingOneIsNot) {
  make_file(at("mine.toml"), 3);
  EXPECT_TRUE(is_private_file(at("mine.toml")));
  EXPECT_FALSE(is_private_file(at("missing.toml")));
}

TEST(FsText, OsErrorTextNamesTheCode) {
  const std::string t = os_error_text(2);
  EXPECT_TRUE(t.ends_with(" (os error 2)")) << t;
  // Longer than the suffix alone means that a message stands before the code.
  EXPECT_GT(t.size(), std::string(" (os error 2)").size());
}

TEST(FsText, PathFromTextKeepsUtf8) {
  const std::string name = "\xED\x95\x9C\xEA\xB8\x80 \xC3\xA9";
  EXPECT_EQ(path_text(path_from_text(name)), name);
}

// Folders end in "/", so a start that is a folder shows as "./" and one that is a file as ".".
// Errors never enter the result; they are counted only when the caller passes a counter. The
// multiset keeps duplicates, so an entry yielded twice is noticed.
std::multiset<std::string> walk_names(const sfs::path& root, const WalkOptions& opt, std::size_t* errors = nullptr) {
  std::multiset<std::string> out;
  walk(file_system(), root, opt, [&](const WalkEntry& e) {
    if (e.is_error()) {
      if (errors) ++*errors;
      return true;
    }
    out.insert(path_text(e.path().lexically_relative(root)) + (e.meta->is_dir ? "/" : ""));
    return true;
  });
  return out;
}

TEST_F(FsTree, WalkYieldsTheStartAndEveryEntryOnce) {
  // 5 and 3 share no factor, so 30 values of i reach all 15 d/s pairs, two files in each.
  for (int i = 0; i < 30; ++i) make_file(at("w/d" + std::to_string(i % 5) + "/s" + std::to_string(i % 3) + "/f" + std::to_string(i)), 1);
  make_file(at("w/.top"), 1);
  WalkOptions opt;
  const auto names = walk_names(at("w"), opt);
  // 1 start + 5 d + 15 s (each d has the s its files fall in) + 30 files + .top
  std::size_t dirs = 0, files = 0;
  for (const auto& n : names) (n.ends_with("/") ? dirs : files) += 1;
  EXPECT_EQ(files, 31u);
  EXPECT_EQ(names.count("./"), 1u);
  EXPECT_EQ(names.count(".top"), 1u);
  // A set drops repeats, so equal sizes mean that no name came twice.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  EXPECT_EQ(dirs, 1u + 5u + 15u);
}

TEST_F(FsTree, TheFilterRunsOnEachListingBeforeItsEntriesAreYieldedOrEntered) {
  make_file(at("w/keep/a"), 1);
  make_file(at("w/node_modules/b"), 1);
  make_file(at("w/keep/node_modules/c"), 1);
  // Atomic because a walk can use several threads and the filter may be called from them.
  std::atomic<int> listings{0};
  WalkOptions opt;
  opt.filter = [&](std::vector<DirEntry>& listing) {
    ++listings;
    std::erase_if(listing, [](const DirEntry& e) { return e.name == "node_modules"; });
  };
  const auto names = walk_names(at("w"), opt);
  EXPECT_EQ(names, (std::multiset<std::string>{"./", "keep/", path_text(sfs::path("keep/a").make_preferred())}));
  // One listing for w and one for w/keep. A higher count would mean that an erased node_modules
  // folder was entered anyway.
  EXPECT_EQ(listings.load(), 2);
}

TEST_F(FsTree, AStopEndsTheWalkEarlyAndItsThreadsWithIt) {
  for (int i = 0; i < 200; ++i) make_file(at("w/d" + std::to_string(i) + "/f"), 1);
  int seen = 0;
  // The tenth call returns false; any call after that would push seen past 10.
  walk(file_system(), at("w"), WalkOptions{}, [&](const WalkEntry&) { return ++seen < 10; });
  EXPECT_EQ(seen, 10);
}

TEST_F(FsTree, AFileStartIsYieldedAloneAndAMissingStartAsAnError) {
  make_file(at("f"), 4);
  const auto names = walk_names(at("f"), WalkOptions{});
  EXPECT_EQ(names, (std::multiset<std::string>{"."}));
  std::size_t errors = 0;
  EXPECT_TRUE(walk_names(at("none"), WalkOptions{}, &errors).empty());
  EXPECT_EQ(errors, 1u);
}

TEST_F(FsTree, FoldersThatCannotBeOpenedOrListedComeBackAsErrors) {
  make_file(at("w/a/f"), 1);
  make_file(at("w/b/g"), 1);
  make_file(at("w/c"), 1);
  test::FaultyFs faulty;
  // Three stages fail: a cannot be opened, b opens but cannot be listed, and c loses its metadata
  // inside the listing of w.
  faulty.fail(test::FsOp::OpenDir, at("w/a"), 13);
  faulty.fail(test::FsOp::List, at("w/b"), 5);
  faulty.fail(test::FsOp::ListEntry, at("w/c"), 13);
  std::vector<std::string> errors;
  std::set<std::string> names;
  walk(file_system(), at("w"), WalkOptions{}, [&](const WalkEntry& e) {
    const std::string rel = path_text(e.path().lexically_relative(at("w")));
    (e.is_error() ? errors.push_back(rel) : void(names.insert(rel)));
    return true;
  });
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{"a", "b", "c"}));
  // a and b are in both results, first as good entries of w and again as errors when they are
  // entered. c is only an error, and f and g are never reached.
  EXPECT_EQ(names, (std::set<std::string>{".", "a", "b"}));
}

TEST_F(FsTree, OneThreadOrManyWalkTheSameTree) {
  // 7 and 4 share no factor, so the 60 files spread over 28 folders, enough to share out among
  // threads.
  for (int i = 0; i < 60; ++i) make_file(at("w/" + std::to_string(i % 7) + "/" + std::to_string(i % 4) + "/f" + std::to_string(i)), 1);
  WalkOptions one;
  one.threads = 1;
  WalkOptions four;
  four.threads = 4;
  EXPECT_EQ(walk_names(at("w"), one), walk_names(at("w"), WalkOptions{}));
  EXPECT_EQ(walk_names(at("w"), four), walk_names(at("w"), WalkOptions{}));
}

}  // namespace
}  // namespace zov::platform::fs
