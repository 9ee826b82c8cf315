// The desktop application shell: one window by label, a tray icon with a
// menu whose texts change, named commands from the page answered with JSON,
// events to the page, one event loop on the main thread, exit with a code.
// GTK + WebKitGTK implements it here; on Windows a Win32 loop and tray with the
// page served on 127.0.0.1 to a browser's app window; tests use FakeShell,
// programs without a window HeadlessShell.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json_read.hpp"
#include "common/result.hpp"

namespace zov::platform {

struct MenuEntry {
  std::string id;  // empty for a separator
  std::string text;
  bool separator = false;
};

// An icon as its encoded image file (PNG); the shell decodes it.
struct IconImage {
  std::string_view png;  // static data: the packaged icon lives as long as the program
};

// How a window is opened. Options a shell has no counterpart for are ignored.
struct WindowSpec {
  std::string label;
  std::string title;
  std::string page;  // path of the packaged page, e.g. "index.html"
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorated = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool skip_taskbar = false;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool drag_drop = true;
};

// A packaged file served to the page by the shell's own URL scheme.
struct ServedFile {
  std::string_view bytes;
  std::string_view mime_type;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

enum class WindowEvent { CloseRequested, Other };
enum class RunEvent { Ready, ExitRequested, Exit, Other };

// The call's arguments: a JSON object (or nothing, read as an empty object),
// or a raw bytes payload.
struct BytesPayload {};
using InvokeArgs = std::variant<json::Value, BytesPayload>;

// One command call from the page. `answer` must be called exactly once,
// from any thread; the shell carries it to the page on the main thread.
struct InvokeCall {
  std::string command;
  InvokeArgs args;
  std::string window_label;
  // ok: `body` is compact JSON; failure: `body` is the sentence.
  std::function<void(bool ok, std::string body)> answer;
};

struct ShellHooks {
  std::function<Status()> setup;                                        // main thread, once, window exists
  std::function<void(std::string_view label, WindowEvent, bool& cancel)> window_event;
  std::function<bool(InvokeCall&)> invoke;  // false: not recognised ("Command {} not found")
  std::function<void(RunEvent)> run_event;
  std::function<void(const TrayIconEvent&)> tray_icon_event;
  std::function<void(std::string_view item_id)> tray_menu_event;
  // SIGTERM, SIGINT, SIGHUP or the system asking the application to end:
  // the program's own quit path. Unset: the shell ends the loop with code 0.
  std::function<void()> quit_signal;
};

class DesktopShell {
 public:
  virtual ~DesktopShell() = default;

  // The event loop, on the calling (main) thread, until an exit is requested.
  virtual int run(ShellHooks hooks) = 0;
  // Any thread: ends the event loop with `code`.
  virtual void request_exit(int code) = 0;

  // Main thread.
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Status show_window(std::string_view label) = 0;
  virtual Status hide_window(std::string_view label) = 0;
  virtual Status unminimize_window(std::string_view label) = 0;
  virtual Status focus_window(std::string_view label) = 0;
  virtual Status create_tray(std::string_view tray_id, const std::optional<IconImage>& icon,
                             std::string_view tooltip, const std::vector<MenuEntry>& menu,
                             bool menu_on_left_click) = 0;

  // Any thread; the change is carried over to the main thread.
  virtual bool has_tray(std::string_view tray_id) const = 0;
  virtual void set_tray_tooltip(std::string_view tray_id, std::string text) = 0;
  virtual void set_menu_item_text(std::string_view item_id, std::string text) = 0;
  virtual void emit_event(std::string_view event, std::string payload_json) = 0;
};

// What the desktop shell of this build is made with.
struct DesktopShellConfig {
  std::vector<WindowSpec> windows;
  // The packaged file for an exact absolute path ("/index.html"), or none.
  std::function<std::optional<ServedFile>(std::string_view path)> serve;
  std::optional<IconImage> window_icon;
};

// The build's desktop shell with its windows created (not yet shown). Needs a
// display; fails with the reason when the shell cannot start. Linked from the
// shell's own library (GTK here), so only the program pulls it in.
Result<std::unique_ptr<DesktopShell>> create_desktop_shell(DesktopShellConfig config);

}  // namespace zov::platform
