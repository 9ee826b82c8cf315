/*
 * Exercises the rule engine, from its path helpers up to whole rules run on real temporary trees.
 * Most tree tests evaluate a rule first, which measures what it would take, then execute it on the
 * same tree and compare both results with the sizes the fixture wrote. The two steps count
 * differently: evaluate counts the entries a rule targets, execute the files and folders it
 * removed, so one tree can give 3 and 4. The cancel flag and counters live in the Job, which does
 * not reset them between calls. Scoped objects change environment variables, the working folder,
 * the clock or file system results for the length of a block.
 */
#include "cleaner_mod/engine.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "cleaner_mod/engine_fixture.hpp"
#include "common/record.hpp"
#include "support/faulty_fs.hpp"
#include "support/fixed_now.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;
namespace pfs = platform::fs;
using pfs::PathSemantics;
using test::FaultyFs;
using test::FsOp;
using test::ScopedEnv;

// Each input is converted under both semantics, and Posix must hand it back unchanged. Under
// Windows only a drive letter followed by a colon earns the prefix: paths already in the device or
// long form, network paths and relative paths stay as they are. The rest of the path is not
// normalized, so "C:/a/../b" keeps its slashes and dots behind the prefix. "C" and the empty
// string are too short to have a second character to test.
TEST(LongPath, PrefixesDrivePathsOnlyUnderWindowsSemantics) {
  const struct {
    const char* in;
    const char* windows;
  } cases[] = {
      {"C:\\Temp", "\\\\?\\C:\\Temp"},
      {"c:", "\\\\?\\c:"},
      {"C:/a/../b", "\\\\?\\C:/a/../b"},
      {"\\\\?\\C:\\Temp", "\\\\?\\C:\\Temp"},
      {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
      {"\\\\server\\share\\x", "\\\\server\\share\\x"},
      {"relative\\x", "relative\\x"},
      {"C", "C"},
      {"", ""},
      {"\xED\x95\x9C:", "\xED\x95\x9C:"},  // the second byte is not ':'
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_long_path(c.in, PathSemantics::Windows), c.windows) << c.in;
    EXPECT_EQ(to_long_path(c.in, PathSemantics::Posix), c.in) << c.in;
  }
}

