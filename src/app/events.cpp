/*
 * Brings the tray texts and the page in step with a changed state. Each setter catches whatever
 * its calls throw, so a display failure does not reach the code that changed the state.
 */
#include "app/events.hpp"

#include "common/record.hpp"
#include "settings_mod/settings.hpp"

namespace zov::app {
namespace {

void set_slot_text(TrayItemSlot& slot, std::string_view text) {
  // The lock is held through set_text, so two threads cannot interleave their changes to one item;
  // an empty slot is skipped.
  std::lock_guard lock(slot.mu);
  if (slot.item) slot.item->set_text(std::string(text));
}

}  // namespace

void set_tray_recording_state(const App& app, bool recording) {
  try {
    auto& shell = app.shell();
    // Without a tray the tooltip is skipped, but the page still gets its event.
    if (shell.has_tray(kTrayId))
      shell.set_tray_tooltip(kTrayId, std::string(recording ? kTooltipRecording : kTooltipStandby));
    if (AppState* state = app.state())
      set_slot_text(state->tray_blackbox_item, recording ? kBlackboxItemRecording : kBlackboxItemIdle);
    shell.emit_event(kEventBlackboxChanged, rec::to_text(recording));
  } catch (...) {
  }
}

void set_autostart_menu_label(const App& app, bool autostart) {
  try {
    if (AppState* state = app.state()) set_slot_text(state->tray_autostart_item, autostart_item_text(autostart));
  } catch (...) {
  }
}

void emit_settings_changed(const App& app, const settings::AppSettings& settings) {
  try {
    app.shell().emit_event(settings::kEventSettingsChanged, settings::serialize_app_settings(settings));
  } catch (...) {
  }
}

}  // namespace zov::app
