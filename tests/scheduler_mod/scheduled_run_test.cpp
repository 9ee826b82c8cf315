// The run of the automatic checks end to end in a sandbox: the five
// environment variables and the data folder point into a scratch folder, the
// rules and the event-log analysis are the test's own, the clock is fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/json_read.hpp"
#include "platform/fs.hpp"
#include "scheduler_mod/commands.hpp"
#include "scheduler_mod/scheduled_run.hpp"
#include "scheduler_mod/scheduler.hpp"
#include "support/pinned_tz.hpp"
#include "support/scratch.hpp"

namespace zov::scheduler {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// 2024-03-04 09:00:05 in KST (UTC+9), a Monday.
const timeutil::SysTime kNow = sys_days{year{2024} / 3 / 4} + hours{0} + seconds{5};
// Both texts are kNow read at UTC+9, so they must change together with it, and they hold only
// while the fixture pins the time zone.
constexpr std::string_view kNowText = "2024-03-04 09:00:05";
constexpr std::string_view kNowStamp = "20240304_090005";

// The native separator is a wide character on Windows, hence the cast before it goes into a narrow
// string.
std::string sep() { return std::string(1, static_cast<char>(fs::path::preferred_separator)); }

// Several callers name a folder that does not exist yet, such as "review" or a version folder, so
// the write has to create the parents too.
void write_file(const fs::path& p, std::size_t size) { test::write_text(p, std::string(size, 'x')); }

// The id doubles as the name. The path keeps its %NAME% part as text; it is expanded only when the
// rule is run.
cleaner::RuleDef rule(std::string id, std::string path, std::string action, std::string safety) {
  cleaner::RuleDef r;
  r.id = r.name = std::move(id);
  r.path = std::move(path);
  r.action = std::move(action);
  r.safety = std::move(safety);
  return r;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  // A directory iterator has no fixed order, so the names are sorted. Folders are listed as well
  // as files, which the failed-report test counts on.
  std::sort(out.begin(), out.end());
  return out;
}

class ScheduledRun : public ::testing::Test {
 protected:
  ScheduledRun()
      : profile_("USERPROFILE", (dir_ / "profile").string()),
        local_("LOCALAPPDATA", (dir_ / "local").string()),
        roaming_("APPDATA", (dir_ / "roaming").string()),
        temp_("TEMP", (dir_ / "temp").string()),
        tmp_("TMP", (dir_ / "temp").string()),
        clock_(kNow) {
    for (const char* d : {"profile", "local", "roaming", "temp"}) fs::create_directories(dir_ / d);
    store_ = settings::load_settings(dir_ / "data" / "settings.json", reports_dir(), false);
    sources_.analyze_logs = [this](std::uint32_t days) {
      log_days_.push_back(days);
      logs::LogAnalysis a;
      a.days = days;
      a.sudden_reboot.kp41_count = 5;  // the summary counts silent power cuts, not every event 41
      a.sudden_reboot.silent_power_cut_count = 0;
      a.app_hang_count = 2;
      a.app_crash_count = 1;
      return a;
    };
    sources_.load_rules = [this] { return rules_; };
    sources_.report.overview = [] { return monitor::SystemOverview{}; };
    sources_.report.logs = [](std::uint32_t days) {
      logs::LogAnalysis f;
      f.days = days;
      return f;
    };
    sources_.report.rule_scan = [] { return std::vector<cleaner::CleanRule>{}; };
    sources_.report.sfc = [] { return repair::SfcCbsSummary{}; };
    sources_.report.clock = &clock_;
    sources_.clock = &clock_;
  }

  fs::path reports_dir() const { return dir_ / "data" / "scheduled_reports"; }
  fs::path auto_report() const { return reports_dir() / ("ZOV_AVODUZ_Auto_" + std::string(kNowStamp) + ".html"); }

  void tasks(bool logs, bool clean, bool report) {
    auto s = settings::get_app_settings(*store_);
    s.task_log_check = logs;
    s.task_safe_clean = clean;
    s.task_save_report = report;
    s.last_report_path = "C:\\old\\ZOV_AVODUZ_Auto_previous.html";
    std::lock_guard lock(store_->mu);
    store_->current_settings = s;
  }

  Result<settings::AppSettings> run() {
    return run_scheduled_tasks(settings_access(store_), memtest::MemTestStatus{}, {}, sources_);
  }

  std::string saved_file() const { return test::read_text(store_->settings_path); }

