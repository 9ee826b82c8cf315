#include "platform/win32/desktop/win32_shell.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <map>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/app_browser.hpp"
#include "platform/data_dir.hpp"
#include "platform/env.hpp"
#include "platform/page_host.hpp"
#include "platform/win32/desktop/shell_window.hpp"
#include "platform/win32/launch.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform::win32shell {
namespace {

using win32util::narrow;
using win32util::widen;

// The top-level window class of every Chromium browser window.
constexpr wchar_t kBrowserWindowClass[] = L"Chrome_WidgetWin_1";
// A browser that is still starting is not started a second time when the
// window is asked for again meanwhile.
constexpr ULONGLONG kBrowserStartGraceMs = 20'000;

constexpr const char* kLoopEndedText = "프로그램이 종료되는 중이라 명령을 처리할 수 없습니다.";

std::optional<std::string> app_path_value(bool machine, std::string_view exe) {
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + widen(exe);
  const HKEY root = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  // The variables of an expandable value are expanded by the search itself.
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  DWORD size = 0;
  if (RegGetValueW(root, key.c_str(), nullptr, flags, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
    return std::nullopt;
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(root, key.c_str(), nullptr, flags, nullptr, buffer.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  buffer.resize(std::wcslen(buffer.c_str()));
  return narrow(buffer);
}

bool is_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

AppBrowserLookup system_lookup() {
  AppBrowserLookup lookup;
  lookup.app_path = app_path_value;
  lookup.env = [](std::string_view name) { return process_env_var(name); };
  lookup.is_file = is_file;
  return lookup;
}

std::wstring window_class(HWND hwnd) {
  wchar_t name[64] = {};
  int n = GetClassNameW(hwnd, name, 64);
  return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::wstring window_text(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  if (n <= 0) return {};
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  n = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

// The width and height of an icon's image.
std::pair<int, int> icon_size(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bitmap{};
  HBITMAP image = info.hbmColor ? info.hbmColor : info.hbmMask;
  int w = 0, h = 0;
  if (image && GetObjectW(image, sizeof bitmap, &bitmap)) {
    w = bitmap.bmWidth;
    h = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return {w, h};
}

// The program's icon resource at the system's icon size (32 for a metric
// below 1); when the executable carries none, the packaged PNG, from which
// Windows builds an icon too.
HICON load_app_icon(const std::optional<IconImage>& fallback) {
  int cx = GetSystemMetrics(SM_CXICON);
  int cy = GetSystemMetrics(SM_CYICON);
  if (cx < 1) cx = 32;
  if (cy < 1) cy = 32;
  HANDLE loaded = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, cx, cy,
                             LR_DEFAULTCOLOR);
  if (loaded) return static_cast<HICON>(loaded);
  if (fallback && !fallback->png.empty()) {
    auto* bytes = reinterpret_cast<PBYTE>(const_cast<char*>(fallback->png.data()));
    return CreateIconFromResourceEx(bytes, static_cast<DWORD>(fallback->png.size()), TRUE, 0x00030000, cx, cy,
                                    LR_DEFAULTCOLOR);
  }
  return nullptr;
}

void copy_tip(wchar_t (&out)[128], std::string_view text) {
  std::wstring wide = widen(text);
  std::size_t n = wide.size() < 127 ? wide.size() : 127;
  std::wmemcpy(out, wide.data(), n);
  out[n] = L'\0';
}

struct MenuCommand {
  UINT command = 0;
  std::string id;
  bool separator = false;
};

// One page call waiting for the main thread.
struct QueuedCall {
  enum class State { Waiting, Running, Done, Abandoned };
  std::mutex mu;
  std::condition_variable cv;
  State state = State::Waiting;
  bool recognised = false;
  InvokeCall* call = nullptr;  // the host thread's own, alive while it waits
};

}  // namespace

class Win32Shell final : public DesktopShell {
 public:
  explicit Win32Shell(DesktopShellConfig config) : config_(std::move(config)) {
    if (!config_.windows.empty()) window_wanted_ = config_.windows.front().visible;
  }
  // The shell lives as long as the program; the tray icon goes in run().
  ~Win32Shell() override = default;

  Status start();

  int run(ShellHooks hooks) override;
  void request_exit(int code) override;

  bool has_window(std::string_view label) const override { return find_spec(label) != nullptr; }
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> out;
    for (const auto& w : config_.windows) out.push_back(w.label);
    return out;
  }
  Status show_window(std::string_view label) override;
  Status hide_window(std::string_view label) override;
  Status unminimize_window(std::string_view label) override;
  Status focus_window(std::string_view label) override;
  Status create_tray(std::string_view tray_id, const std::optional<IconImage>& icon, std::string_view tooltip,
                     const std::vector<MenuEntry>& menu, bool menu_on_left_click) override;

  bool has_tray(std::string_view tray_id) const override {
    std::lock_guard lock(tray_mu_);
    return !tray_id_.empty() && tray_id_ == tray_id;
  }
  void set_tray_tooltip(std::string_view tray_id, std::string text) override;
  void set_menu_item_text(std::string_view item_id, std::string text) override;
  void emit_event(std::string_view event, std::string payload_json) override {
    if (host_) host_->emit_event(event, std::move(payload_json));
  }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);

  const WindowSpec* find_spec(std::string_view label) const {
    for (const auto& w : config_.windows)
      if (w.label == label) return &w;
    return nullptr;
  }
  bool is_main(std::string_view label) const {
    return !config_.windows.empty() && config_.windows.front().label == label;
  }
  static Status no_window(std::string_view label) { return fail(fmt::format("창 {}이(가) 없습니다.", label)); }

  // Runs `fn` on the main thread: at once when called there, else queued.
  // False when the loop can no longer be reached.
  bool on_main_thread(std::function<void()> fn);
  bool invoke_from_host(InvokeCall& call);
  void abandon_waiting_calls();

  // The browser window.
  Status launch_browser();
  bool browser_running() const;
  HWND browser_window();

  // The tray.
  bool add_tray_icon();
  void on_tray_message(LPARAM mouse_message);
  void show_tray_menu();
  void on_menu_command(UINT command);
  void remove_tray_icon();

  void safely(const char* /*what*/, const std::function<void()>& fn) {
    try {
      fn();
    } catch (...) {
      // A hook's fault must not end the message loop.
    }
  }
  void write_state();

  DesktopShellConfig config_;
  ShellHooks hooks_;
  std::unique_ptr<PageHost> host_;
  HWND hwnd_ = nullptr;
  DWORD main_thread_ = 0;
  UINT taskbar_created_ = 0;
  std::string state_file_;

  std::atomic<int> exit_code_{0};
  std::atomic<bool> exit_requested_{false};
  std::atomic<bool> loop_ended_{false};

  // Main thread only.
  bool window_wanted_ = true;
  bool loop_started_ = false;
  struct Browser {
    std::optional<AppBrowser> found;
    bool default_browser = false;
    win32util::Handle process;
    DWORD pid = 0;
    HWND hwnd = nullptr;
    int launches = 0;
    ULONGLONG launched_at = 0;
  } browser_;
  HICON icon_ = nullptr;
  HMENU menu_ = nullptr;
  std::vector<MenuCommand> menu_commands_;
  bool menu_on_left_click_ = false;
  bool tray_created_ = false;
  bool tray_shown_ = false;
  int tray_adds_ = 0;
  int menus_shown_ = 0;
  bool menu_open_ = false;
  int session_ends_ = 0;

  // Any thread.
  mutable std::mutex tray_mu_;
  std::string tray_id_;
  std::string tooltip_;
};

Status Win32Shell::start() {
  main_thread_ = GetCurrentThreadId();
  // ShellExecuteExW (the default browser, Explorer) wants COM on its thread.
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (auto path = process_env_var(kStateFileVariable); path && !path->empty()) state_file_ = *path;

  icon_ = load_app_icon(config_.window_icon);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Win32Shell::window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = icon_;
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail(fmt::format("창 클래스를 등록할 수 없습니다: {}", win32util::last_error_text()));
  // A real top-level window, never shown: a message-only window would miss
  // the system's end of session and Explorer's TaskbarCreated broadcast.
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"ZOV_AVODUZ", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  if (!hwnd_) return fail(fmt::format("프로그램 창을 만들 수 없습니다: {}", win32util::last_error_text()));
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  // Run elevated (for a repair), the window still hears Explorer restart.
  if (taskbar_created_) (void)ChangeWindowMessageFilterEx(hwnd_, taskbar_created_, MSGFLT_ALLOW, nullptr);

  PageHostConfig host;
  host.serve = config_.serve;
  host.invoke = [this](InvokeCall& call) { return invoke_from_host(call); };
  if (!config_.windows.empty()) host.window_label = config_.windows.front().label;
  auto started = start_page_host(std::move(host));
  if (!started) return fail(started.error());
  host_ = std::move(started).value();
  return ok_status();
}

LRESULT CALLBACK Win32Shell::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self || !self->hwnd_) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->handle(msg, wp, lp);
}

LRESULT Win32Shell::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kRunQueued: {
      std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lp));
      if (fn) safely("queued work", *fn);
      return 0;
    }
    case kEndLoop:
      PostQuitMessage(0);
      return 0;
    case kTrayCallback:
      if (wp == kTrayIconId) on_tray_message(lp);
      return 0;
    case WM_COMMAND:
      // A menu choice: no notification code, no control.
      if (HIWORD(wp) == 0 && lp == 0) on_menu_command(LOWORD(wp));
      return 0;
    case WM_QUERYENDSESSION:
      // The program ends with the session; nothing to save first.
      return TRUE;
    case WM_ENDSESSION:
      if (wp) {
        // Windows may end the process as soon as this returns: the quit path
        // (which closes the black box session with its end marker) runs now.
        ++session_ends_;
        safely("end of session", [&] {
          if (hooks_.quit_signal)
            hooks_.quit_signal();
          else
            request_exit(0);
        });
        remove_tray_icon();
        write_state();
      }
      return 0;
    case WM_CLOSE:
      // The hidden window is closed only with the program.
      return 0;
    default:
      if (taskbar_created_ && msg == taskbar_created_) {
        // Explorer restarted: its new taskbar knows no icon of ours.
        if (tray_created_) {
          add_tray_icon();
          write_state();
        }
        return 0;
      }
      return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}

