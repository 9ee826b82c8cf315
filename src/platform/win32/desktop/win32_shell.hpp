// The Windows desktop shell: a Win32 message loop on the main thread with a
// hidden window of its own, the tray icon (Shell_NotifyIconW) and its menu,
// the page host serving the packaged page on 127.0.0.1, and the window: a
// Chromium browser (Edge, else Chrome) in app mode on the host's address, or
// the default browser when neither is installed.
//
// The page's command calls reach the program on the host's threads; the
// shell carries each one to the main thread, so the command handler runs
// there as it does in the Linux window. Tray texts and events may be changed
// from any thread.
//
// The browser window is not the program's own: closing it ends that browser
// instance (the program stays in the tray and keeps recording), and showing
// the window afterwards starts it again.
#pragma once

#include <memory>

#include "common/result.hpp"
#include "platform/shell.hpp"

namespace zov::platform::win32shell {

class Win32Shell;

// Needs the page host to start; fails with the reason otherwise.
Result<std::unique_ptr<DesktopShell>> create_win32_shell(DesktopShellConfig config);

}  // namespace zov::platform::win32shell
