// The program's life in the notification area: the tray icon and its menu,
// closing the window to the tray, bringing it back, and quitting.
#pragma once

#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "common/result.hpp"
#include "platform/shell.hpp"

namespace zov::app {

struct AppContext;

inline constexpr std::string_view kMenuShowText = "ZOV_AVODUZ 창 열기";
inline constexpr std::string_view kMenuOpenLogsText = "블랙박스 로그 폴더 열기";
inline constexpr std::string_view kMenuQuitText = "ZOV_AVODUZ 완전 종료";

// Builds the six-entry menu and the tray icon and fills the two tray-item
// slots; the first failure is returned (set-up then fails).
Status build_tray(const App& app, const std::optional<platform::IconImage>& icon);

// Restores, shows and focuses the main window (or the first one); failures ignored.
void show_main_window(const App& app);

void on_window_event(const App& app, std::string_view label, platform::WindowEvent event, bool& cancel);
void on_tray_icon_event(const App& app, const platform::TrayIconEvent& event);
void on_tray_menu_event(const App& app, std::string_view item_id);

// The tray's recording toggle: starts toggle_blackbox_thread, a short-lived
// thread that stops or starts recording, then brings the tray in step (false
// after a failed start); returns at once.
void start_toggle_blackbox_thread(const App& app);

// The quit path: stop recording, then end the event loop with exit code 0.
void quit_path(const App& app);

// Command bodies: both answer null.
Status hide_to_tray(const App& app, std::string_view window_label);  // fails with "트레이 최소화 실패: {}"
void quit_app(const App& app);

}  // namespace zov::app