  test::TempDir dir_;
  test::PinnedTz tz_;
  test::ScopedEnv profile_, local_, roaming_, temp_, tmp_;
  timeutil::FixedClock clock_;
  std::shared_ptr<settings::SettingsStore> store_;
  RunSources sources_;
  std::vector<cleaner::RuleDef> rules_;
  std::vector<std::uint32_t> log_days_;
};

// An empty selection is still a run: summary and time are recorded and saved, while the old report
// path stays and the log source is not called.
TEST_F(ScheduledRun, NoTaskSelectedStillRecordsAndSaves) {
  tasks(false, false, false);
  auto done = run();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->last_run_summary, "선택된 자동 점검 항목이 없습니다");
  EXPECT_EQ(done->last_run_at, std::string(kNowText));
  EXPECT_EQ(done->last_report_path, "C:\\old\\ZOV_AVODUZ_Auto_previous.html");
  EXPECT_NE(saved_file().find("선택된 자동 점검 항목이 없습니다"), std::string::npos);
  EXPECT_TRUE(log_days_.empty());
}

TEST_F(ScheduledRun, AllThreeTasksJoinTheirTextsAndPointAtTheNewReport) {
  fs::create_directories(dir_ / "temp" / "junk" / "sub");
  write_file(dir_ / "temp" / "junk" / "a.tmp", 1000);
  write_file(dir_ / "temp" / "junk" / "sub" / "b.tmp", 48576);
  write_file(dir_ / "local" / "review" / "keep.bin", 10);
  // Both rules would clear their folder, but the safe cleanup takes only those marked "safe"; the
  // other one keeps its file.
  rules_ = {rule("junk", "%TEMP%" + sep() + "junk", "clear_dir", "safe"),
            rule("review", "%LOCALAPPDATA%" + sep() + "review", "clear_dir", "review")};
  tasks(true, true, true);
  auto done = run();
  ASSERT_TRUE(done) << done.error();
  // a.tmp, sub and b.tmp; 49576 bytes.
  EXPECT_EQ(done->last_run_summary,
            "로그 분석(돌연사 0건·먹통 2건·충돌 1건) · 안전 정리(3개 항목 / 0.0 MB 확보) · HTML 진단 리포트 저장 완료");
  // One call with a window of 7 days.
  EXPECT_EQ(log_days_, std::vector<std::uint32_t>{7});
  ASSERT_TRUE(fs::exists(auto_report()));
  EXPECT_EQ(done->last_report_path, platform::fs::path_text(auto_report()));
  EXPECT_NE(test::read_text(auto_report()).find("<pre>"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "temp" / "junk"));
  EXPECT_TRUE(fs::is_empty(dir_ / "temp" / "junk"));
  EXPECT_TRUE(fs::exists(dir_ / "local" / "review" / "keep.bin"));
  EXPECT_NE(saved_file().find(kNowText), std::string::npos);
}