// The three variables cover the states a token can be in: set, set but empty, and unset. A path is
// usable only if it is absolute under the given semantics and names something below a root, so a
// bare share is refused while a folder inside it passes. Dot segments are refused outright, even
// in "/a/./b", which would resolve to a harmless place. The same drive path appears under both
// semantics because Posix does not see it as absolute.
TEST(UsableRulePath, RefusesRootsRelativePathsAndDots) {
  ScopedEnv set("TEMP", "/t");
  ScopedEnv empty("TMP", "");
  ScopedEnv unset("APPDATA", std::nullopt);
  const struct {
    const char* raw;
    PathSemantics sem;
    std::optional<std::string> usable;
  } cases[] = {
      {"/var/cache/x", PathSemantics::Posix, "/var/cache/x"},
      {"%TEMP%/x", PathSemantics::Posix, "/t/x"},
      {"%TMP%/x", PathSemantics::Posix, std::nullopt},      // empty: would be /x
      {"%APPDATA%/x", PathSemantics::Posix, std::nullopt},  // unset: relative
      {"/", PathSemantics::Posix, std::nullopt},
      {"//", PathSemantics::Posix, std::nullopt},
      {"x/y", PathSemantics::Posix, std::nullopt},
      {"/a/../..", PathSemantics::Posix, std::nullopt},
      {"/a/./b", PathSemantics::Posix, std::nullopt},
      {"C:\\Windows\\Temp", PathSemantics::Posix, std::nullopt},
      {"C:\\Windows\\Temp", PathSemantics::Windows, "C:\\Windows\\Temp"},
      {"C:\\", PathSemantics::Windows, std::nullopt},
      {"C:", PathSemantics::Windows, std::nullopt},
      {"C:x", PathSemantics::Windows, std::nullopt},
      {"\\Temp", PathSemantics::Windows, std::nullopt},
      {"%TMP%\\Temp", PathSemantics::Windows, std::nullopt},
      {"\\\\server\\share", PathSemantics::Windows, std::nullopt},
      {"\\\\server\\share\\x", PathSemantics::Windows, "\\\\server\\share\\x"},
      {"\\\\?\\C:\\", PathSemantics::Windows, std::nullopt},
      {"\\\\?\\C:\\x", PathSemantics::Windows, "\\\\?\\C:\\x"},
      {"C:\\Users\\a\\..\\..", PathSemantics::Windows, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(usable_rule_path(c.raw, c.sem), c.usable) << c.raw;
}

TEST(ProgressGate, OpensAfter150MillisecondsAndRestarts) {
  // The time is given, so a slow machine cannot step over the boundary.
  const auto now = Clock::now();
  // The gate takes `last` by reference and moves it to the given time only when it opens.
  auto last = now - std::chrono::milliseconds(200);
  EXPECT_TRUE(progress_gate(last, now));
  EXPECT_EQ(last, now);
  EXPECT_FALSE(progress_gate(last, now));  // just restarted
  EXPECT_FALSE(progress_gate(last, now + std::chrono::milliseconds(149)));
  // A refused call must leave `last` alone. If it moved, a caller asking every few milliseconds
  // would push the opening ahead of itself and never get a report through.
  EXPECT_EQ(last, now);
  // The boundary is inclusive: 149 ms after the last opening is refused, exactly 150 ms is let
  // through.
  EXPECT_TRUE(progress_gate(last, now + std::chrono::milliseconds(150)));
  EXPECT_EQ(last, now + std::chrono::milliseconds(150));
  // Without a time it reads the clock: 200 ms back is open, right after is not.
  last = Clock::now() - std::chrono::milliseconds(200);
  EXPECT_TRUE(progress_gate(last));
  EXPECT_FALSE(progress_gate(last));
}

// The whole text is compared, so a renamed, added or reordered key fails here.
TEST(CleanRecords, WriteTheirKeysInOrder) {
  CleanRule r;
  r.id = "a";
  r.tier = 1;
  // The largest unsigned 64-bit value has to come out digit for digit; a detour through a double
  // or a signed number would change it. The unset kept note is written as null rather than left
  // out.
  r.reclaimable_bytes = 18446744073709551615ull;
  EXPECT_EQ(rec::to_text(r),
            "{\"id\":\"a\",\"name\":\"\",\"category\":\"\",\"tier\":1,\"reasonBadge\":\"\",\"rawPath\":\"\","
            "\"resolvedPath\":\"\",\"action\":\"\",\"safety\":\"\",\"description\":\"\",\"exists\":false,"
            "\"reclaimableBytes\":18446744073709551615,\"targetItemCount\":0,\"keptNote\":null}");
  CleanOutcome o;
  o.id = "a";
  o.errors = {"x: y"};
  EXPECT_EQ(rec::to_text(o),
            "{\"id\":\"a\",\"name\":\"\",\"deletedItems\":0,\"freedBytes\":0,\"skippedLocked\":0,\"errors\":[\"x: y\"]}");
}

class Engine : public EngineTree {};

TEST_F(Engine, ClearDirMeasuresAndDeletesTheChildrenAndKeepsTheFolder) {
  file("d/a.bin", 10);
  file("d/.hidden", 20);
  file("d/sub/c", 5);
  const RuleDef rule = rule_on(at("d"), "clear_dir");
  Job run;
  const CleanRule r = run.evaluate(rule);
  EXPECT_TRUE(r.exists);
  // Evaluation counts the direct children a.bin, .hidden and sub, which makes 3, but the bytes
  // include what lies inside sub: 10 + 20 + 5 = 35.
  EXPECT_EQ(r.target_item_count, 3u);
  EXPECT_EQ(r.reclaimable_bytes, 35u);
  EXPECT_EQ(r.kept_note, std::nullopt);
  EXPECT_EQ(r.tier, 1);
  EXPECT_EQ(r.reason_badge, "무손실 캐시 · 안전");
  EXPECT_EQ(run.files.load(), 3u);
  EXPECT_EQ(run.bytes.load(), 35u);

  // A fresh Job starts its counters at zero, so the checks on `del` see the delete's own progress
  // and not the evaluation's figures added to it.
  Job del;
  const CleanOutcome o = del.execute(rule);
  // Deletion counts each removed entry at any depth: three files and the folder sub. The progress
  // counter `files` counts files alone and stays at 3.
  EXPECT_EQ(o.deleted_items, 4u);
  EXPECT_EQ(o.freed_bytes, 35u);
  EXPECT_EQ(o.skipped_locked, 0u);
  EXPECT_TRUE(o.errors.empty());
  EXPECT_EQ(del.files.load(), 3u);
  EXPECT_EQ(del.bytes.load(), 35u);
  EXPECT_TRUE(exists("d"));
  EXPECT_TRUE(sfs::is_empty(at("d")));
}

TEST_F(Engine, RemoveDirDeletesTheFolderItselfAndCountsIt) {
  file("g/a", 10);
  file("g/s/b", 5);
  const RuleDef rule = rule_on(at("g"), "remove_dir");
  Job run;
  const CleanRule r = run.evaluate(rule);
  // The folder itself is the one target here, whereas clear_dir would count its children. Deleting
  // then reports 4 entries: a, s/b, s and g.
  EXPECT_EQ(r.target_item_count, 1u);
  EXPECT_EQ(r.reclaimable_bytes, 15u);
  const CleanOutcome o = run.execute(rule);
  EXPECT_EQ(o.deleted_items, 4u);
  EXPECT_EQ(o.freed_bytes, 15u);
  EXPECT_FALSE(exists("g"));
}

TEST_F(Engine, AMissingFolderIsNotThereAndDeletesNothing) {
  for (const char* action : {"clear_dir", "remove_dir", "prune_older_than", "keep_latest_version"}) {
    const RuleDef rule = rule_on(at("missing"), action);
    Job run;
    const CleanRule r = run.evaluate(rule);
    EXPECT_FALSE(r.exists) << action;
    EXPECT_EQ(r.reclaimable_bytes, 0u);
    EXPECT_EQ(r.target_item_count, 0u);
    EXPECT_EQ(r.kept_note, std::nullopt) << action;
    const CleanOutcome o = run.execute(rule);
    // The three figures are unsigned, so one zero sum stands for three zeros.
    EXPECT_EQ(o.deleted_items + o.freed_bytes + o.skipped_locked, 0u);
    EXPECT_TRUE(o.errors.empty());
  }
}

TEST_F(Engine, ACancelledEvaluationTellsOnlyWhetherTheFolderExists) {
  file("d/a", 10);
  RuleDef rule = rule_on(at("d"), "prune_older_than");
  Job run;
  // The flag is raised before the first call and stays raised for the execute below, which uses
  // the same Job. Existence is still reported, but the kept note that a completed prune evaluation
  // carries is absent.
  run.cancel = true;
  const CleanRule r = run.evaluate(rule);
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.reclaimable_bytes, 0u);
  EXPECT_EQ(r.target_item_count, 0u);
  EXPECT_EQ(r.kept_note, std::nullopt);
  const CleanOutcome o = run.execute(rule_on(at("d"), "clear_dir"));
  EXPECT_EQ(o.deleted_items, 0u);
  EXPECT_TRUE(exists("d/a"));
}

TEST_F(Engine, AnUnknownActionOnlyTestsTheFolder) {
  file("d/a", 10);
  // Action names are matched with their case, so this spelling selects no action. Such a rule
  // reports that its folder exists and must not fall back to deleting anything.
  const RuleDef rule = rule_on(at("d"), "Clear_Dir");
  Job run;
  const CleanRule r = run.evaluate(rule);
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.target_item_count, 0u);
  EXPECT_EQ(r.reclaimable_bytes, 0u);
  EXPECT_EQ(run.execute(rule).deleted_items, 0u);
  EXPECT_TRUE(exists("d/a"));
}