bool Win32Shell::on_main_thread(std::function<void()> fn) {
  if (GetCurrentThreadId() == main_thread_) {
    safely("main-thread work", fn);
    return true;
  }
  if (loop_ended_) return false;
  auto* heap = new std::function<void()>(std::move(fn));
  if (!PostMessageW(hwnd_, kRunQueued, 0, reinterpret_cast<LPARAM>(heap))) {
    delete heap;
    return false;
  }
  return true;
}

bool Win32Shell::invoke_from_host(InvokeCall& call) {
  auto queued = std::make_shared<QueuedCall>();
  queued->call = &call;
  bool posted = on_main_thread([this, queued] {
    {
      std::lock_guard lock(queued->mu);
      if (queued->state == QueuedCall::State::Abandoned) return;
      queued->state = QueuedCall::State::Running;
    }
    bool recognised = false;
    InvokeCall& c = *queued->call;
    try {
      recognised = hooks_.invoke && hooks_.invoke(c);
    } catch (const std::exception& e) {
      c.answer(false, e.what());
      recognised = true;
    } catch (...) {
      c.answer(false, fmt::format("명령 {} 처리 중 알 수 없는 오류", c.command));
      recognised = true;
    }
    {
      std::lock_guard lock(queued->mu);
      queued->recognised = recognised;
      queued->state = QueuedCall::State::Done;
    }
    queued->cv.notify_all();
  });
  if (!posted) {
    call.answer(false, kLoopEndedText);
    return true;
  }
  std::unique_lock lock(queued->mu);
  while (queued->state != QueuedCall::State::Done) {
    if (queued->state == QueuedCall::State::Waiting && loop_ended_) {
      // The loop is gone, so the call will never run there.
      queued->state = QueuedCall::State::Abandoned;
      lock.unlock();
      call.answer(false, kLoopEndedText);
      return true;
    }
    // Woken by the answer; the period only bounds how late a call waiting at
    // the end of the program learns that the loop has gone.
    queued->cv.wait_for(lock, std::chrono::milliseconds(200));
  }
  return queued->recognised;
}

