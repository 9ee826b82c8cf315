// Start-up, tray and window glue against the fake shell: set-up order, the
// hidden-start switch, tray clicks, close to tray, tray texts and quitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/events.hpp"
#include "app/startup.hpp"
#include "app/tray.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "scheduler_mod/scheduler.hpp"
#include "settings_mod/settings.hpp"
#include "support/fake_launcher.hpp"
#include "support/fake_registry.hpp"
#include "support/fake_sensors.hpp"
#include "support/fake_shell.hpp"
#include "support/scratch.hpp"

namespace zov::app {
namespace {

namespace fs = std::filesystem;
using platform::ButtonState;
using platform::FakeShell;
using platform::MouseButton;
using platform::TrayIconEvent;
using Strings = std::vector<std::string>;

// Runs the real recorder, settings store and scheduler on fake sensors, a fake registry and a fake
// shell, in a folder of the test's own. SetUp builds the state before the App that points to it,
// and TearDown undoes this in reverse.
class ShellGlue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the folders of different tests apart, and clearing the folder first
    // removes what an earlier run may have left, which would upset the count of session files.
    dir_ = fs::temp_directory_path() / ("zov_glue_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The tray reads the start-with-Windows value: from a registry of the test's own.
    registry_.create_key(platform::RegHive::CurrentUser, settings::kRunKey);
    // Has to come before the settings are loaded and a tray is built, so that neither meets the
    // machine's own registry.
    scoped_registry_.emplace(registry_);
    state_ = new AppState();
    state_->settings_store = settings::load_settings(dir_ / "settings.json", dir_ / "scheduled_reports", /*sync=*/false);
    // A scheduler whose thread ends at once: set-up only has to start it.
    scheduler::Scheduler::Deps deps;
    // Made from the settings store, which therefore has to be loaded first.
    deps.settings = scheduler::settings_access(state_->settings_store);
    deps.wait_tick = [] { return false; };
    state_->scheduler = scheduler::new_scheduler(std::move(deps));
    state_->recorder =
        monitor::BlackboxRecorder::create(dir_ / "blackbox", test::fake_sources(sensors_, timeutil::system_clock()),
                                          test::fast_timing());
    app_.emplace(shell_, state_);
  }
  void TearDown() override {
    // The recorder has a thread that writes into dir_, so recording must end before the state is
    // deleted and the folder removed. Some tests drop the recorder, hence the check for null.
    if (state_->recorder) state_->recorder->stop_recording();
    scoped_registry_.reset();
    app_.reset();
    delete state_;
    fs::remove_all(dir_);
  }

  App& app() { return *app_; }
  // The newest session file's content.
  std::string only_session_text() {
    // Expects exactly one session file and does not choose among several. A test that records more
    // than once must empty the blackbox folder in between.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_ / "blackbox")) files.push_back(e.path());
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : test::read_text(files.front());
  }
  void start_recording() {
    // Returns only after a sample has been written, so a caller that stops recording has a session
    // with content. A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(state_->recorder->start_recording().ok());
    ASSERT_TRUE(test::eventually([&] { return state_->recorder->samples_written() > 0; }));
  }

  std::shared_ptr<test::FakeSensors> sensors_ = std::make_shared<test::FakeSensors>();