TEST_F(Engine, PruneTakesWhatIsOlderThanTheDays) {
  file("p/old.iso", 7);
  age(at("p/old.iso"), 31);
  file("p/new.txt", 3);
  age(at("p/new.txt"), 29);
  // No day count is set here, so the rule uses the default of 30, as the note below shows. The
  // files, 31 and 29 days old, lie on either side of it.
  RuleDef rule = rule_on(at("p"), "prune_older_than");
  Job run;
  CleanRule r = run.evaluate(rule);
  EXPECT_EQ(r.kept_note, "30일 이내 수정된 항목 보존");
  EXPECT_EQ(r.target_item_count, 1u);
  EXPECT_EQ(r.reclaimable_bytes, 7u);

  // With 0 days the cut-off is the present moment, and both files count as old.
  rule.days = 0;
  r = run.evaluate(rule);
  EXPECT_EQ(r.kept_note, "0일 이내 수정된 항목 보존");
  EXPECT_EQ(r.target_item_count, 2u);

  // Restored before the delete, which would otherwise take new.txt as well.
  rule.days = 30;
  const CleanOutcome o = run.execute(rule);
  EXPECT_EQ(o.freed_bytes, 7u);
  EXPECT_EQ(o.deleted_items, 1u);
  EXPECT_TRUE(exists("p/new.txt"));
  EXPECT_FALSE(exists("p/old.iso"));
}

