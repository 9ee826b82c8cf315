/*
 * Checks that the tray's tooltip and menu texts, and the events sent to the page, follow changes
 * of recording, autostart and settings. Each test puts an App over a fake shell and an AppState,
 * calls the functions under test and reads the outcome back from the shell. Menu texts need a tray
 * and the item handles in the state, so the second test sets up both before its first change.
 */
#include "app/events.hpp"

#include <gtest/gtest.h>

#include "settings_mod/settings.hpp"
#include "support/fake_shell.hpp"

using namespace zov;
using namespace zov::app;

namespace {

TEST(TrayEvents, BeforeTheTrayExistsOnlyTheEventIsSent) {
  platform::FakeShell shell;
  AppState state;
  App app(shell, &state);
  set_tray_recording_state(app, true);
  set_autostart_menu_label(app, true);
  // Two calls but one event: changing the autostart label sends nothing to the page.
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].event, "blackbox-changed");
  EXPECT_EQ(shell.events()[0].payload, "true");
  EXPECT_EQ(shell.tooltip(), "");
}

TEST(TrayEvents, TextsFollowRecordingAndAutostart) {
  platform::FakeShell shell;
  AppState state;
  App app(shell, &state);
  ASSERT_TRUE(shell
                  .create_tray(kTrayId, std::nullopt, kTooltipStandby,
                               {{"toggle_blackbox", std::string(kBlackboxItemIdle)},
                                {"toggle_autostart", std::string(kAutostartItemOff)}},
                               false)
                  .ok());
  // The handles are filled in by hand and must carry the same ids as the entries given to
  // create_tray above.
  state.tray_blackbox_item.item = TrayMenuItem{&shell, "toggle_blackbox"};
  state.tray_autostart_item.item = TrayMenuItem{&shell, "toggle_autostart"};

  set_tray_recording_state(app, true);
  EXPECT_EQ(shell.tooltip(), "ZOV_AVODUZ — 돌연사 블랙박스 1초 감시 중");
  EXPECT_EQ(shell.item_text("toggle_blackbox"), "블랙박스 1초 기록 중지");
  set_tray_recording_state(app, false);
  EXPECT_EQ(shell.tooltip(), "ZOV_AVODUZ — 트레이 상주 대기 중 (클릭하여 열기)");
  EXPECT_EQ(shell.item_text("toggle_blackbox"), "블랙박스 1초 기록 시작");
  ASSERT_EQ(shell.events().size(), 2u);
  EXPECT_EQ(shell.events()[1].payload, "false");

  set_autostart_menu_label(app, true);
  EXPECT_EQ(shell.item_text("toggle_autostart"), "Windows 시작 시 자동 실행: 켜짐");
  set_autostart_menu_label(app, false);
  EXPECT_EQ(shell.item_text("toggle_autostart"), "Windows 시작 시 자동 실행: 꺼짐");

  settings::AppSettings s = settings::default_app_settings();
  emit_settings_changed(app, s);
  EXPECT_EQ(shell.events().back().event, "settings-changed");
  // The payload is the serialised settings text itself, with nothing wrapped around it.
  EXPECT_EQ(shell.events().back().payload, settings::serialize_app_settings(s));
}

}  // namespace
