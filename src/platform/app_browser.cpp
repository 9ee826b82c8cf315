#include "platform/app_browser.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace zov::platform {
namespace {

struct BrowserPlace {
  AppBrowserKind kind;
  std::string_view exe;
  // Install folders below a base folder named by an environment variable.
  std::vector<std::pair<std::string_view, std::string_view>> folders;
};

const std::vector<BrowserPlace>& places() {
  static const std::vector<BrowserPlace> list = {
      {AppBrowserKind::Edge,
       "msedge.exe",
       {{"ProgramFiles(x86)", "Microsoft\\Edge\\Application"},
        {"ProgramFiles", "Microsoft\\Edge\\Application"},
        {"LOCALAPPDATA", "Microsoft\\Edge\\Application"}}},
      {AppBrowserKind::Chrome,
       "chrome.exe",
       {{"ProgramFiles", "Google\\Chrome\\Application"},
        {"ProgramFiles(x86)", "Google\\Chrome\\Application"},
        {"LOCALAPPDATA", "Google\\Chrome\\Application"}}},
  };
  return list;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view file_name(std::string_view path) {
  auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// %NAME% replaced by the variable's value; an unknown one stays as written.
std::string expand(std::string_view text, const AppBrowserLookup& lookup) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto open = text.find('%', i);
    if (open == std::string_view::npos) break;
    auto close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    std::string_view name = text.substr(open + 1, close - open - 1);
    std::optional<std::string> value = name.empty() || !lookup.env ? std::nullopt : lookup.env(name);
    if (value)
      out += *value;
    else
      out.append(text.substr(open, close - open + 1));
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

std::string registered_path(std::string_view raw, const AppBrowserLookup& lookup) {
  std::string_view v = raw;
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return expand(v, lookup);
}

}  // namespace

std::optional<AppBrowser> find_app_browser(const AppBrowserLookup& lookup) {
  auto usable = [&](const std::string& path, std::string_view exe) {
    return !path.empty() && equal_ignoring_case(file_name(path), exe) && lookup.is_file && lookup.is_file(path);
  };
  for (const BrowserPlace& place : places()) {
    if (lookup.app_path) {
      for (bool machine : {false, true}) {
        std::optional<std::string> raw = lookup.app_path(machine, place.exe);
        if (!raw) continue;
        std::string path = registered_path(*raw, lookup);
        if (usable(path, place.exe)) return AppBrowser{place.kind, path};
      }
    }
    for (const auto& [variable, folder] : place.folders) {
      std::optional<std::string> base = lookup.env ? lookup.env(variable) : std::nullopt;
      if (!base || base->empty()) continue;
      std::string path = fmt::format("{}\\{}\\{}", *base, folder, place.exe);
      if (usable(path, place.exe)) return AppBrowser{place.kind, path};
    }
  }
  return std::nullopt;
}

std::vector<std::string> app_window_args(std::string_view url, std::string_view profile_dir, int width, int height) {
  return {
      fmt::format("--app={}", url),
      fmt::format("--window-size={},{}", width, height),
      fmt::format("--user-data-dir={}", profile_dir),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-sync",
      "--disable-background-mode",
  };
}

}  // namespace zov::platform