int Win32Shell::run(ShellHooks hooks) {
  hooks_ = std::move(hooks);
  main_thread_ = GetCurrentThreadId();
  if (hooks_.setup) {
    Status st = ok_status();
    try {
      st = hooks_.setup();
    } catch (const std::exception& e) {
      st = fail(e.what());
    } catch (...) {
      st = fail("set-up failed");
    }
    if (!st) {
      fmt::print(stderr, "error while running ZOV_AVODUZ application: {}\n", st.error());
      loop_ended_ = true;
      remove_tray_icon();
      return 1;
    }
  }
  // The window opens only now, so that a hidden start (set-up hides it)
  // never shows it at all.
  if (window_wanted_ && !exit_requested_ && !config_.windows.empty()) (void)launch_browser();
  if (!exit_requested_) loop_started_ = true;
  write_state();
  if (hooks_.run_event) safely("ready", [&] { hooks_.run_event(RunEvent::Ready); });
  if (!exit_requested_) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  loop_ended_ = true;
  if (hooks_.run_event) safely("exit", [&] { hooks_.run_event(RunEvent::Exit); });
  // The page cannot work without the program: its window goes too.
  if (HWND w = browser_window()) PostMessageW(w, WM_CLOSE, 0, 0);
  remove_tray_icon();
  write_state();
  return exit_code_;
}

