// What the Windows shell's own window answers: the hidden top-level window
// that owns the tray icon, receives the tray's clicks and the menu's choices,
// the system's end of session and Explorer's "TaskbarCreated", and runs work
// handed over from other threads. Shared with the test driver, which sends
// the same messages the system would.
#pragma once

#include <windows.h>

namespace zov::platform::win32shell {

inline constexpr wchar_t kWindowClass[] = L"ZOV_AVODUZ.TrayWindow";

// The tray icon's callback message: lParam is the mouse message (the classic
// notify-icon protocol), wParam the icon's id.
inline constexpr UINT kTrayCallback = WM_APP + 1;
// Work from another thread: lParam owns a heap-held std::function.
inline constexpr UINT kRunQueued = WM_APP + 2;
// Ends the message loop.
inline constexpr UINT kEndLoop = WM_APP + 3;

inline constexpr UINT kTrayIconId = 1;
// The menu's entries are numbered from here in menu order (the separator
// takes its number too), as WM_COMMAND carries them.
inline constexpr UINT kFirstMenuCommand = 100;

// The application icon resource of the program.
inline constexpr WORD kAppIconResource = 32512;

// With ZOV_WIN_SHELL_STATE_FILE set, the shell writes what it shows there
// after every change (its window, the tray icon and its texts as the menu
// holds them, the browser it started), for tests outside the process.
inline constexpr char kStateFileVariable[] = "ZOV_WIN_SHELL_STATE_FILE";

}  // namespace zov::platform::win32shell
