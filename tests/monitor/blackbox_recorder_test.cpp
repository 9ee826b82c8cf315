/*
 * Runs a BlackboxRecorder over fake sensors in a temporary folder and checks the session file, the
 * readings it shares and its command replies. The base fixture fixes the clock and the time zone,
 * so session names and timestamps are known beforehand, while the samples come from the recorder's
 * own threads. Tests therefore wait for a sample count or a condition, and stop the recorder
 * before they read its file. A derived fixture puts a shell script named nvidia-smi first on PATH,
 * to exercise the one-shot GPU query and the streaming child process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "common/json_read.hpp"
#include "monitor/commands.hpp"
#include "monitor/blackbox_sessions.hpp"
#include "support/pinned_tz.hpp"
#include "support/fake_sensors.hpp"
#include "support/scratch.hpp"

namespace zov::monitor {
namespace {

namespace fs = std::filesystem;

// Splits on '\n' alone, so a '\r' would stay in its line. A newline at the end adds no empty last
// line, and a tail without one is still returned: "a\nb\n" and "a\nb" both give two entries. The
// line counts below rest on this.
std::vector<std::string> file_lines(const fs::path& p) {
  std::vector<std::string> out;
  const std::string t = test::read_text(p);
  std::size_t start = 0;
  while (start < t.size()) {
    auto nl = t.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(t.substr(start));
      break;
    }
    out.push_back(t.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// Each test gets an idle recorder over its own folder. The members are built in the order they are
// declared, so zone, folder, clock and sensors exist before SetUp creates the recorder from them.
class Recorder : public ::testing::Test {
 protected:
  void SetUp() override { make(dir_.path()); }
  // A test that leaves early through a failed ASSERT may still be recording, so the stop belongs
  // here and not only in the test bodies. Stopping an idle recorder is allowed.
  void TearDown() override {
    if (recorder_) recorder_->stop_recording();
  }
  // Replaces the current recorder. TearDown stops only the one held last, so call this while the
  // old one is idle.
  void make(const fs::path& dir) {
    recorder_ = BlackboxRecorder::create(dir, test::fake_sources(sensors_, clock_), test::fast_timing());
  }
  // Waits for at least n samples; more may be written before the caller's next line. The ASSERT
  // returns from this helper alone: on a timeout the test is marked failed, but its body goes on.
  void wait_samples(std::uint64_t n) {
    ASSERT_TRUE(test::eventually([&] { return recorder_->samples_written() >= n; })) << n;
  }

  // Session names are built from the time of day, so without a pinned zone the names expected
  // below would vary with the machine's settings.
  test::PinnedTz tz_{"UTC0"};
  test::TempDir dir_;
  timeutil::FixedClock clock_{timeutil::from_unix_millis(1741944605000)};  // 2025-03-14 09:30:05 UTC
  std::shared_ptr<test::FakeSensors> sensors_ = std::make_shared<test::FakeSensors>();
  std::shared_ptr<BlackboxRecorder> recorder_;
};

TEST_F(Recorder, RecordsAtOnceAndAStopEndsTheFileWithTheMarker) {
  ASSERT_TRUE(recorder_->start_recording().ok());
  EXPECT_TRUE(recorder_->recording());
  auto active = recorder_->active_session();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->session_id, "bb_20250314_093005");
  EXPECT_EQ(active->file_path, dir_ / "bb_20250314_093005.jsonl");
  wait_samples(5);
  recorder_->stop_recording();
  EXPECT_FALSE(recorder_->recording());
  EXPECT_FALSE(recorder_->active_session());

  const std::string text = test::read_text(active->file_path);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_TRUE(text.ends_with("}\n#SESSION_END\n"));
  auto lines = file_lines(active->file_path);
  // One line for each sample counted, plus the marker: nothing is lost or written twice between
  // the counter and the file.
  ASSERT_EQ(lines.size(), recorder_->samples_written() + 1);
  std::int64_t expect = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    auto s = deserialize_live_sensor_sample(lines[i]);
    ASSERT_TRUE(s) << lines[i];
    // The clock stands still, so the text timestamp is the same in each line, and the fake's
    // timestamp_ms is what tells samples apart: it grows by one per sample. The first line gives
    // the start value, and a gap, repeat or swap after it fails.
    if (i == 0) expect = s.value().timestamp_ms;
    EXPECT_EQ(s.value().timestamp_ms, expect++);
    EXPECT_EQ(s.value().timestamp, "2025-03-14 09:30:05");
  }
  // The status keeps the finished recording's count and last sample.
  auto status = blackbox_status(*recorder_);
  EXPECT_EQ(status.samples_written, lines.size() - 1);
  ASSERT_TRUE(status.latest_sample);
  // The loop leaves expect one past the last line's number: five lines from 1 to 5 leave it at 6,
  // and the latest sample must be 5.
  EXPECT_EQ(status.latest_sample->timestamp_ms, expect - 1);
}

TEST_F(Recorder, ASecondStartOpensNoSecondSessionAndAnIdleStopChangesNothing) {
  recorder_->stop_recording();
  EXPECT_FALSE(recorder_->recording());
  ASSERT_TRUE(recorder_->start_recording().ok());
  // The second start reports success but must not open another file. With the clock fixed, a
  // second session would show up as an extra .jsonl file with a suffixed name, which the count
  // below would catch.
  ASSERT_TRUE(recorder_->start_recording().ok());
  wait_samples(2);
  recorder_->stop_recording();
  recorder_->stop_recording();
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_.path())) files += e.path().extension() == ".jsonl";
  EXPECT_EQ(files, 1u);
}

TEST_F(Recorder, AStartWithinTheSameSecondKeepsTheEarlierSession) {
  ASSERT_TRUE(recorder_->start_recording().ok());
  wait_samples(3);
  recorder_->stop_recording();
  const std::string first = test::read_text(dir_ / "bb_20250314_093005.jsonl");
  ASSERT_TRUE(first.ends_with("#SESSION_END\n"));
  ASSERT_TRUE(recorder_->start_recording().ok());
  // The name for this second is taken, so a counter is appended. Reusing the name would overwrite
  // or extend a session that is already closed, hence the byte comparison with the first file
  // below.
  EXPECT_EQ(recorder_->active_session()->session_id, "bb_20250314_093005_01");
  wait_samples(1);
  recorder_->stop_recording();
  EXPECT_EQ(test::read_text(dir_ / "bb_20250314_093005.jsonl"), first);
  auto list = list_sessions(*recorder_);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].session_id, "bb_20250314_093005_01");  // newest first still
  EXPECT_EQ(list[1].verdict, "정상 종료");
  ASSERT_TRUE(read_session_detail(*recorder_, "bb_20250314_093005_01"));
}

TEST_F(Recorder, AFolderThatCannotHoldFilesFailsTheStartAndStaysIdle) {
  // A regular file stands where a parent folder is needed, so the folder cannot be created,
  // whatever rights the test runs with.
  test::write_text(dir_ / "plain", "x");
  make(dir_ / "plain" / "blackbox");
  auto st = recorder_->start_recording();
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().starts_with("블랙박스 파일 생성 실패: ")) << st.error();
  EXPECT_FALSE(recorder_->recording());
  EXPECT_FALSE(recorder_->active_session());
  // The failure comes before any sample is built, so a failed start leaves no measuring behind it.
  EXPECT_EQ(sensors_->builds.load(), 0);
}

TEST_F(Recorder, ALongRecordingIsTrimmedAndStopsAtSixHundredLinesAndTheMarker) {
  ASSERT_TRUE(recorder_->start_recording().ok());
  const fs::path file = recorder_->active_session()->file_path;
  // 100 samples more than a file keeps, so the oldest lines must have been dropped by the time the
  // recording has stopped.
  wait_samples(700);
  recorder_->stop_recording();
  auto lines = file_lines(file);
  ASSERT_EQ(lines.size(), 601u);
  EXPECT_EQ(lines.back(), "#SESSION_END");
  auto first = deserialize_live_sensor_sample(lines.front());
  auto last = deserialize_live_sensor_sample(lines[599]);
  ASSERT_TRUE(first && last);
  EXPECT_EQ(last.value().timestamp_ms - first.value().timestamp_ms, 599);
  // The counter includes the samples that were trimmed away, so it matches the number of the last
  // sample and not the count of lines in the file.
  EXPECT_EQ(static_cast<std::uint64_t>(last.value().timestamp_ms), recorder_->samples_written());
  EXPECT_FALSE(fs::exists(session_tmp_path(file)));
}

TEST_F(Recorder, WithoutNvidiaSmiEverySampleCarriesTheStartsGpuReading) {
  sensors_->gpu = GpuSample{"Start GPU", 50.0f, 100.0f, 200.0f, 10.0f, 20.0f};
  ASSERT_TRUE(recorder_->start_recording().ok());
  {
    // The recorder's threads read these fields while the test changes them, so the write needs the
    // fake's mutex. The inner block releases it before the wait for more samples.
    std::lock_guard lock(sensors_->mu);
    sensors_->gpu = GpuSample{"Later GPU", 90.0f, 300.0f, 300.0f, 99.0f, 99.0f};
  }
  wait_samples(10);
  const fs::path file = recorder_->active_session()->file_path;
  recorder_->stop_recording();
  auto lines = file_lines(file);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    auto s = deserialize_live_sensor_sample(lines[i]);
    ASSERT_TRUE(s);
    EXPECT_EQ(s.value().gpu_name, "Start GPU");
    EXPECT_EQ(s.value().gpu_temp_c, 50.0f);
  }
}

TEST_F(Recorder, TheThermalThreadRefreshesItsSlot) {
  sensors_->thermal = 40.0f;
  ASSERT_TRUE(recorder_->start_recording().ok());
  {
    std::lock_guard lock(sensors_->mu);
    sensors_->thermal = 55.5f;
  }
  // The slot is refreshed on another thread at its own pace, so the new value is polled for
  // instead of being expected after a given number of samples.
  EXPECT_TRUE(test::eventually([&] { return recorder_->thermal_c() == 55.5f; }));
  recorder_->stop_recording();
  // An absent reading never clears the slot.
  {
    std::lock_guard lock(sensors_->mu);
    sensors_->thermal.reset();
  }
  (void)recorder_->take_sensor_snapshot();
  EXPECT_EQ(recorder_->thermal_c(), 55.5f);
}

TEST_F(Recorder, ASnapshotWhileRecordingAnswersTheLatestSampleAndMeasuresNothing) {
  auto idle = recorder_->take_sensor_snapshot();
  // An idle snapshot goes through the primed build, counted apart from the builds of the recording
  // thread. The two counters let the test tell who measured.
  EXPECT_EQ(sensors_->primed_builds.load(), 1);
  EXPECT_EQ(recorder_->latest_sample(), idle);
  auto idle2 = recorder_->take_sensor_snapshot();
  EXPECT_NE(idle2.timestamp_ms, idle.timestamp_ms);  // idle: measured afresh each time
  EXPECT_EQ(recorder_->latest_sample(), idle2);

  ASSERT_TRUE(recorder_->start_recording().ok());
  wait_samples(2);
  const int builds = sensors_->builds.load();
  const int gpu_reads = sensors_->gpu_reads.load();
  auto live = recorder_->take_sensor_snapshot();
  EXPECT_EQ(sensors_->gpu_reads.load(), gpu_reads);
  // The recorder thread keeps sampling between the two reads of the counter, so a small rise is
  // allowed where an exact match would fail at random.
  EXPECT_LE(sensors_->builds.load() - builds, 2);  // only the recorder thread's own samples
  // Still the two idle snapshots from above: neither the start nor the snapshot during the
  // recording made a primed build.
  EXPECT_EQ(sensors_->primed_builds.load(), 2);
  EXPECT_GT(live.timestamp_ms, idle2.timestamp_ms);
}

TEST_F(Recorder, StartsAndStopsFromManyThreadsLeaveNothingRunning) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([this, t] {
      // Seeded by the thread's index, so each thread makes the same 25 choices in every run; only
      // the interleaving of the 150 calls differs.
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int i = 0; i < 25; ++i) {
        if (rng() % 2)
          (void)recorder_->start_recording();
        else
          recorder_->stop_recording();
      }
    });
  }
  for (auto& th : threads) th.join();
  // The last call to get through may have been a start, so one more stop is needed before the idle
  // state can be checked.
  recorder_->stop_recording();
  EXPECT_FALSE(recorder_->recording());
  EXPECT_FALSE(recorder_->active_session());
  EXPECT_FALSE(recorder_->nvidia_smi_pid());
  // Every session that was started was closed cleanly.
  for (const auto& s : list_sessions(*recorder_)) EXPECT_TRUE(s.cleanly_closed) << s.session_id;
}

TEST_F(Recorder, CommandsAnswerTheStatusAndTellTheTray) {
  cmd::Registry reg;
  std::vector<bool> told;
  std::mutex told_mu;
  register_blackbox_commands(reg, recorder_, [&](bool r) {
    std::lock_guard lock(told_mu);
    told.push_back(r);
  });
  const auto empty = json::parse("{}").value();
  auto run = [&](const char* name, const json::Value* args) {
    auto c = reg.find(name);
    EXPECT_TRUE(c) << name;
    // Calls the command directly with its arguments, in the test's own thread. The EXPECT above
    // does not end the lambda, so the name must be a registered one.
    return c->run_call(cmd::Call{}, args);
  };
  for (const char* name : {"get_live_sensor_snapshot", "start_blackbox_recording", "stop_blackbox_recording",
                           "get_blackbox_status", "list_blackbox_sessions", "get_blackbox_session_detail",
                           "clear_blackbox_sessions"})
    EXPECT_EQ(reg.find(name)->run, cmd::Task) << name;

  auto started = run("start_blackbox_recording", &empty);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(started.value().starts_with("{\"recording\":true,\"activeSessionId\":\"bb_20250314_093005\","));
  wait_samples(2);
  auto stopped = run("stop_blackbox_recording", &empty);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped.value().starts_with("{\"recording\":false,\"activeSessionId\":null,\"activeFilePath\":null,"));
  // One call for each change of state, in order: true for the start, false for the stop.
  EXPECT_EQ(told, (std::vector<bool>{true, false}));

  auto detail_args = json::parse("{\"sessionId\":\"bb_20250314_093005\"}").value();
  auto detail = run("get_blackbox_session_detail", &detail_args);
  ASSERT_TRUE(detail) << detail.error();
  EXPECT_TRUE(detail.value().starts_with("{\"summary\":{\"sessionId\":\"bb_20250314_093005\""));
  auto no_id = run("get_blackbox_session_detail", &empty);
  ASSERT_FALSE(no_id);
  EXPECT_EQ(no_id.error(),
            "invalid args `sessionId` for command `get_blackbox_session_detail`: command get_blackbox_session_detail "
            "missing required key sessionId");
  auto list = run("list_blackbox_sessions", &empty);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list.value().starts_with("[{\"sessionId\":\"bb_20250314_093005\""));
  auto snap = run("get_live_sensor_snapshot", &empty);
  ASSERT_TRUE(snap);
  EXPECT_TRUE(snap.value().starts_with("{\"timestamp\":"));
  auto cleared = run("clear_blackbox_sessions", &empty);
  ASSERT_TRUE(cleared);
  // The reply is the number of sessions deleted, as JSON text: the single one recorded above.
  EXPECT_EQ(cleared.value(), "1");

  // A failed start is the command's failure and leaves the tray alone.
  test::write_text(dir_ / "plain", "x");
  auto broken = BlackboxRecorder::create(dir_ / "plain" / "bb", test::fake_sources(sensors_, clock_));
  cmd::Registry reg2;
  // Reports into the same vector as the first registry, so a call made for the failed start would
  // raise its size above 2.
  register_blackbox_commands(reg2, broken, [&](bool r) { told.push_back(r); });
  auto failed = reg2.find("start_blackbox_recording")->run_call(cmd::Call{}, &empty);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("블랙박스 파일 생성 실패: "));
  EXPECT_EQ(told.size(), 2u);
}

// nvidia-smi stand-ins: shell scripts on PATH.
class FakeNvidiaSmi : public Recorder {
 protected:
  void SetUp() override {
    Recorder::SetUp();
    bin_ = dir_ / "bin";
    fs::create_directories(bin_);
    // The test's folder comes first, so its script wins over an installed nvidia-smi. The system
    // folders stay on the list because the scripts run sleep.
    path_.emplace("PATH", bin_.string() + ":/usr/bin:/bin");
    reset_sensor_caches_for_tests();
  }
  void TearDown() override {
    Recorder::TearDown();
    reset_sensor_caches_for_tests();
  }
  void script(const std::string& body) { test::write_script(bin_ / "nvidia-smi", body); }

  fs::path bin_;
  std::optional<test::ScopedEnv> path_;
};

TEST_F(FakeNvidiaSmi, FoundOnPathAndItsLineRead) {
  script("echo 'NVIDIA Fake, 61, 99.5, [N/A], 77, 33'");
  auto g = sample_gpu();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "NVIDIA Fake");
  EXPECT_EQ(g->power_draw_w, 99.5f);
  // The fourth field is [N/A]: a value the tool cannot give becomes an absent one, and the fields
  // around it are still read.
  EXPECT_FALSE(g->power_limit_w);
  EXPECT_EQ(locate_nvidia_smi(), bin_ / "nvidia-smi");
}

TEST_F(FakeNvidiaSmi, ANonZeroExitOrAHangFallsBackToWmi) {
  // The line itself is well formed, so only the exit code can make the query discard it.
  script("echo 'NVIDIA Fake, 61, 99.5, 200, 77, 33'; exit 9");
  EXPECT_FALSE(sample_gpu());  // no WMI GPU name here either
  script("sleep 1000");
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(sample_gpu());
  // Bounded: the query gives up and kills it rather than waiting for the driver.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
}

TEST_F(FakeNvidiaSmi, TheStreamingChildFeedsTheGpuSlotAndEndsWithTheStop) {
  // One script plays both roles: called with '-l 1' it prints a line every 20 ms without end,
  // otherwise it prints once and exits. The different GPU names show which of the two a reading
  // came from.
  script(
      "case \"$*\" in *'-l 1'*) while :; do echo 'Stream GPU, 70, 150, 250, 88, 44'; sleep 0.02; done;; esac\n"
      "echo 'Once GPU, 1, 1, 1, 1, 1'");
  auto real = real_sensor_sources();
  auto sources = test::fake_sources(sensors_, clock_);
  sources.locate_nvidia_smi = real.locate_nvidia_smi;
  sources.sample_gpu = real.sample_gpu;
  recorder_ = BlackboxRecorder::create(dir_ / "bb", sources, test::fast_timing());
  ASSERT_TRUE(recorder_->start_recording().ok());
  ASSERT_TRUE(recorder_->nvidia_smi_pid());
  // Copied before the stop, since the recorder no longer reports a pid afterwards.
  const auto pid = *recorder_->nvidia_smi_pid();
  EXPECT_TRUE(test::eventually([&] {
    auto g = recorder_->gpu_reading();
    return g && g->name == "Stream GPU";
  }));
  ASSERT_TRUE(test::eventually([&] {
    auto s = recorder_->latest_sample();
    return s && s->gpu_name == "Stream GPU";
  }));
  recorder_->stop_recording();
  EXPECT_FALSE(recorder_->nvidia_smi_pid());
  // On Linux a child that has ended keeps its /proc entry until its parent waits for it, so a
  // missing entry shows that it was reaped as well as ended.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));  // ended and reaped
}

TEST_F(FakeNvidiaSmi, AHungStreamingChildDoesNotHoldUpTheStop) {
  // exec puts sleep in the shell's place under the same pid, so ending that pid ends the sleep
  // too. The child stays silent and never exits by itself within the test.
  script("case \"$*\" in *'-l 1'*) exec sleep 1000;; esac\necho 'Once GPU, 1, 1, 1, 1, 1'");
  auto real = real_sensor_sources();
  auto sources = test::fake_sources(sensors_, clock_);
  sources.locate_nvidia_smi = real.locate_nvidia_smi;
  recorder_ = BlackboxRecorder::create(dir_ / "bb", sources, test::fast_timing());
  ASSERT_TRUE(recorder_->start_recording().ok());
  const auto pid = recorder_->nvidia_smi_pid();
  ASSERT_TRUE(pid);
  // Samples keep coming although the streaming child has not printed a line.
  wait_samples(2);
  recorder_->stop_recording();
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(*pid)));
}

}  // namespace
}  // namespace zov::monitor
