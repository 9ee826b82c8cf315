// Drives zov-avoduz.exe from outside under Wine with the messages Windows
// itself would send: the tray icon's clicks, a menu choice, Explorer's
// restart, the end of the session; and looks at (or closes, or minimises)
// the top-level window of the browser the program started.
//   zov_shell_driver tray HWND lup|ldown|ldbl|rup|rdown|move
//   zov_shell_driver menu HWND COMMAND
//   zov_shell_driver cancel-menu HWND
//   zov_shell_driver taskbar-created HWND
//   zov_shell_driver end-session HWND      prints the answer to WM_QUERYENDSESSION
//   zov_shell_driver window PID            prints "visible W H", "hidden", "minimised" or "none"
//   zov_shell_driver close|minimise PID
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/desktop/shell_window.hpp"

namespace ws = zov::platform::win32shell;

namespace {

HWND parse_window(const char* text) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 10)));
}

HWND browser_window(DWORD pid) {
  struct Search {
    DWORD pid;
    HWND found;
  } s{pid, nullptr};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (owner == s->pid && std::wcscmp(cls, L"Chrome_WidgetWin_1") == 0) {
          s->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

int usage() {
  std::fprintf(stderr, "usage: zov_shell_driver tray|menu|cancel-menu|taskbar-created|end-session|window|close|minimise ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string verb = argv[1];
  if (verb == "tray" && argc == 4) {
    const std::string what = argv[3];
    UINT msg = what == "lup" ? WM_LBUTTONUP
             : what == "ldown" ? WM_LBUTTONDOWN
             : what == "ldbl" ? WM_LBUTTONDBLCLK
             : what == "rup" ? WM_RBUTTONUP
             : what == "rdown" ? WM_RBUTTONDOWN
             : what == "move" ? WM_MOUSEMOVE
                              : 0;
    if (!msg) return usage();
    return PostMessageW(parse_window(argv[2]), ws::kTrayCallback, ws::kTrayIconId, msg) ? 0 : 1;
  }
  if (verb == "menu" && argc == 4)
    return PostMessageW(parse_window(argv[2]), WM_COMMAND, MAKEWPARAM(std::atoi(argv[3]), 0), 0) ? 0 : 1;
  if (verb == "cancel-menu")
    return PostMessageW(parse_window(argv[2]), WM_CANCELMODE, 0, 0) ? 0 : 1;
  if (verb == "taskbar-created")
    return PostMessageW(parse_window(argv[2]), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) ? 0 : 1;
  if (verb == "end-session") {
    HWND w = parse_window(argv[2]);
    DWORD_PTR answer = 0;
    // The quit path stops the recorder before WM_ENDSESSION returns; the
    // limit only bounds a hang.
    if (!SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 120000, &answer)) return 1;
    std::printf("%s\n", answer ? "yes" : "no");
    std::fflush(stdout);
    if (!SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 120000, &answer)) return 1;
    return 0;
  }
  const DWORD pid = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
  HWND w = browser_window(pid);
  if (verb == "window") {
    if (!w) {
      std::printf("none\n");
    } else if (IsIconic(w)) {
      std::printf("minimised\n");
    } else if (IsWindowVisible(w)) {
      RECT r{};
      GetWindowRect(w, &r);
      std::printf("visible %ld %ld\n", r.right - r.left, r.bottom - r.top);
    } else {
      std::printf("hidden\n");
    }
    return 0;
  }
  if (verb == "close") return w && PostMessageW(w, WM_CLOSE, 0, 0) ? 0 : 1;
  if (verb == "minimise") return w && ShowWindow(w, SW_MINIMIZE) >= 0 ? 0 : 1;
  return usage();
}
