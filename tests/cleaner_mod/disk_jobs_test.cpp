/*
 * Checks the bookkeeping of the cleaner's background jobs and the rule scan and clean that run on
 * top of it. JobSlot::begin hands out a ticket with a generation, a cancel flag and counters; a
 * worker reports through that generation, and snapshot shows the state of the newest run. The
 * start functions refuse while their slot is running, whereas begin itself replaces the run before
 * it. Tests that start a worker must call wait_idle before they read the results. The RuleJobs
 * fixture supplies a small tree and a rules.toml for the full runs.
 */
#include "cleaner_mod/disk_jobs.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "cleaner_mod/engine_fixture.hpp"
#include "common/json_read.hpp"

namespace zov::cleaner {
namespace {

using namespace testing;

// Pins the serialized form, including the order of the keys, which is read back from the parsed
// members in sequence. The compared prefix stops before the value of elapsedSeconds, so that
// number is left open. An absent clean result and an absent error are written as null, not left
// out.
TEST(DiskJobs, BeforeAnyJobTheSnapshotIsIdleAndEmpty) {
  DiskJobs jobs;
  const CleanerSnapshot s = get_cleaner_snapshot(jobs);
  const std::string text = rec::to_text(s);
  EXPECT_TRUE(text.starts_with(
      "{\"scanJob\":{\"kind\":\"scan_rules\",\"running\":false,\"cancelled\":false,\"title\":\"\",\"currentPath\":\"\","
      "\"completed\":0,\"total\":0,\"filesProcessed\":0,\"bytesProcessed\":0,\"elapsedSeconds\":"))
      << text;
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed);
  std::vector<std::string> keys;
  for (const auto& m : parsed->members) keys.push_back(m.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"scanJob", "exploreJob", "cleanJob", "largeFilesJob", "duplicatesJob",
                                            "rules", "explorePath", "dirEntries", "largeFiles", "duplicateGroups",
                                            "cleanResult"}));
  EXPECT_EQ(s.explore_job.kind, "explore_dir");
  EXPECT_EQ(s.clean_job.kind, "clean");
  EXPECT_EQ(s.large_files_job.kind, "large_files");
  EXPECT_EQ(s.duplicates_job.kind, "duplicates");
  EXPECT_TRUE(text.ends_with("\"rules\":[],\"explorePath\":\"\",\"dirEntries\":[],\"largeFiles\":[],"
                             "\"duplicateGroups\":[],\"cleanResult\":null}"))
      << text;
  EXPECT_NE(text.find("\"error\":null}"), std::string::npos);
}

// Comparing the whole serialized text also catches a cancelled flag that an idle slot might keep
// for its next run.
TEST(DiskJobs, CancellingAnIdleSlotChangesNothing) {
  DiskJobs jobs;
  const std::string before = rec::to_text(get_cleaner_snapshot(jobs));
  jobs.scan_job.cancel();
  jobs.duplicates_job.cancel();
  EXPECT_EQ(rec::to_text(get_cleaner_snapshot(jobs)), before);
}

// A second begin sets the cancel flag of the first ticket and gives the new run counters of its
// own. Reports carrying the older generation are dropped, so a slow worker cannot change the
// progress, or end the run, of its successor.
TEST(DiskJobs, ANewRunSupersedesTheOldOneWithFreshCounters) {
  JobSlot slot("explore_dir");
  const JobTicket a = slot.begin("A", 5);
  // Gives the first run visible figures, so that the zeros expected below prove a reset.
  a.files->fetch_add(7);
  slot.set_step(a.generation, 2, 5, "/a/x");
  const JobTicket b = slot.begin("B", 3);
  EXPECT_TRUE(a.cancel->load());
  EXPECT_FALSE(slot.current(a));
  EXPECT_TRUE(slot.current(b));
  // The old worker goes on adding and reporting: none of it shows.
  a.files->fetch_add(100);
  a.bytes->fetch_add(1000);
  slot.set_step(a.generation, 4, 5, "/a/y");
  slot.set_current_path(a.generation, "/a/z");
  slot.finish(a.generation, 5, 5, true, std::string("stale"));
  JobProgress p = slot.snapshot();
  EXPECT_TRUE(p.running);
  EXPECT_FALSE(p.cancelled);
  EXPECT_EQ(p.title, "B");
  EXPECT_EQ(p.completed, 0u);
  EXPECT_EQ(p.total, 3u);
  EXPECT_EQ(p.current_path, "");
  EXPECT_EQ(p.files_processed, 0u);
  EXPECT_EQ(p.bytes_processed, 0u);
  // The snapshot reads the ticket's counters directly, so files added by the worker show without a
  // call to set_step.
  b.files->fetch_add(2);
  EXPECT_EQ(slot.snapshot().files_processed, 2u);
}