// The cut-off is the program's clock minus the days, to the second: with the
// clock fixed in 2030, files from late 2029 are judged against it (against
// the real clock they would all lie in the future, never old).
TEST_F(Engine, PruneCutOffComesFromTheProgramsClock) {
  const test::FixedNow now("2030-01-31T12:00:00Z");
  const timeutil::Instant cutoff = *timeutil::parse_rfc3339("2030-01-01T12:00:00Z");  // 30 days before
  struct Case {
    const char* name;
    std::int64_t seconds_from_cutoff;
    bool old;
  };
  const Case cases[] = {{"a_day_before", -86'400, true},
                        {"a_second_before", -1, true},
                        {"at_the_cutoff", 0, false},
                        {"a_second_after", 1, false},
                        {"a_day_after", 86'400, false}};
  // Sizes double from file to file (1, 2, 4, 8, 16), so a byte total matches just one set of
  // files. The two old ones give 1 + 2 = 3. The file exactly at the cut-off is kept, because the
  // comparison is strict.
  std::uint64_t size = 1, old_bytes = 0;
  for (const auto& c : cases) {
    file(std::string("p/") + c.name, size);
    ASSERT_TRUE(pfs::set_last_write_time(at(std::string("p/") + c.name),
                                         timeutil::Instant{cutoff.seconds + c.seconds_from_cutoff, 0})
                    .ok());
    if (c.old) old_bytes += size;
    size *= 2;  // the byte count tells which files were taken
  }
  RuleDef rule = rule_on(at("p"), "prune_older_than");
  rule.days = 30;
  Job run;
  const CleanRule r = run.evaluate(rule);
  EXPECT_EQ(r.target_item_count, 2u);
  EXPECT_EQ(r.reclaimable_bytes, old_bytes);
  const CleanOutcome o = run.execute(rule);
  EXPECT_EQ(o.freed_bytes, old_bytes);
  for (const auto& c : cases) EXPECT_EQ(exists(std::string("p/") + c.name), !c.old) << c.name;
}

// The file is 400 days old and each day count is larger, so nothing may be taken. The counts grow
// until days times 86,400 no longer fits in 64 bits. Without saturation the largest one, read as a
// signed number, would be -1: the cut-off would land a day in the future, and the recent file
// would be deleted.
TEST_F(Engine, AHugeDayCountSaturatesInsteadOfWrappingIntoTheFuture) {
  file("p/recent", 5);
  age(at("p/recent"), 400);
  RuleDef rule = rule_on(at("p"), "prune_older_than");
  Job run;
  for (std::uint64_t days : {std::uint64_t{50'000}, std::uint64_t{200'000}, std::uint64_t{106'751'991'167'300},
                             std::uint64_t{9'223'372'036'854'775'807ull}, std::uint64_t{18'446'744'073'709'551'615ull}}) {
    rule.days = days;
    const CleanRule r = run.evaluate(rule);
    EXPECT_EQ(r.target_item_count, 0u) << days;
    EXPECT_EQ(run.execute(rule).deleted_items, 0u) << days;
  }
  EXPECT_TRUE(exists("p/recent"));
}

TEST_F(Engine, KeepLatestVersionKeepsTheHighestAndThePreserved) {
  // Versions compare by number: 10.0 is above 2.0, although as text it would sort below. The
  // folder logs is no version and is neither a candidate for the latest nor a target.
  for (const char* d : {"v/1.0", "v/2.0", "v/10.0", "v/logs"}) dir(d);
  file("v/2.0/app.exe", 9);
  file("v/3.0", 4);  // a file, not a version folder
  RuleDef rule = rule_on(at("v"), "keep_latest_version");
  rule.preserve = {"1.0"};
  Job run;
  const CleanRule r = run.evaluate(rule);
  EXPECT_EQ(r.kept_note, "최신 버전 10.0 및 실행 파일 보존");
  // Only 2.0 is left as a target: 10.0 is the latest and 1.0 is on the preserve list. Deleting it
  // counts two entries, app.exe and the folder.
  EXPECT_EQ(r.target_item_count, 1u);
  EXPECT_EQ(r.reclaimable_bytes, 9u);
  const CleanOutcome o = run.execute(rule);
  EXPECT_EQ(o.deleted_items, 2u);
  EXPECT_FALSE(exists("v/2.0"));
  for (const char* kept : {"v/1.0", "v/10.0", "v/logs", "v/3.0"}) EXPECT_TRUE(exists(kept)) << kept;

  // A folder without version children has no latest version to keep, so there is neither a note
  // nor a target.
  const RuleDef none = rule_on(at("v/logs"), "keep_latest_version");
  const CleanRule n = run.evaluate(none);
  EXPECT_EQ(n.kept_note, std::nullopt);
  EXPECT_EQ(n.target_item_count, 0u);
}

TEST_F(Engine, PreserveNamesCompareLowerCasedBeyondAscii) {
  dir("v/1.0");
  dir("v/2.0");
  dir("v/Ä.1");  // not a version anyway
  RuleDef rule = rule_on(at("v"), "keep_latest_version");
  rule.preserve = {"ÄBC", "1.0"};
  Job run;
  // 2.0 stays as the highest version and 1.0 through the preserve list, which leaves nothing to
  // take.
  EXPECT_EQ(run.evaluate(rule).target_item_count, 0u);
}

TEST_F(Engine, ReadOnlyFilesAndFoldersAreDeleted) {
  file("r/ro/f", 6);
  sfs::permissions(at("r/ro/f"), sfs::perms::owner_write | sfs::perms::group_write | sfs::perms::others_write,
                   sfs::perm_options::remove);
  file("r/g", 2);
  sfs::permissions(at("r/g"), sfs::perms::owner_write, sfs::perm_options::remove);
  Job run;
  const CleanOutcome o = run.execute(rule_on(at("r"), "clear_dir"));
  // The three entries are r/ro/f, r/ro and r/g. On Windows a read-only file refuses a plain
  // delete, while on POSIX the permissions of the parent folder decide.
  EXPECT_EQ(o.deleted_items, 3u);
  EXPECT_EQ(o.freed_bytes, 8u);
  EXPECT_TRUE(o.errors.empty());
  EXPECT_TRUE(sfs::is_empty(at("r")));
}

TEST_F(Engine, UnreadableEntriesAreLeftOutOfTheFiguresAndCountedByTheDelete) {
  file("d/a", 10);
  file("d/sub/c", 5);
  file("d/sub/e", 7);
  Job run;
  const RuleDef rule = rule_on(at("d"), "clear_dir");
  {
    // Unreadable in its folder's listing: neither measured nor deleted.
    FaultyFs faulty;
    faulty.fail(FsOp::ListEntry, at("d/sub/c"), EACCES);
    // c is missing from the total without failing the evaluation: 10 + 7 = 17.
    EXPECT_EQ(run.evaluate(rule).reclaimable_bytes, 17u);
  }
  FaultyFs faulty;
  // This time c is listed, but reading its details fails. The delete reports that and carries on
  // with a and e.
  faulty.fail(FsOp::StatChild, at("d/sub/c"), EACCES);
  const CleanOutcome o = run.execute(rule);
  EXPECT_EQ(o.freed_bytes, 17u);
  EXPECT_EQ(o.deleted_items, 2u);
  EXPECT_EQ(o.skipped_locked, 2u);  // c, then sub which is not empty
  ASSERT_EQ(o.errors.size(), 2u);
  // The message for an entry inside a folder is built from the folder's long form, the one for sub
  // itself from the plain path. The two forms differ only under Windows semantics.
  const std::string c = pfs::path_text(to_long_path(at("d/sub")) / "c");
  EXPECT_EQ(o.errors[0], c + ": " + pfs::os_error_text(EACCES));
  // Only the start is compared, since the system's wording for a folder that is not empty depends
  // on the platform.
  EXPECT_TRUE(o.errors[1].starts_with(pfs::path_text(at("d/sub")) + ": ")) << o.errors[1];
  EXPECT_TRUE(exists("d/sub/c"));
}

TEST_F(Engine, TwelveFailuresKeepTheFirstTenMessages) {
  FaultyFs faulty;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "d/f" + std::to_string(i);
    file(name, 1);
    faulty.fail(FsOp::RemoveFile, at(name), EPERM);
  }
  file("d/ok", 3);
  Job run;
  const CleanOutcome o = run.execute(rule_on(at("d"), "clear_dir"));
  // The count goes on past the limit of ten stored messages, and the failures do not keep d/ok
  // from being deleted.
  EXPECT_EQ(o.skipped_locked, 12u);
  EXPECT_EQ(o.errors.size(), 10u);
  EXPECT_EQ(o.deleted_items, 1u);
  EXPECT_EQ(o.freed_bytes, 3u);
  for (const auto& e : o.errors) EXPECT_TRUE(e.ends_with(": " + pfs::os_error_text(EPERM))) << e;
}

TEST_F(Engine, ListingOrderDecidesTheMessageOrder) {
  file("d/x/a", 1);
  file("d/x/b", 1);
  FaultyFs faulty;
  faulty.fail(FsOp::RemoveFile, at("d/x/a"), EBUSY);
  faulty.fail(FsOp::RemoveFile, at("d/x/b"), EBUSY);
  faulty.reverse_listings(true);
  Job forward;
  auto rule = rule_on(at("d"), "clear_dir");
  // Nothing can be removed in this run, as both files are refused and x is therefore not empty.
  // The second run thus meets the same tree, and only the listing order differs.
  const CleanOutcome reversed = forward.execute(rule);
  faulty.reverse_listings(false);
  const CleanOutcome plain = forward.execute(rule);
  // Two files and their folder make three messages. The folder is tried after its children, so its
  // message comes last in both orders and only the first two swap.
  ASSERT_EQ(reversed.errors.size(), 3u);
  ASSERT_EQ(plain.errors.size(), 3u);
  EXPECT_EQ(reversed.errors[0], plain.errors[1]);
  EXPECT_EQ(reversed.errors[1], plain.errors[0]);
  EXPECT_GE(faulty.hits(), 4);
}

TEST_F(Engine, AnEmptyOrUnsetVariableNeverMakesARootOrRelativePath) {
  // A folder the token would name if it were left relative to the working folder.
  file("%LOCALAPPDATA%/Temp/keep.txt", 4);
  {
  // With the working folder here, a token left unexpanded would lead to the real keep.txt, so a
  // rule that wrongly accepted the path would be noticed by its loss.
  ScopedCwd in(tmp_.path());
  // An empty optional leaves the variable unset; the empty string sets it to nothing, which would
  // turn the path into /Temp.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv env("LOCALAPPDATA", value);
    RuleDef rule = rule_on(tmp_.path(), "clear_dir");
    rule.path = "%LOCALAPPDATA%/Temp";
    for (const char* action : {"clear_dir", "remove_dir"}) {
      rule.action = action;
      Job run;
      const CleanRule r = run.evaluate(rule);
      EXPECT_FALSE(r.exists) << action;
      EXPECT_EQ(r.target_item_count, 0u);
      EXPECT_EQ(run.execute(rule).deleted_items, 0u);
    }
  }
  }
  EXPECT_TRUE(exists("%LOCALAPPDATA%/Temp/keep.txt"));
}

TEST_F(Engine, MeasuresOneFileAndCountsIt) {
  file("one.bin", 1234);
  Job run;
  EXPECT_EQ(measure_dir_size(at("one.bin"), run.ctx), 1234u);
  EXPECT_EQ(run.files.load(), 1u);
  // A path that does not exist measures 0 and leaves the file counter where the first call put it.
  EXPECT_EQ(measure_dir_size(at("nothing"), run.ctx), 0u);
  EXPECT_EQ(run.files.load(), 1u);
}

TEST_F(Engine, QuickScanSortsLargestFirstAndKeepsTiesInDocumentOrder) {
  file("s/small/f", 10);
  file("s/big1/f", 30);
  file("s/big2/f", 30);
  std::string doc;
  for (const char* id : {"small", "big1", "missing", "big2"}) {
    const std::string p = pfs::path_text(at(std::string("s/") + id));
    std::string escaped;
    for (char c : p) {
      // A backslash starts an escape in a TOML basic string, so those in Windows paths are
      // doubled.
      if (c == '\\') escaped += '\\';
      escaped += c;
    }
    doc += "[[rules]]\nid = \"" + std::string(id) + "\"\nname = \"n\"\ncategory = \"c\"\npath = \"" + escaped +
           "\"\naction = \"clear_dir\"\nsafety = \"safe\"\ndescription = \"d\"\n";
  }
  dir("cwd");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the scan reads it from the working folder.
  std::ofstream(at("cwd/rules.toml"), std::ios::binary) << doc;
  std::vector<CleanRule> results;
  {
    ScopedCwd in(at("cwd"));
    results = quick_rule_scan();
  }
  // The missing folder still yields a result and sorts last with 0 bytes. big1 and big2 tie at 30
  // and keep the order they have in the document.
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].id, "big1");
  EXPECT_EQ(results[1].id, "big2");
  EXPECT_EQ(results[2].id, "small");
  EXPECT_EQ(results[3].id, "missing");
  EXPECT_EQ(results[0].reclaimable_bytes, 30u);
  EXPECT_FALSE(results[3].exists);
}

