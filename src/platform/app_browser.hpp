// How the page becomes a window of its own on Windows: a Chromium browser
// (Microsoft Edge, which every Windows 10/11 has, else Google Chrome) in app
// mode, showing the one page without browser chrome, with a profile of the
// program's own so that the window is a browser instance apart from the
// user's browsing. Without either browser the page opens in the default one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zov::platform {

enum class AppBrowserKind { Edge, Chrome };

struct AppBrowser {
  AppBrowserKind kind = AppBrowserKind::Edge;
  std::string path;
};

// What the search may look at: the default value of an App Paths key
// ("Software\Microsoft\Windows\CurrentVersion\App Paths\<exe>") of the user
// (machine = false) or of the machine, an environment variable, and whether
// a path names an existing file.
struct AppBrowserLookup {
  std::function<std::optional<std::string>(bool machine, std::string_view exe_name)> app_path;
  std::function<std::optional<std::string>(std::string_view name)> env;
  std::function<bool(const std::string& path)> is_file;
};

// Edge first, then Chrome; for each, the user's App Paths key, the machine's,
// then the usual install folders. A registered path may be quoted and may
// carry %VARIABLES%; only an existing file whose name is the browser's own
// executable counts.
std::optional<AppBrowser> find_app_browser(const AppBrowserLookup& lookup);

// The browser's arguments for the app window: the page's URL, the window's
// size, the profile folder, and the switches that keep it a quiet app window
// (no first-run page, no default-browser question, no sign-in or sync
// prompts, nothing left running in the background once the window is closed).
std::vector<std::string> app_window_args(std::string_view url, std::string_view profile_dir, int width, int height);

}  // namespace zov::platform