// Cancelling is a request: the flag and the snapshot show it at once, but running stays true until
// the worker calls finish.
TEST(DiskJobs, CancelShowsAtOnceAndTheFinishKeepsTheTitleAndFreezesTheFigures) {
  JobSlot slot("duplicates");
  const JobTicket t = slot.begin("중복 파일 정밀 검사: /x", 3);
  slot.set_step(t.generation, 1, 3, "1/3단계");
  slot.cancel();
  EXPECT_TRUE(t.cancel->load());
  JobProgress p = slot.snapshot();
  EXPECT_TRUE(p.running);
  EXPECT_TRUE(p.cancelled);
  // Work done between the cancel and the finish still counts, hence the 42 bytes in the final
  // record.
  t.bytes->fetch_add(42);
  slot.finish(t.generation, 3, 3, true, std::nullopt);
  p = slot.snapshot();
  EXPECT_FALSE(p.running);
  EXPECT_TRUE(p.cancelled);
  EXPECT_EQ(p.title, "중복 파일 정밀 검사: /x");
  EXPECT_EQ(p.current_path, "");
  EXPECT_EQ(p.completed, 3u);
  EXPECT_EQ(p.bytes_processed, 42u);
  // Neither a late addition nor passing time may alter a finished record. The short sleep would
  // show up in elapsedSeconds if the clock were still running.
  t.bytes->fetch_add(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(rec::to_text(slot.snapshot()), rec::to_text(p));
}

TEST(DiskJobs, AWorkerThatThrowsEndsItsRunWithTheError) {
  // Left alive: the detached worker may still be leaving finish() when the
  // record already shows the end.
  static JobSlot& slot = *new JobSlot("clean");
  const JobTicket t = slot.begin("t", 2);
  // The exception must be caught inside the worker and turned into a finish with an error text. If
  // it escaped the thread function, the C++ runtime would end the whole process.
  ASSERT_TRUE(start_worker(slot, t, 2, [] { throw std::runtime_error("boom"); }));
  ASSERT_TRUE(wait_idle(slot));
  EXPECT_EQ(slot.snapshot().error, "작업 오류: boom");
  EXPECT_FALSE(slot.snapshot().running);
}

// The order comes from the rule list, not from the ids asked for. The repeated "b" counts once,
// the unknown "zzz" is ignored, and "C" does not match "c" because ids are case-sensitive.
TEST(SelectRules, KeepsDocumentOrderAndEachRuleOnce) {
  std::vector<RuleDef> rules(3);
  rules[0].id = "a";
  rules[1].id = "b";
  rules[2].id = "c";
  const auto picked = select_rules_by_id(rules, {"b", "zzz", "a", "b", "C"});
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0].id, "a");
  EXPECT_EQ(picked[1].id, "b");
}

// Builds three folders of 150, 300 and 150 bytes, five files and 600 bytes together, with one
// clear_dir rule for each. The equal sizes of a and c let the scan test check how ties are
// ordered.
class RuleJobs : public EngineTree {
 protected:
  void SetUp() override {
    file("t/a/x1", 100);
    file("t/a/x2", 50);
    file("t/b/y", 300);
    file("t/c/z", 50);
    file("t/c/w", 100);
    std::string doc;
    for (const char* id : {"ra", "rb", "rc"}) {
      // The second letter of the rule id names the folder, so "ra" points at t/a.
      std::string p = pfs::path_text(at(std::string("t/") + id[1]));
      std::string escaped;
      // A backslash starts an escape in a quoted TOML string, so those in Windows paths are
      // doubled.
      for (char ch : p) {
        if (ch == '\\') escaped += '\\';
        escaped += ch;
      }
      doc += "[[rules]]\nid = \"" + std::string(id) + "\"\nname = \"규칙 " + id + "\"\ncategory = \"c\"\npath = \"" +
             escaped + "\"\naction = \"clear_dir\"\nsafety = \"safe\"\ndescription = \"d\"\n";
    }
    dir("cwd");
    std::ofstream(at("cwd/rules.toml"), std::ios::binary) << doc;
    // The working directory moves to the folder holding rules.toml once the file is written. The
    // optional lets the change begin here and end in TearDown, before the fixture is destroyed.
    cwd_.emplace(at("cwd"));
  }
  void TearDown() override { cwd_.reset(); }
  std::optional<ScopedCwd> cwd_;
  std::shared_ptr<DiskJobs> jobs_ = std::make_shared<DiskJobs>();
};