TEST_F(Engine, BuiltInRulesFindNothingWhenTheirFoldersAreMissing) {
  // These variables point at folders that were never created in the temporary tree, so the result
  // does not depend on the machine's own profile. The rules are only evaluated here, never
  // executed.
  ScopedEnv a("USERPROFILE", pfs::path_text(at("u")));
  ScopedEnv b("LOCALAPPDATA", pfs::path_text(at("l")));
  ScopedEnv c("APPDATA", pfs::path_text(at("r")));
  auto doc = parse_rules_document(builtin_rules_text());
  ASSERT_TRUE(doc);
  Job run;
  for (const auto& rule : doc->rules) {
    if (rule.path.starts_with("C:")) continue;  // the real system folders
    const CleanRule r = run.evaluate(rule);
    EXPECT_FALSE(r.exists) << rule.id;
    EXPECT_EQ(r.reclaimable_bytes, 0u);
  }
}

// A deep tree: more than the system's path limit below the rule's folder.
TEST_F(Engine, ATreeDeeperThanThePathLimitIsMeasuredAndDeletedWhole) {
#ifdef _WIN32
  constexpr std::size_t kLimit = 260;
#else
  constexpr std::size_t kLimit = 4096;
#endif
  const std::string segment(100, 'n');
  auto& fs = pfs::file_system();
  (void)fs;
  sfs::path deep = to_long_path(at("deep"));
  sfs::create_directories(deep);
  std::uint64_t want = 0;
  std::size_t level = 0;
  // Created by the platform's own means: one folder at a time through the
  // long form (Windows) or relative to the working folder (Linux).
  {
#ifndef _WIN32
  // Working from inside the tree keeps each name passed to the system short, however deep the
  // folder is. The scope remembers the starting folder and returns there in one step.
  ScopedCwd in(deep);
#endif
  // Tracks the length of the full path, which grows by 101 characters a level. Starting from 20
  // with the limit 4096, the loop ends after 43 levels at 4363.
  std::size_t length = pfs::path_text(deep).size();
  while (length <= kLimit + 200) {
#ifdef _WIN32
    deep /= segment;
    sfs::create_directory(deep);
    make_file(deep / "f", level + 1);
#else
    sfs::create_directory(segment);
    sfs::current_path(segment);
    make_file("f", level + 1);
#endif
    // The file at each level is one byte larger than the one above, so a skipped level shows in
    // the total. For 43 levels it is 1 + 2 + ... + 43 = 946.
    want += level + 1;
    ++level;
    length += segment.size() + 1;
  }
  }
  const RuleDef rule = rule_on(at("deep"), "clear_dir");
  Job run;
  const CleanRule r = run.evaluate(rule);
  EXPECT_EQ(r.target_item_count, 1u);
  EXPECT_EQ(r.reclaimable_bytes, want);
  EXPECT_EQ(run.files.load(), level);
  const CleanOutcome o = run.execute(rule);
  EXPECT_EQ(o.freed_bytes, want);
  // Each level holds one file and is itself one folder, hence two entries per level. The rule's
  // own folder stays and is not counted.
  EXPECT_EQ(o.deleted_items, 2 * level);
  // The streamed operand is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(o.errors.empty()) << o.errors.front();
  EXPECT_TRUE(sfs::is_empty(at("deep")));
}

}  // namespace
}  // namespace zov::cleaner