TEST_F(ScheduledRun, ReportsArePrunedToTwentyByNameAndCapitalHtmlIsNotCounted) {
  fs::create_directories(reports_dir());
  for (int i = 0; i < 25; ++i) write_file(reports_dir() / fmt::format("ZOV_AVODUZ_Auto_20240101_0000{:02}.html", i), 1);
  write_file(reports_dir() / "ABC.html", 1);
  write_file(reports_dir() / "X.HTML", 1);
  write_file(reports_dir() / "notes.txt", 1);
  tasks(false, false, true);
  ASSERT_TRUE(run());
  const auto left = names_in(reports_dir());
  // 27 files end in lower-case .html: ABC.html, 25 dated ones and the new report. Keeping the last
  // 20 by name removes seven, ABC.html and numbers 00 to 05. Numbers 06 to 24 and the new one
  // remain. The ABC name shows that the prefix plays no part.
  std::vector<std::string> expected = {"X.HTML", "notes.txt", "ZOV_AVODUZ_Auto_" + std::string(kNowStamp) + ".html"};
  for (int i = 6; i < 25; ++i) expected.push_back(fmt::format("ZOV_AVODUZ_Auto_20240101_0000{:02}.html", i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

TEST_F(ScheduledRun, AFailedReportKeepsTheOldPathAndPrunesNothing) {
  fs::create_directories(reports_dir());
  for (int i = 0; i < 25; ++i) write_file(reports_dir() / fmt::format("ZOV_AVODUZ_Auto_20240101_0000{:02}.html", i), 1);
  // A folder under the exact name the report will get makes the write fail, while the rest of the
  // run can go on.
  fs::create_directories(auto_report());  // a folder where the report would go
  tasks(false, false, true);
  auto done = run();
  ASSERT_TRUE(done) << done.error();
  ASSERT_TRUE(done->last_run_summary);
  // The failure becomes part of the summary, with its reason in brackets, and the run itself
  // succeeds. rfind with position 0 matches only at the start of the text.
  EXPECT_EQ(done->last_run_summary->rfind("리포트 저장 실패(", 0), 0u) << *done->last_run_summary;
  EXPECT_EQ(done->last_run_summary->back(), ')');
  EXPECT_EQ(done->last_report_path, "C:\\old\\ZOV_AVODUZ_Auto_previous.html");
  // All 25 old files and the blocking folder. Pruning follows only a saved report; otherwise a run
  // of failures could delete old reports without adding a new one.
  EXPECT_EQ(names_in(reports_dir()).size(), 26u);
}

TEST_F(ScheduledRun, AFailedSaveFailsTheRunAndKeepsTheValuesInMemory) {
  tasks(false, false, false);
  fs::remove_all(dir_ / "data");
  write_file(dir_ / "data", 1);  // the data folder is a file: the settings cannot be saved
  auto done = run();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().rfind("설정", 0), 0u) << done.error();
  EXPECT_EQ(settings::get_app_settings(*store_).last_run_summary, "선택된 자동 점검 항목이 없습니다");
}

TEST_F(ScheduledRun, TheRecordGoesOnTheStoredSettingsNotTheRunsCopy) {
  tasks(true, false, false);
  sources_.analyze_logs = [this](std::uint32_t) {
    // The user saves another schedule while the run is going on.
    std::lock_guard lock(store_->mu);
    store_->current_settings.schedule_time = "21:45";
    return logs::LogAnalysis{};
  };
  auto done = run();
  ASSERT_TRUE(done) << done.error();
  // The run works from settings read at its start. Writing that whole copy back would undo the
  // user's change, so only the run's own fields go onto the stored settings.
  EXPECT_EQ(done->schedule_time, "21:45");
  EXPECT_EQ(done->last_run_at, std::string(kNowText));
}

TEST_F(ScheduledRun, RulesOnUnsetOrEmptyVariablesDeleteNothing) {
  // Unset, a rule path stays "%APPDATA%/victim", relative to the working
  // folder; empty, "%TMP%/victim" would be "/victim" at the root.
  fs::create_directories(dir_ / "cwd" / "%APPDATA%" / "victim");
  write_file(dir_ / "cwd" / "%APPDATA%" / "victim" / "precious.txt", 5);
  const auto old_cwd = fs::current_path();
  // Makes the unexpanded path point at a real folder, so a rule that used it would delete the
  // planted file and be noticed.
  fs::current_path(dir_ / "cwd");
  {
    // These replace the fixture's values for the inner block only. The rules must run inside it,
    // while the variables are unset and empty.
    test::ScopedEnv no_appdata("APPDATA", std::nullopt);
    test::ScopedEnv empty_tmp("TMP", std::string());
    rules_ = {rule("unset", "%APPDATA%" + sep() + "victim", "clear_dir", "safe"),
              rule("unset-remove", "%APPDATA%" + sep() + "victim", "remove_dir", "safe"),
              rule("empty", "%TMP%" + sep() + "victim", "clear_dir", "safe"),
              rule("root", "%TMP%", "clear_dir", "safe")};
    const auto totals = run_safe_cleanup(rules_);
    // EXPECT and not ASSERT: the lines after it must run to restore the working folder, even when
    // the count is wrong.
    EXPECT_EQ(totals.deleted_items, 0u);
  }
  fs::current_path(old_cwd);
  EXPECT_TRUE(fs::exists(dir_ / "cwd" / "%APPDATA%" / "victim" / "precious.txt"));
}

TEST_F(ScheduledRun, PruneWithDaysZeroAndKeepLatestVersion) {
  // The test ages folders by their modification time, which Wine's runtime cannot set.
  if (platform::fs::host_path_semantics() == platform::fs::PathSemantics::Windows)
    GTEST_SKIP() << "folder modification times cannot be set under Wine";
  const fs::path old = dir_ / "local" / "old";
  write_file(old / "a.log", 10);
  write_file(old / "b" / "c.log", 10);
  // Set after all writes, because adding c.log to "b" renews the time of "b". c.log itself stays
  // new, yet it goes with its folder: the age is judged on the entries directly in the rule's
  // folder.
  for (const auto& p : {old / "a.log", old / "b"}) fs::last_write_time(p, fs::file_time_type::clock::now() - hours(1));
  auto prune = rule("old", "%LOCALAPPDATA%" + sep() + "old", "prune_older_than", "safe");
  // With 0 days the limit is the present moment, so an hour of age is enough to be removed.
  prune.days = 0;

  const fs::path versions = dir_ / "local" / "versions";
  for (const char* v : {"1.0", "2.5", "3.0", "misc"}) write_file(versions / v / "f", 1);
  auto keep = rule("versions", "%LOCALAPPDATA%" + sep() + "versions", "keep_latest_version", "safe");
  keep.preserve = {"3.0"};

  const auto totals = run_safe_cleanup({prune, keep});
  EXPECT_TRUE(fs::is_empty(old));
  // 3.0 is both the highest version and on the preserve list. "misc" does not read as a version
  // and is left alone.
  EXPECT_EQ(names_in(versions), (std::vector<std::string>{"3.0", "misc"}));
  // a.log, b, c.log; 1.0 and 2.5 with one file each.
  EXPECT_EQ(totals.deleted_items, 7u);
  // 10 + 10 bytes from the logs and 1 + 1 from the two old versions; folders add to the item count
  // but not to the bytes.
  EXPECT_EQ(totals.freed_bytes, 22u);
}

// The scheduler's tick and the manual command over the same run.
TEST_F(ScheduledRun, ATickRunsOnceInTheDueMinuteAndNotifies) {
  tasks(false, false, false);
  {
    std::lock_guard lock(store_->mu);
    store_->current_settings.schedule_enabled = true;
    store_->current_settings.schedule_mode = "daily";
    store_->current_settings.schedule_time = "09:00";
  }
  Scheduler::Deps deps;
  deps.settings = settings_access(store_);
  deps.sources = sources_;
  deps.seconds_since_start = [] { return std::uint64_t{20}; };
  auto scheduler = new_scheduler(deps);
  std::vector<settings::AppSettings> events;
  const auto notify = [&](const settings::AppSettings& s) { events.push_back(s); };
  EXPECT_TRUE(scheduler->tick(notify));
  clock_.set(kNow + seconds(20));
  EXPECT_FALSE(scheduler->tick(notify));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].last_run_summary, "선택된 자동 점검 항목이 없습니다");
  EXPECT_EQ(scheduler->flags().last_run_day, "2024-03-04");

  // The manual run ignores the schedule and the flags, and tells the page.
  cmd::Registry reg;
  register_commands(reg, scheduler);
  auto command = reg.find("run_scheduled_tasks_now");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->run, cmd::Task);
  std::vector<std::string> emitted;
  cmd::Call call;
  call.emit = [&](std::string_view event, const json::Json& payload) {
    emitted.push_back(std::string(event) + " " + json::dump_compact(payload));
  };
  const auto empty = json::parse("{}");
  ASSERT_TRUE(empty);
  auto answer = command->run_call(call, &empty.value());
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0], "settings-changed " + answer.value());
  EXPECT_NE(answer->find("\"lastRunAt\":\"2024-03-04 09:00:25\""), std::string::npos) << answer.value();
  EXPECT_EQ(scheduler->flags().last_run_day, "2024-03-04");
}