  fs::path dir_;
  test::FakeRegistry registry_;
  std::optional<test::ScopedRegistry> scoped_registry_;
  FakeShell shell_;
  // Owned by the fixture: created in SetUp and deleted in TearDown, after the App that holds the
  // pointer is gone.
  AppState* state_ = nullptr;
  std::optional<App> app_;
};

// An argument must equal one of the two switches in full: another case, an added value, a trailing
// space or a single dash does not count. An empty command line counts as a visible start.
TEST(StartedHidden, OnlyTheExactSwitchAnywhereOnTheCommandLine) {
  struct Case {
    Strings args;
    bool hidden;
  } cases[] = {
      {{"zov-avoduz"}, false},
      {{"zov-avoduz", "--tray"}, true},
      {{"zov-avoduz", "--minimized"}, true},
      {{"--tray"}, true},  // the program path counts too
      {{"zov-avoduz", "--other", "--minimized"}, true},
      {{"zov-avoduz", "--TRAY"}, false},
      {{"zov-avoduz", "--tray=1"}, false},
      {{"zov-avoduz", "--minimized "}, false},
      {{"zov-avoduz", "-tray"}, false},
      {{"zov-avoduz", "tray"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    // The brackets make a stray space visible in a failure message, as in "[--minimized ]".
    for (const auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(started_hidden(c.args), c.hidden) << joined;
  }
}

// The rows cover both reasons to record at start: a hidden start does so whatever the setting
// says, a visible start only with the setting on.
TEST_F(ShellGlue, SetUpRunsTrayHideSettingsAndRecorderInOrderAndStartsTheScheduler) {
  struct Case {
    const char* name;
    Strings args;
    bool autostart_blackbox_setting;
    Strings expected;
    bool records;
  } cases[] = {
      {"hidden start records even with the setting off", {"zov-avoduz", "--tray"}, false,
       {"tray:zov-tray", "hide:main"}, true},
      {"hidden start with the setting on", {"zov-avoduz", "--minimized"}, true,
       {"tray:zov-tray", "hide:main"}, true},
      {"visible start with the default setting records", {"zov-avoduz"}, true, {"tray:zov-tray"}, true},
      {"visible start with the setting off records nothing", {"zov-avoduz"}, false, {"tray:zov-tray"},
       false},
  };
  for (const auto& c : cases) {
    // Each row has its own shell, so the log and the events start empty, while the state and its
    // recorder are shared. In rows that record, the wait for the event also keeps this shell alive
    // until the auto-start thread has sent it.
    FakeShell shell;
    App app(shell, state_);
    state_->settings_store->current_settings.auto_start_blackbox = c.autostart_blackbox_setting;
    ASSERT_TRUE(setup_app(app, c.args, std::nullopt).ok()) << c.name;
    EXPECT_EQ(shell.log, c.expected) << c.name;
    EXPECT_TRUE(state_->scheduler->started()) << c.name;
    if (c.records) {
      // The auto-start thread records, then brings the tray in step.
      EXPECT_TRUE(test::eventually([&] { return shell.item_text("toggle_blackbox") == "블랙박스 1초 기록 중지"; }))
          << c.name;
      // Needs no wait of its own, because the menu text awaited above changes only after recording
      // has started.
      EXPECT_TRUE(state_->recorder->recording()) << c.name;
      // The event follows the tray texts on the same thread.
      EXPECT_TRUE(test::eventually([&] { return !shell.events().empty(); })) << c.name;
      ASSERT_EQ(shell.events().size(), 1u) << c.name;
      EXPECT_EQ(shell.events()[0].payload, "true") << c.name;
    } else {
      EXPECT_FALSE(state_->recorder->recording()) << c.name;
      EXPECT_TRUE(shell.events().empty()) << c.name;
    }
    // The recorder is shared by the rows, so it must be stopped here or the next row would begin
    // with recording already on.
    state_->recorder->stop_recording();
  }
}

TEST_F(ShellGlue, SetUpSkipsThePartsThatAreNotBuilt) {
  // Moving the pointer out leaves the state without a recorder during set-up; it is put back at
  // the end. The fixture's own scheduler stays in place.
  auto recorder = std::move(state_->recorder);
  ASSERT_TRUE(setup_app(app(), {"zov-avoduz", "--tray"}, std::nullopt).ok());
  EXPECT_EQ(shell_.log, (Strings{"tray:zov-tray", "hide:main"}));
  EXPECT_TRUE(shell_.events().empty());
  state_->recorder = std::move(recorder);
}

TEST_F(ShellGlue, AHiddenStartIgnoresAFailedHideAndAMissingWindow) {
  state_->recorder.reset();  // no recording thread outliving the shells here
  // Set-up still succeeds although the window could not be hidden. hide_to_tray, by contrast,
  // reports the same failure to its caller.
  shell_.fail_hide = true;
  EXPECT_TRUE(setup_app(app(), {"x", "--tray"}, std::nullopt).ok());
  FakeShell windowless;
  windowless.windows.clear();
  App bare(windowless, state_);
  EXPECT_TRUE(setup_app(bare, {"x", "--tray"}, std::nullopt).ok());
  EXPECT_EQ(windowless.log, (Strings{"tray:zov-tray"}));  // nothing to hide
}

TEST_F(ShellGlue, HiddenStartFallsBackToTheFirstWindow) {
  state_->recorder.reset();  // no recording thread outliving the shells here
  // No window is called "main" here, so the first in the list is taken. Its entry is at index 1 of
  // the log because the tray is created before the window is hidden.
  shell_.windows = {"other", "second"};
  ASSERT_TRUE(setup_app(app(), {"x", "--tray"}, std::nullopt).ok());
  EXPECT_EQ(shell_.log.at(1), "hide:other");
}

TEST_F(ShellGlue, TheTrayHasSixEntriesInOrderAndNoMenuOnLeftClick) {
  ASSERT_TRUE(build_tray(app(), std::nullopt).ok());
  auto menu = shell_.menu();
  ASSERT_EQ(menu.size(), 6u);
  Strings ids, texts;
  for (const auto& e : menu) {
    // A separator is written as "-" so that its place among the entries is checked too.
    ids.push_back(e.separator ? "-" : e.id);
    texts.push_back(e.text);
  }
  EXPECT_EQ(ids, (Strings{"show", "toggle_blackbox", "toggle_autostart", "open_logs", "-", "quit"}));
  EXPECT_EQ(texts[0], "ZOV_AVODUZ 창 열기");
  EXPECT_EQ(texts[1], "블랙박스 1초 기록 시작");
  EXPECT_EQ(texts[2], "Windows 시작 시 자동 실행: 꺼짐");  // no Run value in the test's registry
  EXPECT_EQ(texts[3], "블랙박스 로그 폴더 열기");
  EXPECT_EQ(texts[5], "ZOV_AVODUZ 완전 종료");
  // A left click is kept for opening the window, so the menu must not open on it as well.
  EXPECT_FALSE(shell_.menu_on_left_click());
  EXPECT_TRUE(shell_.has_tray("zov-tray"));
  EXPECT_EQ(shell_.tooltip(), "ZOV_AVODUZ — 트레이 상주 대기 중 (클릭하여 열기)");
}

TEST_F(ShellGlue, TheTrayCarriesTheProgramIcon) {
  // Not a real image: the bytes only have to arrive at the shell unchanged. The view is static, so
  // it stays valid for as long as the shell keeps it.
  static constexpr std::string_view kPng = "\x89PNG fake";
  ASSERT_TRUE(build_tray(app(), platform::IconImage{kPng}).ok());
  ASSERT_TRUE(shell_.tray_icon.has_value());
  EXPECT_EQ(shell_.tray_icon->png, kPng);
}

// The enter, move and leave rows carry the left button and the released state on purpose: a
// handler that looked at those two and not at the kind would open the window whenever the pointer
// passed over the icon. The double click arrives with the button down, so the demand for a release
// applies to single clicks only.
TEST_F(ShellGlue, OnlyALeftReleaseOrALeftDoubleClickShowsTheWindow) {
  using Kind = TrayIconEvent::Kind;
  // The order is part of the check: the window is restored, then shown, then given the focus.
  const Strings shown = {"unminimize:main", "show:main", "focus:main"};
  struct Case {
    const char* name;
    TrayIconEvent ev;
    Strings expected;
  } cases[] = {
      {"left press", {Kind::Click, MouseButton::Left, ButtonState::Down}, {}},
      {"left release", {Kind::Click, MouseButton::Left, ButtonState::Up}, shown},
      {"left double click", {Kind::DoubleClick, MouseButton::Left, ButtonState::Down}, shown},
      {"right press", {Kind::Click, MouseButton::Right, ButtonState::Down}, {}},
      {"right release", {Kind::Click, MouseButton::Right, ButtonState::Up}, {}},
      {"right double click", {Kind::DoubleClick, MouseButton::Right, ButtonState::Down}, {}},
      {"middle release", {Kind::Click, MouseButton::Middle, ButtonState::Up}, {}},
      {"pointer enters", {Kind::Enter, MouseButton::Left, ButtonState::Up}, {}},
      {"pointer moves", {Kind::Move, MouseButton::Left, ButtonState::Up}, {}},
      {"pointer leaves", {Kind::Leave, MouseButton::Left, ButtonState::Up}, {}},
  };
  for (const auto& c : cases) {
    shell_.log.clear();
    on_tray_icon_event(app(), c.ev);
    EXPECT_EQ(shell_.log, c.expected) << c.name;
  }
}

TEST_F(ShellGlue, ClosingTheWindowCancelsTheCloseAndHidesIt) {
  // An in-out flag: the handler sets it to true to keep the window from closing, and must leave it
  // alone for other events.
  bool cancel = false;
  on_window_event(app(), "main", platform::WindowEvent::CloseRequested, cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(shell_.log, (Strings{"hide:main"}));

  cancel = false;
  shell_.log.clear();
  on_window_event(app(), "main", platform::WindowEvent::Other, cancel);
  EXPECT_FALSE(cancel);
  EXPECT_TRUE(shell_.log.empty());

  // A failed hide still keeps the window: the process stays in the tray.
  shell_.fail_hide = true;
  // The flag is still false from the check above, so the true that follows can only come from this
  // call.
  on_window_event(app(), "main", platform::WindowEvent::CloseRequested, cancel);
  EXPECT_TRUE(cancel);
}

TEST_F(ShellGlue, TrayTextsFollowRecordingAndStartWithWindows) {
  // build_tray sets up the menu items that the calls below change, so it has to run first.
  ASSERT_TRUE(build_tray(app(), std::nullopt).ok());
  set_tray_recording_state(app(), true);
  EXPECT_EQ(shell_.tooltip(), "ZOV_AVODUZ — 돌연사 블랙박스 1초 감시 중");
  EXPECT_EQ(shell_.item_text("toggle_blackbox"), "블랙박스 1초 기록 중지");
  set_tray_recording_state(app(), false);
  EXPECT_EQ(shell_.tooltip(), "ZOV_AVODUZ — 트레이 상주 대기 중 (클릭하여 열기)");
  EXPECT_EQ(shell_.item_text("toggle_blackbox"), "블랙박스 1초 기록 시작");
  auto events = shell_.events();
  // One event for each change of recording; building the tray sends none.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "blackbox-changed");
  EXPECT_EQ(events[0].payload, "true");
  EXPECT_EQ(events[1].payload, "false");

  set_autostart_menu_label(app(), true);
  EXPECT_EQ(shell_.item_text("toggle_autostart"), "Windows 시작 시 자동 실행: 켜짐");
  set_autostart_menu_label(app(), false);
  EXPECT_EQ(shell_.item_text("toggle_autostart"), "Windows 시작 시 자동 실행: 꺼짐");
}

TEST_F(ShellGlue, QuitStopsRecordingThenExitsWithZero) {
  // Waits for a sample, so the end marker checked below has to follow a line of its own and cannot
  // be the file's only content.
  start_recording();
  on_tray_menu_event(app(), "quit");
  EXPECT_EQ(shell_.log, (Strings{"exit:0"}));
  EXPECT_FALSE(state_->recorder->recording());
  EXPECT_TRUE(only_session_text().ends_with("\n#SESSION_END\n"));
  shell_.log.clear();
  // Quitting again with recording already stopped must still exit with 0.
  quit_app(app());
  EXPECT_EQ(shell_.log, (Strings{"exit:0"}));
  EXPECT_EQ(shell_.exit_code, 0);
}

TEST_F(ShellGlue, ASignalTakesTheQuitPathAndTheLoopsEndStopsRecordingOnceMore) {
  // With the fake shell this returns at once, but the hooks it installed stay with the shell, so
  // the rest of the test can call them as the system would.
  int code = run_with_shell(shell_, state_, {"zov-avoduz"}, std::nullopt);
  EXPECT_EQ(code, 0);
  // The set-up's auto-start (the setting's default) records on its own thread.
  ASSERT_TRUE(test::eventually([&] { return state_->recorder->recording(); }));
  // Set-up started a session of its own. It is ended and its folder removed so that the next
  // session is the only file only_session_text finds; the same is done again before the second
  // half.
  state_->recorder->stop_recording();
  fs::remove_all(dir_ / "blackbox");
  shell_.log.clear();
  start_recording();
  ASSERT_TRUE(shell_.hooks().quit_signal);
  shell_.hooks().quit_signal();
  EXPECT_EQ(shell_.log, (Strings{"exit:0"}));
  EXPECT_FALSE(state_->recorder->recording());
  EXPECT_TRUE(only_session_text().ends_with("\n#SESSION_END\n"));

  fs::remove_all(dir_ / "blackbox");
  start_recording();
  // Ready is sent first to show that not every event of the loop ends the recording, only Exit
  // does.
  shell_.hooks().run_event(platform::RunEvent::Ready);
  EXPECT_TRUE(state_->recorder->recording());
  shell_.hooks().run_event(platform::RunEvent::Exit);
  EXPECT_FALSE(state_->recorder->recording());
  EXPECT_TRUE(only_session_text().ends_with("\n#SESSION_END\n"));
}

TEST_F(ShellGlue, TheTrayToggleStartsAndStopsRecordingAndFollowsWithItsTexts) {
  ASSERT_TRUE(build_tray(app(), std::nullopt).ok());
  on_tray_menu_event(app(), "toggle_blackbox");
  // The toggle does its work off this thread, so the test waits for the event. It is sent after
  // the recorder and the tray texts have changed, so the checks that follow can read them straight
  // away.
  ASSERT_TRUE(test::eventually([&] { return shell_.events().size() == 1; }));
  EXPECT_EQ(shell_.events()[0].payload, "true");
  EXPECT_TRUE(state_->recorder->recording());
  EXPECT_EQ(shell_.item_text("toggle_blackbox"), "블랙박스 1초 기록 중지");
  on_tray_menu_event(app(), "toggle_blackbox");
  ASSERT_TRUE(test::eventually([&] { return shell_.events().size() == 2; }));
  EXPECT_EQ(shell_.events()[1].payload, "false");
  EXPECT_FALSE(state_->recorder->recording());
  EXPECT_EQ(shell_.item_text("toggle_blackbox"), "블랙박스 1초 기록 시작");
  EXPECT_TRUE(only_session_text().ends_with("#SESSION_END\n"));  // perhaps before any sample
}

TEST_F(ShellGlue, OpenLogsShowsTheBlackBoxFolder) {
  test::FakeLauncher launcher;
  platform::set_process_launcher_for_tests(&launcher);
  on_tray_menu_event(app(), "open_logs");
  // The launcher is a local object, so the global pointer to it is cleared before it goes out of
  // scope, and before the first ASSERT, which could leave the test early.
  platform::set_process_launcher_for_tests(nullptr);
  ASSERT_EQ(launcher.launches.size(), 1u);
  // The arguments are joined so that the check does not depend on which of them carries the
  // folder.
  std::string all;
  for (const auto& a : launcher.launches[0].args) all += a + " ";
  EXPECT_NE(all.find("blackbox"), std::string::npos) << all;
}

TEST_F(ShellGlue, TheMenuShowsTheWindowAndIgnoresUnknownIds) {
  on_tray_menu_event(app(), "show");
  EXPECT_EQ(shell_.log, (Strings{"unminimize:main", "show:main", "focus:main"}));
  shell_.log.clear();
  on_tray_menu_event(app(), "nothing");
  // Without a recorder both entries that need one must do nothing; the empty log and events below
  // cover these calls and the unknown id together.
  state_->recorder.reset();
  on_tray_menu_event(app(), "open_logs");  // no recorder: no folder to open
  on_tray_menu_event(app(), "toggle_blackbox");
  EXPECT_TRUE(shell_.log.empty());
  EXPECT_TRUE(shell_.events().empty());
}

TEST_F(ShellGlue, TheAutostartItemFlipsTheRunValueAndTellsThePage) {
  // A second registry laid over the fixture's, for this test to inspect and to make fail. Its
  // scope ends with the test body, before TearDown drops the outer one.
  test::FakeRegistry registry;
  test::ScopedRegistry scoped(registry);
  registry.create_key(platform::RegHive::CurrentUser, settings::kRunKey);
  // Replaces the fixture's store, which was loaded with sync off. It must follow the scoped
  // registry, so that loading already meets the test's own one.
  state_->settings_store = settings::load_settings(dir_ / "settings.json", dir_ / "scheduled_reports", /*sync=*/true);
  ASSERT_TRUE(build_tray(app(), std::nullopt).ok());
  EXPECT_EQ(shell_.item_text("toggle_autostart"), "Windows 시작 시 자동 실행: 꺼짐");

  on_tray_menu_event(app(), "toggle_autostart");
  EXPECT_TRUE(registry.string_value(platform::RegHive::CurrentUser, settings::kRunKey, settings::kRunValueName).has_value());
  EXPECT_EQ(shell_.item_text("toggle_autostart"), "Windows 시작 시 자동 실행: 켜짐");
  ASSERT_EQ(shell_.events().size(), 1u);
  EXPECT_EQ(shell_.events()[0].event, "settings-changed");
  EXPECT_NE(shell_.events()[0].payload.find("\"autoStartWindows\":true"), std::string::npos);

  on_tray_menu_event(app(), "toggle_autostart");
  // Turning the item off removes the value altogether; it does not leave an empty one behind.
  EXPECT_FALSE(registry.string_value(platform::RegHive::CurrentUser, settings::kRunKey, settings::kRunValueName).has_value());
  EXPECT_EQ(shell_.item_text("toggle_autostart"), "Windows 시작 시 자동 실행: 꺼짐");
  EXPECT_NE(shell_.events().back().payload.find("\"autoStartWindows\":false"), std::string::npos);

  // A registry that refuses the write: text, settings and page stay as they were.
  registry.fail_set_with = platform::win32::kAccessDenied;
  // The setting is off, so this click tries to turn it on. The event count stays at the two from
  // the earlier clicks, which shows that a failed change is not announced.
  on_tray_menu_event(app(), "toggle_autostart");
  EXPECT_EQ(shell_.item_text("toggle_autostart"), "Windows 시작 시 자동 실행: 꺼짐");
  EXPECT_EQ(shell_.events().size(), 2u);
  EXPECT_FALSE(settings::get_app_settings(*state_->settings_store).auto_start_windows);
}

TEST_F(ShellGlue, HideToTrayAnswersTheShellsReasonOnFailure) {
  EXPECT_TRUE(hide_to_tray(app(), "main").ok());
  EXPECT_EQ(shell_.log, (Strings{"hide:main"}));
  shell_.fail_hide = true;
  auto st = hide_to_tray(app(), "main");
  ASSERT_FALSE(st.ok());
  // The command puts its own words in front and the shell's reason after the colon, so the user
  // sees both.
  EXPECT_EQ(st.error(), "트레이 최소화 실패: 창 숨기기 실패");
}

}  // namespace
}  // namespace zov::app
