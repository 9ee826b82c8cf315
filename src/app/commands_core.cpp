// Command bodies of the application core: settings, Explorer, and the two
// immediate reads of the update and repair parts.
#include "app/commands.hpp"

#include "app/events.hpp"
#include "app/settings.hpp"
#include "repair_mod/repair_history.hpp"
#include "updater_mod/update_state.hpp"
#include "win_native/win_native.hpp"

namespace zov::app {

// Each command pairs a name with a body that works on the shared AppState. A body that takes a
// record also has a reader. The reader must put in the std::any the type the body asks for, here
// AppSettings for record<AppSettings>(0).
void register_core_commands() {
  register_command("get_app_settings", {[](CommandContext& ctx) -> Result<json::Json> {
                     // Not a plain read: with sync_autostart set, it first refreshes
                     // autoStartWindows from the registry.
                     return app_settings_to_json(get_app_settings(*ctx.app.state()->settings_store));
                   }});

  register_command("save_app_settings",
                   {[](CommandContext& ctx) -> Result<json::Json> {
                      const auto store = ctx.app.state()->settings_store;
                      // The saved record can differ from the argument: it is normalised, and
                      // autoStartWindows is read back from the registry.
                      auto saved = apply_settings(*store, ctx.args.record<AppSettings>(0));
                      if (!saved) return fail(saved.error());
                      // The tray and the page are told only after the save succeeded, and from the
                      // saved record, so both show what was stored.
                      set_autostart_menu_label(ctx.app, saved->auto_start_windows);
                      emit_settings_changed(ctx.app, saved.value());
                      return app_settings_to_json(saved.value());
                    },
                    [](const json::Value& v) -> Result<std::any> {
                      auto s = parse_app_settings_arg(v);
                      if (!s) return fail(s.error());
                      return std::any(std::move(s).value());
                    }});

  register_command("open_in_explorer", {[](CommandContext& ctx) -> Result<json::Json> {
                     auto st = win_native::open_in_explorer(ctx.args.text(0));
                     if (!st) return fail(st.error());
                     // Success has nothing to report, so it is answered as JSON null.
                     return json::Json(nullptr);
                   }});

  register_command("get_update_status", {[](CommandContext& ctx) -> Result<json::Json> {
                     return updater::update_status_to_json(updater::get_update_status(*ctx.app.state()->update_state));
                   }});

  register_command("get_repair_history", {[](CommandContext& ctx) -> Result<json::Json> {
                     // Starts as an array because a default Json is null; an empty history must
                     // answer [].
                     json::Json list = json::Json::array();
                     for (const auto& e : repair::get_repair_history(*ctx.app.state()->repair_history))
                       list.push_back(repair::repair_history_entry_to_json(e));
                     return list;
                   }});
}

}  // namespace zov::app