// A run that throws on the scheduler's thread: dropped, and the thread (and
// the program) go on ticking; it is not run again that day.
TEST_F(ScheduledRun, AnExceptionInAScheduledRunIsDroppedAndTheTicksGoOn) {
  tasks(true, false, false);
  {
    std::lock_guard lock(store_->mu);
    store_->current_settings.schedule_enabled = true;
    store_->current_settings.schedule_mode = "daily";
    store_->current_settings.schedule_time = "09:00";
  }
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    int ticks = 0;
    int runs = 0;
    bool done = false;
  };
  auto shared = std::make_shared<Shared>();
  Scheduler::Deps deps;
  deps.settings = settings_access(store_);
  deps.sources = sources_;
  deps.sources.analyze_logs = [shared](std::uint32_t) -> logs::LogAnalysis {
    {
      std::lock_guard lock(shared->mu);
      ++shared->runs;
    }
    throw std::runtime_error("event log gone");
  };
  deps.seconds_since_start = [] { return std::uint64_t{20}; };
  deps.wait_tick = [shared] {
    std::lock_guard lock(shared->mu);
    ++shared->ticks;
    shared->cv.notify_all();
    if (shared->ticks >= 4) {
      shared->done = true;
      return false;
    }
    return true;
  };
  auto scheduler = new_scheduler(deps);
  std::vector<settings::AppSettings> events;
  scheduler->start([&events](const settings::AppSettings& s) { events.push_back(s); });
  std::unique_lock lock(shared->mu);
  ASSERT_TRUE(shared->cv.wait_for(lock, std::chrono::seconds(60), [&] { return shared->done; }));
  EXPECT_EQ(shared->ticks, 4);
  EXPECT_EQ(shared->runs, 1);  // once in the due minute, not again after the failure
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(scheduler->flags().last_run_day, "2024-03-04");
}

}  // namespace
}  // namespace zov::scheduler
