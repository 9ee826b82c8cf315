/*
 * Tests the scans behind the disk tools: the folder explorer, the large file finder and the
 * duplicate finder, along with the helpers they rest on. A scan is started on the shared DiskJobs,
 * runs as a job, and publishes a list that is read once wait_idle has returned; the job's snapshot
 * supplies title and counters. Helper tests check categories, ages, the top-k selection and the
 * partial and full hashes without a job. The duplicate tests build files that drop out at
 * different stages, so a change in one stage shows up in the groups or in the order of reads.
 */
#include "cleaner_mod/disk_tools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "cleaner_mod/engine_fixture.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;

// A file of `size` bytes that takes no room: one byte written at the end.
void sparse(const sfs::path& p, std::uint64_t size, char last = 'x') {
  // A bare file name has no parent, and create_directories must not be asked for an empty path.
  if (p.has_parent_path()) sfs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  // Needs a size of at least 1, since size - 1 is unsigned. Seeking to the last byte and writing
  // it gives the file its full length.
  out.seekp(static_cast<std::streamoff>(size - 1));
  out.put(last);
}

// The lookup is case-sensitive: "EXE" falls into the general label, so callers pass the extension
// as file_extension returns it, in lower case and without a dot.
TEST(LargeFileCategory, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"iso", "ISO/디스크 이미지"}, {"vhdx", "ISO/디스크 이미지"}, {"exe", "설치 파일"}, {"msix", "설치 파일"},
      {"7z", "대용량 압축"}, {"tgz", "대용량 압축"}, {"gz", "대용량 압축"}, {"wmv", "영상 파일"},
      {"mkv", "영상 파일"}, {"ova", "가상머신 이미지"}, {"dmg", "가상머신 이미지"}, {"", "대용량 파일"},
      {"EXE", "대용량 파일"}, {"txt", "대용량 파일"}};
  for (auto [ext, label] : cases) EXPECT_EQ(large_file_category(ext), label) << ext;
}

// A dot at the start of a name begins no extension, so ".bashrc" has none, and of several
// extensions only the last one counts.
TEST(FileExtension, LowerCasedLastExtension) {
  EXPECT_EQ(file_extension("Setup.EXE"), "exe");
  EXPECT_EQ(file_extension("backup.tar.gz"), "gz");
  EXPECT_EQ(file_extension("README"), "");
  EXPECT_EQ(file_extension(".bashrc"), "");
  EXPECT_EQ(file_extension(pfs::path_from_text("영상.MP4")), "mp4");
}

