// The desktop shell on Linux: GTK 3 windows holding a WebKitGTK view, a
// GtkStatusIcon tray icon, the packaged front end served by the "zov" URL
// scheme, and the page's command channel and events.
//
// The header is plain C++ so that start-up can build the shell without
// seeing GTK; everything GTK lives behind `Impl`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/shell.hpp"

namespace zov::platform::gtk {

// The origin of our own pages. Only a top-level page under it gets the bridge.
inline constexpr std::string_view kOwnOrigin = "zov://localhost";
inline constexpr std::string_view kScheme = "zov";

// True for a URI of one of our own pages: "zov://localhost/" and a path.
bool is_own_page_uri(std::string_view uri);

// What the shell tells the web engine, as the environment variables WebKit
// and JavaScriptCore read in this process and in its web processes. Our page
// is a few screens of controls over a heap of a few megabytes, painted on the
// CPU: the compilers that turn hot functions into machine code, a heap left
// to grow to 32 MB before its first full collection, and a GL display in this
// process to receive frames that are painted in memory anyway, cost more
// memory and start-up time than they are worth here. A variable the user's
// environment already sets is left as it is.
struct EngineSetting {
  const char* name;
  const char* value;
};
const std::vector<EngineSetting>& engine_settings();

struct ShellConfig {
  std::vector<WindowSpec> windows;
  // The packaged file for an exact absolute path ("/index.html"), or none.
  std::function<std::optional<ServedFile>(std::string_view path)> serve;
  std::optional<IconImage> window_icon;
  // Where the web view's font substitution file is kept (see
  // font_substitution.hpp); none: fontconfig as the environment sets it.
  std::optional<std::filesystem::path> font_config_folder;
  // Refuses navigation to other origins. Only tests turn it off, to show that
  // the bridge stays closed to a foreign page without it.
  bool navigation_lock = true;
};

class GtkShell final : public DesktopShell {
 public:
  // Initialises GTK (needs a display) and creates the windows, not yet shown.
  static Result<std::unique_ptr<GtkShell>> create(ShellConfig config);
  ~GtkShell() override;

  int run(ShellHooks hooks) override;
  void request_exit(int code) override;

  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  Status show_window(std::string_view label) override;
  Status hide_window(std::string_view label) override;
  Status unminimize_window(std::string_view label) override;
  Status focus_window(std::string_view label) override;
  Status create_tray(std::string_view tray_id, const std::optional<IconImage>& icon, std::string_view tooltip,
                     const std::vector<MenuEntry>& menu, bool menu_on_left_click) override;

  bool has_tray(std::string_view tray_id) const override;
  void set_tray_tooltip(std::string_view tray_id, std::string text) override;
  void set_menu_item_text(std::string_view item_id, std::string text) override;
  void emit_event(std::string_view event, std::string payload_json) override;

  // Main thread. Evaluates `script` in the window's page and hands back its
  // value as JSON text (or the script's error).
  void evaluate_script(std::string_view label, std::string script, std::function<void(Result<std::string>)> done);
  // Main thread. Like evaluate_script, but `body` is an async function body
  // whose returned Promise is awaited.
  void call_async_script(std::string_view label, std::string body, std::function<void(Result<std::string>)> done);
  // Main thread. Asks the window's view to load `uri` (subject to the navigation lock).
  void load_uri(std::string_view label, std::string uri);
  // Main thread. Shows `html` as a page with `base_uri` as its address.
  void load_html(std::string_view label, std::string html, std::string base_uri);
  // Main thread. The address of the page the window shows.
  std::string current_uri(std::string_view label) const;
  // Main thread. Whether the window is mapped on screen.
  bool window_visible(std::string_view label) const;
  // Main thread. Runs the loop's pending work until `done` holds or the time
  // is up; for code that must wait on the page outside the event loop.
  void pump_until(const std::function<bool()>& done, int timeout_ms);
  // Current tray state, for tests: tooltip and the text of a menu item.
  std::string tray_tooltip() const;
  std::string menu_item_text(std::string_view item_id) const;

  struct Impl;

 private:
  explicit GtkShell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zov::platform::gtk
