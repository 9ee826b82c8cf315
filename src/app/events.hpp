// How two backend states show outside the page: the tray texts that follow
// the black box recorder and the start-with-Windows value, the setters any
// thread may call to bring the tray in step, and the two events to the page.
#pragma once

#include <string_view>

#include "app/app_state.hpp"
#include "settings_mod/settings.hpp"

namespace zov::app {

inline constexpr std::string_view kTrayId = "zov-tray";
inline constexpr std::string_view kTooltipStandby = "ZOV_AVODUZ — 트레이 상주 대기 중 (클릭하여 열기)";
inline constexpr std::string_view kTooltipRecording = "ZOV_AVODUZ — 돌연사 블랙박스 1초 감시 중";
inline constexpr std::string_view kBlackboxItemIdle = "블랙박스 1초 기록 시작";
inline constexpr std::string_view kBlackboxItemRecording = "블랙박스 1초 기록 중지";
inline constexpr std::string_view kAutostartItemOn = "Windows 시작 시 자동 실행: 켜짐";
inline constexpr std::string_view kAutostartItemOff = "Windows 시작 시 자동 실행: 꺼짐";

inline constexpr std::string_view kEventBlackboxChanged = "blackbox-changed";

inline std::string_view autostart_item_text(bool on) { return on ? kAutostartItemOn : kAutostartItemOff; }

// Tooltip and toggle_blackbox text, then "blackbox-changed"; never fails.
void set_tray_recording_state(const App& app, bool recording);
// The toggle_autostart text; never fails.
void set_autostart_menu_label(const App& app, bool autostart);
// "settings-changed" with the whole record; a failure to send is dropped.
void emit_settings_changed(const App& app, const settings::AppSettings& settings);

}  // namespace zov::app