// Ages are rounded down to whole days, 36 hours being 1, and an instant in the future counts as 0
// instead of wrapping. The largest distance, INT64_MAX - INT64_MIN, is 2^64 - 1: it fits an
// unsigned 64-bit number but overflows a signed one.
TEST(DaysSince, WholeDaysAndFuture) {
  const timeutil::Instant now{1'700'000'000, 500};
  auto at = [&](std::int64_t delta, std::int32_t nanos = 500) { return timeutil::Instant{now.seconds + delta, nanos}; };
  EXPECT_EQ(days_since(at(10), now), 0u);
  EXPECT_EQ(days_since(at(-36 * 3600), now), 1u);
  EXPECT_EQ(days_since(at(-86'399), now), 0u);
  EXPECT_EQ(days_since(at(-86'400), now), 1u);
  EXPECT_EQ(days_since(at(-86'400, 501), now), 0u);  // a nanosecond short of a day
  EXPECT_EQ(days_since(now, now), 0u);
  // The ends of the range neither wrap nor overflow.
  EXPECT_EQ(days_since({INT64_MIN, 0}, {INT64_MAX, 0}), UINT64_MAX / 86'400);
  EXPECT_EQ(days_since({INT64_MAX, 0}, now), 0u);
}

// The reference is a full stable sort cut to k, compared after each add and not just at the end,
// so a wrong intermediate state is caught as well.
TEST(StableTopK, EqualsStableSortAndCut) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (std::size_t k : {1u, 3u, 40u}) {
    std::vector<std::pair<int, int>> all;  // (size, arrival)
    auto key = [](const std::pair<int, int>& p) { return static_cast<std::uint64_t>(p.first); };
    StableTopK<std::pair<int, int>, decltype(key)> top(k, key);
    for (int i = 0; i < 500; ++i) {
      // With only 20 sizes for 500 items ties are frequent, and the arrival number makes a swapped
      // tie visible.
      all.emplace_back(static_cast<int>(rng() % 20), i);
      top.add(all.back());
      auto sorted = all;
      std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first > b.first; });
      sorted.resize(std::min(sorted.size(), k));
      ASSERT_EQ(top.items(), sorted) << "k " << k << " after " << i;
    }
  }
}

// Gives each test its own jobs and folder. The jobs are held by a shared_ptr because the start
// functions take them that way. A test waits for the job to be idle before it reads the results or
// changes the files.
class DiskToolJobs : public ::testing::Test {
 protected:
  std::shared_ptr<DiskJobs> jobs_ = std::make_shared<DiskJobs>();
  test::TempDir dir_;
};

TEST_F(DiskToolJobs, ExplorerSortsByTreeSizeAndKeepsListingOrderForTies) {
  make_file(dir_ / "f3", 3);
  make_file(dir_ / "f5", 5);
  make_file(dir_ / "A" / "x", 60);
  make_file(dir_ / "A" / "y" / "z", 40);
  make_file(dir_ / "B" / "w", 100);
  ASSERT_TRUE(start_directory_scan(jobs_, pfs::path_text(dir_.path()), 10).ok());
  ASSERT_TRUE(wait_idle(jobs_->explore_job));
  const auto entries = jobs_->dir_entries.get();
  ASSERT_EQ(entries.size(), 4u);
  // A and B tie at 100 bytes: they keep the order the system listed them in.
  std::vector<std::string> listed;
  // The iteration order of a folder is unspecified, so the expected order of the tie is taken from
  // the system instead of being written down.
  for (const auto& e : sfs::directory_iterator(dir_.path()))
    if (e.path().filename() == "A" || e.path().filename() == "B") listed.push_back(e.path().filename().string());
  EXPECT_EQ(entries[0].name, listed[0]);
  EXPECT_EQ(entries[1].name, listed[1]);
  EXPECT_EQ(entries[0].size_bytes, 100u);
  EXPECT_TRUE(entries[0].is_dir);
  EXPECT_EQ(entries[2].name, "f5");
  EXPECT_EQ(entries[3].name, "f3");
  EXPECT_EQ(entries[3].path, pfs::path_text(dir_ / "f3"));
  const auto p = jobs_->explore_job.snapshot();
  // completed and total count the four direct entries, files_processed the five files in the whole
  // tree, and the bytes are 3 + 5 + 60 + 40 + 100 = 208.
  EXPECT_EQ(p.completed, 4u);
  EXPECT_EQ(p.total, 4u);
  EXPECT_EQ(p.files_processed, 5u);
  EXPECT_EQ(p.bytes_processed, 208u);
  EXPECT_EQ(p.title, "폴더 탐색: " + pfs::path_text(dir_.path()));
  EXPECT_EQ(jobs_->explore_path.get(), pfs::path_text(dir_.path()));
}

TEST_F(DiskToolJobs, ExplorerLimits) {
  for (int i = 0; i < 150; ++i) make_file(dir_ / ("f" + std::to_string(i)), static_cast<std::size_t>(i));
  // The limit is held between 1 and 100: 0 shows one entry, 500 shows a hundred, and 7 is taken as
  // it is.
  const std::pair<std::uint64_t, std::size_t> cases[] = {{0, 1}, {500, 100}, {7, 7}};
  for (auto [limit, shown] : cases) {
    ASSERT_TRUE(start_directory_scan(jobs_, pfs::path_text(dir_.path()), limit).ok());
    ASSERT_TRUE(wait_idle(jobs_->explore_job));
    const auto entries = jobs_->dir_entries.get();
    ASSERT_EQ(entries.size(), shown) << limit;
    EXPECT_EQ(entries[0].name, "f149");
    // The limit cuts the published list only; all 150 entries are still measured, or the largest
    // could be missed.
    EXPECT_EQ(jobs_->explore_job.snapshot().completed, 150u);
  }
}

TEST_F(DiskToolJobs, ExplorerAndDuplicatesRefuseFilesAndMissingFolders) {
  make_file(dir_ / "file", 1);
  for (const auto& p : {pfs::path_text(dir_ / "file"), pfs::path_text(dir_ / "missing")}) {
    auto r = start_directory_scan(jobs_, p, 10);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "폴더를 찾을 수 없습니다: " + p);
    auto d = start_duplicate_scan(jobs_, p, 0);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error(), "폴더를 찾을 수 없습니다: " + p);
  }
  // No job was started by the refused calls, so the counter still has its initial value.
  EXPECT_EQ(jobs_->explore_job.generation(), 0u);
  test::ScopedEnv env("USERPROFILE", pfs::path_text(dir_.path()));
  const std::string expanded = pfs::path_text(dir_.path() / "missing");
  // Variables are expanded before the folder is looked up, and the message names the expanded
  // path. The %NAME% form is expected to work on both hosts.
  auto r = start_directory_scan(jobs_, "%USERPROFILE%" + std::string(pfs::host_path_semantics() == pfs::PathSemantics::Windows ? "\\" : "/") + "missing", 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "폴더를 찾을 수 없습니다: " + expanded);
}

// The folder boxes of the explorer and the duplicate finder reach the same
// folder for the same text: white space around a path is dropped, and an
// empty box is named as such, not as a missing folder with no name.
TEST_F(DiskToolJobs, ExplorerAndDuplicatesTrimTheTypedFolderAlike) {
  const std::string folder = pfs::path_text(dir_.path());
  // The ideographic space and the no-break space are in the list because trimming has to know
  // Unicode white space, not just the ASCII kind.
  const std::string padded[] = {"  " + folder, folder + " \t", "\n" + folder + "\r\n", "\u3000" + folder + "\u00a0"};
  for (const auto& typed : padded) {
    auto r = start_directory_scan(jobs_, typed, 10);
    ASSERT_TRUE(r.ok()) << typed << ": " << r.error();
    ASSERT_TRUE(wait_idle(jobs_->explore_job));
    EXPECT_EQ(jobs_->explore_path.get(), folder);
    EXPECT_EQ(jobs_->explore_job.snapshot().title, "폴더 탐색: " + folder);
    auto d = start_duplicate_scan(jobs_, typed, 0);
    ASSERT_TRUE(d.ok()) << typed << ": " << d.error();
    ASSERT_TRUE(wait_idle(jobs_->duplicates_job));
    EXPECT_EQ(jobs_->duplicates_job.snapshot().title, "중복 파일 정밀 검사: " + folder);
  }
  // Taken after the successful runs, as the counters are no longer 0; the refused calls below must
  // leave them as they are.
  const std::uint64_t explores = jobs_->explore_job.generation();
  const std::uint64_t duplicates = jobs_->duplicates_job.generation();
  for (const char* empty : {"", "   ", " \t\r\n", "\u3000"}) {
    auto r = start_directory_scan(jobs_, empty, 10);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "폴더 경로가 비어 있습니다. 검색할 폴더를 입력하세요.");
    auto d = start_duplicate_scan(jobs_, empty, 0);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error(), "폴더 경로가 비어 있습니다. 검색할 폴더를 입력하세요.");
  }
  // A refused box starts nothing.
  EXPECT_EQ(jobs_->explore_job.generation(), explores);
  EXPECT_EQ(jobs_->duplicates_job.generation(), duplicates);
  // A padded name of a missing folder is named without its padding.
  auto m = start_duplicate_scan(jobs_, " " + pfs::path_text(dir_ / "missing") + " ", 0);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "폴더를 찾을 수 없습니다: " + pfs::path_text(dir_ / "missing"));
}

TEST_F(DiskToolJobs, LargeFilesRootsTitleAndTop40) {
  constexpr std::uint64_t MiB = 1'048'576;
  test::ScopedEnv env("USERPROFILE", pfs::path_text(dir_.path()));
  // The finder looks in Desktop, Downloads and Documents below the profile; the files below create
  // the other two, which makes the three roots counted later.
  sfs::create_directories(dir_ / "Desktop");
  sparse(dir_ / "Downloads" / "Setup.EXE", 200 * MiB);
  sparse(dir_ / "Documents" / "backup.tar.gz", 10 * MiB);
  // One byte short of the minimum: it is counted as processed but not listed, whereas
  // backup.tar.gz with exactly 10 MiB qualifies.
  sparse(dir_ / "Documents" / "just_under", 10 * MiB - 1);
  sparse(dir_ / "Documents" / "noext", 11 * MiB);
  for (int i = 0; i < 45; ++i) sparse(dir_ / "Desktop" / "many" / ("v" + std::to_string(i) + ".mkv"), (20 + i) * MiB);
  age(dir_ / "Documents" / "noext", 1.5);
  age(dir_ / "Documents" / "backup.tar.gz", -3);

  EXPECT_EQ(collect_large_file_roots(dir_.path()).size(), 3u);
  // A minimum of 0 is raised to 10, as the title shows.
  ASSERT_TRUE(start_large_files_scan(jobs_, 0).ok());
  ASSERT_TRUE(wait_idle(jobs_->large_files_job));
  auto p = jobs_->large_files_job.snapshot();
  EXPECT_EQ(p.title, "대용량 설치·방치 파일 찾기 (10MB+)");
  EXPECT_EQ(p.total, 3u);
  EXPECT_EQ(p.completed, 3u);
  // One file in Downloads, three in Documents and 45 videos are walked. 48 of them are large
  // enough, and the list keeps the 40 largest.
  EXPECT_EQ(p.files_processed, 49u);
  auto files = jobs_->large_files.get();
  ASSERT_EQ(files.size(), 40u);
  EXPECT_EQ(files[0].name, "Setup.EXE");
  EXPECT_EQ(files[0].ext, "exe");
  EXPECT_EQ(files[0].category_label, "설치 파일");
  // The videos run from 20 to 64 MiB, so the largest follows directly after the 200 MiB installer.
  EXPECT_EQ(files[1].size_bytes, 64 * MiB);
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_GE(files[i - 1].size_bytes, files[i].size_bytes);

  // With a higher threshold the small ones show, with their ages.
  sfs::remove_all(dir_ / "Desktop" / "many");
  ASSERT_TRUE(start_large_files_scan(jobs_, 10).ok());
  ASSERT_TRUE(wait_idle(jobs_->large_files_job));
  files = jobs_->large_files.get();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[1].name, "noext");
  EXPECT_EQ(files[1].ext, "");
  EXPECT_EQ(files[1].category_label, "대용량 파일");
  // An age of 1.5 days gives 1; the archive dated three days ahead gives 0 below.
  EXPECT_EQ(files[1].days_since_modified, 1u);
  EXPECT_EQ(files[2].name, "backup.tar.gz");
  EXPECT_EQ(files[2].category_label, "대용량 압축");
  EXPECT_EQ(files[2].days_since_modified, 0u);
  EXPECT_EQ(files[2].modified.size(), 10u);

  // Values above 5000 are lowered to it. No file is that large, and the empty result replaces the
  // list published before.
  ASSERT_TRUE(start_large_files_scan(jobs_, 9999).ok());
  ASSERT_TRUE(wait_idle(jobs_->large_files_job));
  EXPECT_EQ(jobs_->large_files_job.snapshot().title, "대용량 설치·방치 파일 찾기 (5000MB+)");
  EXPECT_TRUE(jobs_->large_files.get().empty());
}

TEST_F(DiskToolJobs, PartialHashCoversHeadAndTailOnly) {
  std::string a(20000, 'a');
  std::string b = a;
  // The head ends at 8192 and the tail starts at 20,000 - 8192 = 11,808, so the change fills
  // exactly the gap that neither part covers.
  for (std::size_t i = 8192; i < 11808; ++i) b[i] = 'b';
  std::ofstream(dir_ / "a", std::ios::binary) << a;
  std::ofstream(dir_ / "b", std::ios::binary) << b;
  EXPECT_EQ(partial_file_hash(dir_ / "a", a.size()), partial_file_hash(dir_ / "b", b.size()));
  Cancel no{false};
  EXPECT_NE(full_file_hash(dir_ / "a", no), full_file_hash(dir_ / "b", no));
  // 16 KiB or less: the first 8 KiB only.
  std::string c(16384, 'c'), d = c;
  // Offset 9000 lies behind the first 8 KiB. At 16,384 bytes a tail would begin at 8192 and notice
  // the change, so equal hashes show that no tail is read.
  d[9000] = 'd';
  std::ofstream(dir_ / "c", std::ios::binary) << c;
  std::ofstream(dir_ / "d", std::ios::binary) << d;
  EXPECT_EQ(partial_file_hash(dir_ / "c", 16384), partial_file_hash(dir_ / "d", 16384));
  EXPECT_FALSE(partial_file_hash(dir_ / "missing", 1).has_value());
  // A cancel that is set already yields no hash at all, not the hash of a part.
  Cancel yes{true};
  EXPECT_FALSE(full_file_hash(dir_ / "a", yes).has_value());
}

// Writes real content in 64 KiB blocks, the last one shorter if needed, so files with equal size
// and fill are equal byte for byte. A size of 0 leaves an empty file.
void write_copy(const sfs::path& p, std::uint64_t size, char fill) {
  if (p.has_parent_path()) sfs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  std::string block(65536, fill);
  for (std::uint64_t left = size; left > 0;) {
    const auto n = std::min<std::uint64_t>(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

TEST_F(DiskToolJobs, DuplicateStagesSkippedNamesAndHardLinks) {
  constexpr std::uint64_t MiB = 1'048'576;
  for (const char* n : {"one", "sub/two", "sub/deep/three"}) write_copy(dir_ / n, 10 * MiB, 'q');
  write_copy(dir_ / "min1", MiB, 'm');
  write_copy(dir_ / "min2", MiB, 'm');
  // The minimum passed below is 0 but counts as 1 MiB: the min pair is just large enough, and this
  // pair is one byte too small.
  write_copy(dir_ / "under1", MiB - 1, 'u');
  write_copy(dir_ / "under2", MiB - 1, 'u');
  // Same head and tail, different middle.
  write_copy(dir_ / "mid1", 2 * MiB, 'h');
  {
    std::string m(2 * MiB, 'h');
    // Far from both 8 KiB ends of a 2 MiB file, so the partial hashes agree and only the full hash
    // separates the two.
    m[MiB] = 'X';
    std::ofstream(dir_ / "mid2", std::ios::binary) << m;
  }
  // Skipped names match in any case, and they apply to files as well as folders: TARGET is a file
  // here. If one of these copies were taken in, the 10 MiB group would have more than three files.
  write_copy(dir_ / "Node_Modules" / "copy", 10 * MiB, 'q');
  write_copy(dir_ / "TARGET", 10 * MiB, 'q');
  write_copy(dir_ / "x" / ".git" / "copy", 10 * MiB, 'q');
  // Two names of one file are not a duplicate.
  write_copy(dir_ / "linked", 3 * MiB, 'l');
  sfs::create_hard_link(dir_ / "linked", dir_ / "linked2");

  ASSERT_TRUE(start_duplicate_scan(jobs_, pfs::path_text(dir_.path()), 0).ok());
  ASSERT_TRUE(wait_idle(jobs_->duplicates_job));
  const auto p = jobs_->duplicates_job.snapshot();
  // Counts the three stages of the scan, not files or groups.
  EXPECT_EQ(p.completed, 3u);
  EXPECT_EQ(p.total, 3u);
  EXPECT_FALSE(p.cancelled);
  EXPECT_EQ(p.title, "중복 파일 정밀 검사: " + pfs::path_text(dir_.path()));
  // One, two, three, and the four pairs min, under, mid and linked: 3 + 8 = 11. The copies with
  // skipped names are not counted.
  EXPECT_EQ(p.files_processed, 11u);
  const auto groups = jobs_->duplicate_groups.get();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].size_bytes, 10 * MiB);
  EXPECT_EQ(groups[0].wasted_bytes, 20 * MiB);
  ASSERT_EQ(groups[0].files.size(), 3u);
  EXPECT_EQ(groups[0].hash_short.size(), 12u);
  Cancel no{false};
  EXPECT_EQ(groups[0].hash_short, full_file_hash(dir_ / "one", no)->substr(0, 12));
  EXPECT_EQ(groups[1].size_bytes, MiB);
  EXPECT_EQ(groups[1].wasted_bytes, MiB);

  // minMb above 2000 is 2000 MiB: nothing qualifies.
  ASSERT_TRUE(start_duplicate_scan(jobs_, pfs::path_text(dir_.path()), 5000).ok());
  ASSERT_TRUE(wait_idle(jobs_->duplicates_job));
  EXPECT_TRUE(jobs_->duplicate_groups.get().empty());
  EXPECT_EQ(jobs_->duplicates_job.snapshot().completed, 3u);
}

// The second stage alone: of seven same-size names only the two copies and
// the one that differs in its middle share head and tail (the last stage
// tells that one apart); a changed first or last byte, a second name of the
// first file and a file that is gone drop out, and so do groups left with one
// file. A stop before a group or a file reads nothing more.
TEST_F(DiskToolJobs, HeadAndTailSplitSameSizeFilesBeforeTheirContentIsRead) {
  const std::string base = [] {
    std::string s(40'000, '\0');
    // The pattern uses the letters a to w, so the '#' put in by `with` is sure to change the byte
    // it replaces.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
  }();
  auto with = [&](std::size_t at, char c) {
    std::string s = base;
    s[at] = c;
    return s;
  };
  const std::pair<const char*, std::string> files[] = {
      {"a", base}, {"b", base}, {"head", with(0, '#')}, {"tail", with(base.size() - 1, '#')},
      {"middle", with(20'000, '#')}, {"x1", std::string(30'000, 'x')}, {"x2", std::string(29'999, 'x') + "y"},
      {"solo", "s"}};
  for (const auto& [name, content] : files) std::ofstream(dir_ / name, std::ios::binary) << content;
  // Linked after "a" is written, as a hard link needs an existing file.
  sfs::create_hard_link(dir_ / "a", dir_ / "a-link");
  // The size is given by hand because the stage takes it from the candidate; this is how "gone"
  // can appear in the input without ever being created.
  auto cand = [&](const char* name, std::uint64_t size) { return DuplicateCandidate{size, dir_ / name, {}}; };
  const CandidateGroups input = {
      {cand("a", 40'000), cand("b", 40'000), cand("head", 40'000), cand("tail", 40'000), cand("middle", 40'000),
       cand("a-link", 40'000), cand("gone", 40'000)},
      {cand("x1", 30'000), cand("x2", 30'000)},
      {cand("solo", 1)},
  };
  auto names = [](const CandidateGroups& groups) {
    std::vector<std::vector<std::string>> out;
    for (const auto& g : groups) {
      out.emplace_back();
      for (const auto& c : g) out.back().push_back(pfs::path_text(c.path.filename()));
    }
    return out;
  };

  Cancel no{false};
  std::vector<std::string> read;
  // The pace has two ways to stop, next_group before a group and cancel before a file, and
  // `reading` reports each file about to be read. Here neither stops anything.
  const StagePace pace{.next_group = [] { return true; },
                       .cancel = no,
                       .reading = [&](const pfs::Path& p) { read.push_back(pfs::path_text(p.filename())); }};
  EXPECT_EQ(names(split_by_head_and_tail(input, pace)),
            (std::vector<std::vector<std::string>>{{"a", "b", "middle"}}));
  // "gone" is in the list, so a read is reported before it is known to succeed. "solo" is not: a
  // group of one has nothing to be compared with and is not read.
  EXPECT_EQ(read, (std::vector<std::string>{"a", "b", "head", "tail", "middle", "a-link", "gone", "x1", "x2"}));

  // Emptied once for both stopped runs, which record into the same vector through the copied
  // callback.
  read.clear();
  Cancel yes{true};
  const StagePace cancelled{.next_group = [] { return true; }, .cancel = yes, .reading = pace.reading};
  EXPECT_TRUE(split_by_head_and_tail(input, cancelled).empty());
  const StagePace superseded{.next_group = [] { return false; }, .cancel = no, .reading = pace.reading};
  EXPECT_TRUE(split_by_head_and_tail(input, superseded).empty());
  EXPECT_TRUE(read.empty());
}

TEST_F(DiskToolJobs, SixtyGroupsPublishTheFiftyMostWasteful) {
  for (int i = 0; i < 60; ++i) {
    // Sizes grow in steps of 4096, so each pair has a size of its own; the fill letters repeat
    // after 26 pairs but cannot merge two groups.
    const std::uint64_t size = 1'048'576 + static_cast<std::uint64_t>(i) * 4096;
    write_copy(dir_ / ("a" + std::to_string(i)), size, static_cast<char>('a' + i % 26));
    write_copy(dir_ / ("b" + std::to_string(i)), size, static_cast<char>('a' + i % 26));
  }
  ASSERT_TRUE(start_duplicate_scan(jobs_, pfs::path_text(dir_.path()), 1).ok());
  ASSERT_TRUE(wait_idle(jobs_->duplicates_job));
  const auto groups = jobs_->duplicate_groups.get();
  ASSERT_EQ(groups.size(), 50u);
  // A pair wastes the size of one copy. The fifty largest are i = 59 down to i = 10, which gives
  // the first and the last value expected here.
  EXPECT_EQ(groups[0].wasted_bytes, 1'048'576u + 59 * 4096);
  EXPECT_EQ(groups[49].wasted_bytes, 1'048'576u + 10 * 4096);
  for (std::size_t i = 1; i < groups.size(); ++i) EXPECT_GE(groups[i - 1].wasted_bytes, groups[i].wasted_bytes);
}

}  // namespace
}  // namespace zov::cleaner