// Unlike begin, start_cleaner_scan does not replace a running job. The total stays at 9, which
// shows that the refusal left the slot alone.
TEST_F(RuleJobs, AScanPublishesEveryRuleSortedAndARunningScanRefusesASecond) {
  // A running scan (claimed by hand, no worker) refuses a second start.
  const JobTicket held = jobs_->scan_job.begin("규칙 기반 용량 스캔", 9);
  auto refused = start_cleaner_scan(jobs_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "이미 규칙 스캔이 실행 중입니다.");
  EXPECT_EQ(jobs_->scan_job.snapshot().total, 9u);
  // Releases the slot claimed by hand; without this the real start below would be refused as well.
  jobs_->scan_job.finish(held.generation, 0, 9, false, std::nullopt);

  ASSERT_TRUE(start_cleaner_scan(jobs_));
  ASSERT_TRUE(wait_idle(jobs_->scan_job));
  const CleanerSnapshot s = get_cleaner_snapshot(*jobs_);
  EXPECT_EQ(s.scan_job.title, "규칙 기반 용량 스캔");
  EXPECT_EQ(s.scan_job.completed, 3u);
  EXPECT_EQ(s.scan_job.total, 3u);
  EXPECT_FALSE(s.scan_job.cancelled);
  EXPECT_EQ(s.scan_job.files_processed, 5u);
  EXPECT_EQ(s.scan_job.bytes_processed, 600u);
  // The largest comes first: 300 bytes for rb, then the two rules with 150.
  ASSERT_EQ(s.rules.size(), 3u);
  EXPECT_EQ(s.rules[0].id, "rb");
  EXPECT_EQ(s.rules[1].id, "ra");  // 150 each: document order
  EXPECT_EQ(s.rules[2].id, "rc");
  EXPECT_FALSE(s.clean_result);
}

// Four ids shrink to two rules, because "zzz" is unknown and "rc" is given twice. Together ra and
// rc cover four files and 300 bytes.
TEST_F(RuleJobs, ADryRunDeletesNothingAndARealRunFreesWhatItReports) {
  ASSERT_TRUE(start_clean_execution(jobs_, {"rc", "zzz", "ra", "rc"}, true));
  ASSERT_TRUE(wait_idle(jobs_->clean_job));
  CleanerSnapshot s = get_cleaner_snapshot(*jobs_);
  EXPECT_EQ(s.clean_job.title, "Dry-Run 미리보기 (2개 규칙)");
  ASSERT_TRUE(s.clean_result);
  EXPECT_TRUE(s.clean_result->dry_run);
  ASSERT_EQ(s.clean_result->outcomes.size(), 2u);
  EXPECT_EQ(s.clean_result->outcomes[0].id, "ra");
  EXPECT_EQ(s.clean_result->outcomes[1].id, "rc");
  EXPECT_EQ(s.clean_result->total_freed_bytes, 300u);
  EXPECT_EQ(s.clean_result->total_deleted_items, 4u);
  EXPECT_TRUE(exists("t/a/x1"));
  EXPECT_TRUE(exists("t/c/w"));
  EXPECT_TRUE(s.rules.empty());  // a clean leaves the scan's list alone

  // The real run has to report the same 300 bytes and four items as the preview, which is possible
  // only if the preview left the files in place.
  ASSERT_TRUE(start_clean_execution(jobs_, {"ra", "rc"}, false));
  ASSERT_TRUE(wait_idle(jobs_->clean_job));
  s = get_cleaner_snapshot(*jobs_);
  EXPECT_EQ(s.clean_job.title, "디스크 정리 (2개 규칙)");
  ASSERT_TRUE(s.clean_result);
  EXPECT_FALSE(s.clean_result->dry_run);
  EXPECT_EQ(s.clean_result->total_freed_bytes, 300u);
  EXPECT_EQ(s.clean_result->total_deleted_items, 4u);
  EXPECT_EQ(s.clean_result->total_skipped_locked, 0u);
  EXPECT_EQ(s.clean_job.completed, 2u);
  EXPECT_EQ(s.clean_job.current_path, "");
  EXPECT_FALSE(exists("t/a/x1"));
  EXPECT_FALSE(exists("t/c/w"));
  EXPECT_TRUE(exists("t/b/y"));
}

// An empty selection is a valid run, not an error: it ends with a clean result that is present but
// has no outcomes, as opposed to the null of a slot that has not run.
TEST_F(RuleJobs, NoSelectedRuleFinishesAtOnceWithZeroTotals) {
  ASSERT_TRUE(start_clean_execution(jobs_, {}, false));
  ASSERT_TRUE(wait_idle(jobs_->clean_job));
  const CleanerSnapshot s = get_cleaner_snapshot(*jobs_);
  EXPECT_EQ(s.clean_job.title, "디스크 정리 (0개 규칙)");
  EXPECT_EQ(s.clean_job.completed, 0u);
  EXPECT_EQ(s.clean_job.total, 0u);
  ASSERT_TRUE(s.clean_result);
  EXPECT_TRUE(s.clean_result->outcomes.empty());
  EXPECT_EQ(s.clean_result->total_freed_bytes, 0u);
}

// No worker is behind the claimed slot, so the test controls how long it runs. The unchanged title
// and the surviving file show that the second start neither took over the record nor deleted
// anything.
TEST_F(RuleJobs, ARunningCleanRefusesASecondAndKeepsItsRecord) {
  const JobTicket held = jobs_->clean_job.begin("디스크 정리 (7개 규칙)", 7);
  auto refused = start_clean_execution(jobs_, {"ra"}, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "이미 정리 작업이 실행 중입니다.");
  EXPECT_EQ(jobs_->clean_job.snapshot().title, "디스크 정리 (7개 규칙)");
  EXPECT_TRUE(exists("t/a/x1"));
  jobs_->clean_job.finish(held.generation, 0, 7, false, std::nullopt);
}

}  // namespace
}  // namespace zov::cleaner