void Win32Shell::request_exit(int code) {
  exit_code_ = code;
  exit_requested_ = true;
  if (hwnd_) PostMessageW(hwnd_, kEndLoop, 0, 0);
}

// --- the browser window ---

bool Win32Shell::browser_running() const {
  return browser_.process && WaitForSingleObject(browser_.process.get(), 0) == WAIT_TIMEOUT;
}

HWND Win32Shell::browser_window() {
  if (browser_.default_browser || config_.windows.empty()) return nullptr;
  const std::wstring title = widen(config_.windows.front().title);
  auto ours = [&](HWND w) {
    if (!IsWindow(w) || GetWindow(w, GW_OWNER) || window_class(w) != kBrowserWindowClass) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (browser_.pid && pid == browser_.pid) return true;
    // A browser started on a profile that already runs hands the window to
    // that instance and ends: then it is found by the page's title.
    return !browser_running() && window_text(w) == title;
  };
  if (browser_.hwnd && ours(browser_.hwnd)) return browser_.hwnd;
  browser_.hwnd = nullptr;
  if (!browser_.pid) return nullptr;
  struct Search {
    decltype(ours)* match;
    HWND found;
  } search{&ours, nullptr};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        // The app window is the visible one; the browser's other top-level
        // windows stay hidden.
        if (IsWindowVisible(w) && (*s->match)(w)) {
          s->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  browser_.hwnd = search.found;
  return search.found;
}

Status Win32Shell::launch_browser() {
  const WindowSpec& spec = config_.windows.front();
  const std::string url = host_->launch_url();
  // Looked for at every start: a browser may have been installed meanwhile.
  browser_.found = find_app_browser(system_lookup());
  if (browser_.found) {
    const std::string profile = path_to_text(zov_data_dir() / "browser");
    std::string error;
    auto started = win32util::start_process(browser_.found->path,
                                            app_window_args(url, profile, spec.width, spec.height), 0, error);
    if (started) {
      browser_.process.reset(started->process);
      browser_.pid = started->pid;
      browser_.hwnd = nullptr;
      browser_.default_browser = false;
      browser_.launched_at = GetTickCount64();
      ++browser_.launches;
      // The window may come to the front when it opens.
      (void)AllowSetForegroundWindow(started->pid);
      write_state();
      return ok_status();
    }
  }
  // Neither Edge nor Chrome: the page in a tab of the default browser.
  const std::wstring wide_url = widen(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide_url.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool opened = ShellExecuteExW(&info);
  browser_.process.reset();
  browser_.pid = 0;
  browser_.hwnd = nullptr;
  browser_.default_browser = true;
  browser_.launched_at = GetTickCount64();
  ++browser_.launches;
  write_state();
  if (!opened) return fail(fmt::format("창을 열 수 없습니다: {}", win32util::last_error_text()));
  return ok_status();
}

Status Win32Shell::show_window(std::string_view label) {
  if (!has_window(label)) return no_window(label);
  if (!is_main(label)) return ok_status();
  window_wanted_ = true;
  if (!loop_started_ && !exit_requested_) return ok_status();  // opened once set-up is done
  if (HWND w = browser_window()) {
    ShowWindow(w, SW_SHOW);
    write_state();
    return ok_status();
  }
  // A browser still starting brings its window itself.
  if (browser_running() && GetTickCount64() - browser_.launched_at < kBrowserStartGraceMs) return ok_status();
  // Closed by the user (or never opened): a new window.
  return launch_browser();
}

Status Win32Shell::hide_window(std::string_view label) {
  if (!has_window(label)) return no_window(label);
  if (!is_main(label)) return ok_status();
  window_wanted_ = false;
  if (HWND w = browser_window()) ShowWindow(w, SW_HIDE);
  write_state();
  return ok_status();
}

Status Win32Shell::unminimize_window(std::string_view label) {
  if (!has_window(label)) return no_window(label);
  if (HWND w = is_main(label) ? browser_window() : nullptr; w && IsIconic(w)) ShowWindow(w, SW_RESTORE);
  return ok_status();
}

Status Win32Shell::focus_window(std::string_view label) {
  if (!has_window(label)) return no_window(label);
  if (HWND w = is_main(label) ? browser_window() : nullptr) SetForegroundWindow(w);
  return ok_status();
}

// --- the tray ---

bool Win32Shell::add_tray_icon() {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hwnd_;
  nid.uID = kTrayIconId;
  nid.uFlags = NIF_MESSAGE | NIF_TIP | (icon_ ? NIF_ICON : 0);
  nid.uCallbackMessage = kTrayCallback;
  nid.hIcon = icon_;
  {
    std::lock_guard lock(tray_mu_);
    copy_tip(nid.szTip, tooltip_);
  }
  // A stale icon of ours (Explorer kept it) would refuse the add.
  (void)Shell_NotifyIconW(NIM_DELETE, &nid);
  tray_shown_ = Shell_NotifyIconW(NIM_ADD, &nid) != FALSE;
  if (tray_shown_) ++tray_adds_;
  return tray_shown_;
}

void Win32Shell::remove_tray_icon() {
  if (!tray_shown_) return;
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hwnd_;
  nid.uID = kTrayIconId;
  (void)Shell_NotifyIconW(NIM_DELETE, &nid);
  tray_shown_ = false;
}

Status Win32Shell::create_tray(std::string_view tray_id, const std::optional<IconImage>& /*icon*/,
                               std::string_view tooltip, const std::vector<MenuEntry>& menu,
                               bool menu_on_left_click) {
  if (tray_created_) return fail("트레이 아이콘이 이미 만들어졌습니다.");
  HMENU popup = CreatePopupMenu();
  if (!popup) return fail("트레이 메뉴를 만들 수 없습니다.");
  std::vector<MenuCommand> commands;
  UINT command = kFirstMenuCommand;
  for (const auto& entry : menu) {
    BOOL added = entry.separator ? AppendMenuW(popup, MF_SEPARATOR, 0, nullptr)
                                 : AppendMenuW(popup, MF_STRING | MF_ENABLED, command, widen(entry.text).c_str());
    if (!added) {
      DestroyMenu(popup);
      return fail(fmt::format("트레이 메뉴 항목을 만들 수 없습니다: {}", entry.id));
    }
    commands.push_back(MenuCommand{command, entry.id, entry.separator});
    ++command;
  }
  menu_ = popup;
  menu_commands_ = std::move(commands);
  menu_on_left_click_ = menu_on_left_click;
  {
    std::lock_guard lock(tray_mu_);
    tray_id_ = std::string(tray_id);
    tooltip_ = std::string(tooltip);
  }
  tray_created_ = true;
  // The icon image is the executable's own (the packaged one without it).
  // When the taskbar is not up yet (a start with Windows can come before
  // Explorer), the icon is added once it announces itself.
  add_tray_icon();
  write_state();
  return ok_status();
}

void Win32Shell::set_tray_tooltip(std::string_view tray_id, std::string text) {
  {
    std::lock_guard lock(tray_mu_);
    if (tray_id_.empty() || tray_id_ != tray_id) return;
    tooltip_ = text;
  }
  on_main_thread([this] {
    if (!tray_shown_) return;
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd_;
    nid.uID = kTrayIconId;
    nid.uFlags = NIF_TIP;
    {
      std::lock_guard lock(tray_mu_);
      copy_tip(nid.szTip, tooltip_);
    }
    (void)Shell_NotifyIconW(NIM_MODIFY, &nid);
    write_state();
  });
}

void Win32Shell::set_menu_item_text(std::string_view item_id, std::string text) {
  on_main_thread([this, id = std::string(item_id), text = std::move(text)] {
    if (!menu_) return;
    for (const auto& c : menu_commands_) {
      if (c.separator || c.id != id) continue;
      std::wstring wide = widen(text);
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_STRING;
      info.dwTypeData = wide.data();
      (void)SetMenuItemInfoW(menu_, c.command, FALSE, &info);
    }
    write_state();
  });
}

void Win32Shell::on_tray_message(LPARAM mouse_message) {
  TrayIconEvent event;
  using Kind = TrayIconEvent::Kind;
  switch (static_cast<UINT>(mouse_message)) {
    case WM_LBUTTONDOWN: event = {Kind::Click, MouseButton::Left, ButtonState::Down}; break;
    case WM_LBUTTONUP: event = {Kind::Click, MouseButton::Left, ButtonState::Up}; break;
    case WM_LBUTTONDBLCLK: event = {Kind::DoubleClick, MouseButton::Left, ButtonState::Up}; break;
    case WM_RBUTTONDOWN: event = {Kind::Click, MouseButton::Right, ButtonState::Down}; break;
    case WM_RBUTTONUP: event = {Kind::Click, MouseButton::Right, ButtonState::Up}; break;
    case WM_RBUTTONDBLCLK: event = {Kind::DoubleClick, MouseButton::Right, ButtonState::Up}; break;
    case WM_MBUTTONDOWN: event = {Kind::Click, MouseButton::Middle, ButtonState::Down}; break;
    case WM_MBUTTONUP: event = {Kind::Click, MouseButton::Middle, ButtonState::Up}; break;
    case WM_MBUTTONDBLCLK: event = {Kind::DoubleClick, MouseButton::Middle, ButtonState::Up}; break;
    case WM_MOUSEMOVE: event = {Kind::Move, MouseButton::Left, ButtonState::Up}; break;
    default: return;
  }
  if (hooks_.tray_icon_event) safely("tray icon", [&] { hooks_.tray_icon_event(event); });
  // The menu opens on the release of a right click (and of a left one only
  // when asked to).
  const bool released = event.kind == Kind::Click && event.state == ButtonState::Up;
  if (released && (event.button == MouseButton::Right || (event.button == MouseButton::Left && menu_on_left_click_)))
    show_tray_menu();
}

void Win32Shell::show_tray_menu() {
  if (!menu_) return;
  POINT at{};
  GetCursorPos(&at);
  // Without the foreground the menu would not close on a click elsewhere.
  SetForegroundWindow(hwnd_);
  ++menus_shown_;
  menu_open_ = true;
  write_state();
  // The choice comes back as WM_COMMAND, like any menu's.
  TrackPopupMenuEx(menu_, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, hwnd_, nullptr);
  menu_open_ = false;
  PostMessageW(hwnd_, WM_NULL, 0, 0);
  write_state();
}

void Win32Shell::on_menu_command(UINT command) {
  for (const auto& c : menu_commands_) {
    if (c.command != command || c.separator) continue;
    if (hooks_.tray_menu_event) safely("tray menu", [&] { hooks_.tray_menu_event(c.id); });
    return;
  }
}

// --- what tests outside the process read ---

void Win32Shell::write_state() {
  if (state_file_.empty() || GetCurrentThreadId() != main_thread_) return;
  nlohmann::json menu = nlohmann::json::array();
  for (const auto& c : menu_commands_) {
    if (c.separator) {
      menu.push_back({{"command", c.command}, {"separator", true}});
      continue;
    }
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 255;
    std::string shown = menu_ && GetMenuItemInfoW(menu_, c.command, FALSE, &info) ? narrow(text) : std::string();
    menu.push_back({{"command", c.command}, {"id", c.id}, {"text", shown}});
  }
  auto [icon_w, icon_h] = icon_size(icon_);
  std::string tooltip;
  {
    std::lock_guard lock(tray_mu_);
    tooltip = tooltip_;
  }
  HWND browser = browser_window();
  nlohmann::json state = {
      {"pid", GetCurrentProcessId()},
      {"window", static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hwnd_))},
      {"loop", loop_started_ && !loop_ended_},
      {"trayShown", tray_shown_},
      {"trayAdds", tray_adds_},
      {"tooltip", tooltip},
      {"icon", {{"width", icon_w}, {"height", icon_h}}},
      {"menu", menu},
      {"menusShown", menus_shown_},
      {"menuOpen", menu_open_},
      {"sessionEnds", session_ends_},
      {"browser",
       {{"launches", browser_.launches},
        {"kind", browser_.default_browser ? "default"
                 : !browser_.found        ? "none"
                 : browser_.found->kind == AppBrowserKind::Edge ? "edge"
                                                                : "chrome"},
        {"pid", browser_.pid},
        {"running", browser_running()},
        {"window", static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(browser))},
        {"visible", browser && IsWindowVisible(browser)}}},
  };
  const std::string text = state.dump();
  const std::wstring target = widen(state_file_);
  const std::wstring temp = target + L".tmp";
  HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  const bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
  CloseHandle(f);
  if (ok) MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

Result<std::unique_ptr<DesktopShell>> create_win32_shell(DesktopShellConfig config) {
  auto shell = std::make_unique<Win32Shell>(std::move(config));
  if (auto st = shell->start(); !st) return fail(st.error());
  return std::unique_ptr<DesktopShell>(std::move(shell));
}

}  // namespace zov::platform::win32shell

namespace zov::platform {

Result<std::unique_ptr<DesktopShell>> create_desktop_shell(DesktopShellConfig config) {
  return win32shell::create_win32_shell(std::move(config));
}

}  // namespace zov::platform
