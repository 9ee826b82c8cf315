/*
 * Checks which browser find_app_browser picks and which switches app_window_args builds, without
 * touching the real registry, environment or disk. Each table row fills a Machine, whose lookup()
 * turns its maps into the three callbacks the search asks, and names the expected kind and path,
 * or no browser at all. The window arguments are checked apart from that, from fixed inputs.
 */
#include "platform/app_browser.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zov::platform {
namespace {

// A machine described by its App Paths values, its variables and its files.
struct Machine {
  std::map<std::string, std::string> user_app_paths;
  std::map<std::string, std::string> machine_app_paths;
  std::map<std::string, std::string> env;
  std::set<std::string> files;

  // The callbacks capture this, so the Machine must outlive the returned lookup and stay where it
  // is. A missing key gives nullopt, not an empty string.
  AppBrowserLookup lookup() const {
    AppBrowserLookup l;
    l.app_path = [this](bool machine, std::string_view exe) -> std::optional<std::string> {
      const auto& table = machine ? machine_app_paths : user_app_paths;
      auto it = table.find(std::string(exe));
      if (it == table.end()) return std::nullopt;
      return it->second;
    };
    l.env = [this](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(std::string(name));
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    // An exact match on the text, case included. The quoted %ProgramFiles(x86)% row therefore
    // passes only when the quotes are gone and the variable is expanded before the file is asked
    // for.
    l.is_file = [this](const std::string& p) { return files.count(p) > 0; };
    return l;
  }
};

// The paths below start with these values, so a change here must be made there too.
const std::map<std::string, std::string> kFolders = {
    {"ProgramFiles", "C:\\Program Files"},
    {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
    {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
};
const std::string kEdgeX86 = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
const std::string kEdgeUser = "C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe";
const std::string kChrome = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";

TEST(AppBrowser, EdgeComesFirstThenChromeFromTheRegistryThenTheInstallFolders) {
  struct Case {
    const char* what;
    Machine machine;
    std::optional<AppBrowserKind> kind;
    std::string path;
  };
  // Machine is filled in member order: user paths, machine paths, variables, files. In the row
  // with the missing file, D:\gone\msedge.exe is registered but absent from files, so the answer
  // has to be kEdgeUser, reached through LOCALAPPDATA.
  const Case cases[] = {
      {"Edge only in its install folder", {{}, {}, kFolders, {kEdgeX86}}, AppBrowserKind::Edge, kEdgeX86},
      {"the user's App Paths value before the machine's",
       {{{"msedge.exe", "D:\\u\\msedge.exe"}}, {{"msedge.exe", kEdgeX86}}, kFolders, {"D:\\u\\msedge.exe", kEdgeX86}},
       AppBrowserKind::Edge,
       "D:\\u\\msedge.exe"},
      {"a quoted value with a variable",
       {{}, {{"msedge.exe", "\"%ProgramFiles(x86)%\\Microsoft\\Edge\\Application\\msedge.exe\""}}, kFolders, {kEdgeX86}},
       AppBrowserKind::Edge,
       kEdgeX86},
      {"a registered path whose file is gone falls through to the folders",
       {{{"msedge.exe", "D:\\gone\\msedge.exe"}}, {}, kFolders, {kEdgeUser}},
       AppBrowserKind::Edge,
       kEdgeUser},
      {"a registered file under another name does not count",
       {{{"msedge.exe", "D:\\u\\other.exe"}}, {}, kFolders, {"D:\\u\\other.exe", kChrome}},
       AppBrowserKind::Chrome,
       kChrome},
      {"Chrome when there is no Edge", {{}, {}, kFolders, {kChrome}}, AppBrowserKind::Chrome, kChrome},
      {"Chrome registered only", {{}, {{"chrome.exe", "E:\\c\\CHROME.EXE"}}, {}, {"E:\\c\\CHROME.EXE"}},
       AppBrowserKind::Chrome, "E:\\c\\CHROME.EXE"},
      {"neither: the default browser", {{}, {}, kFolders, {"C:\\Windows\\explorer.exe"}}, std::nullopt, ""},
      {"no variables: only the registry is searched", {{}, {}, {}, {kEdgeX86}}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto found = find_app_browser(c.machine.lookup());
    // This must come before *c.kind is read: past it, a found browser means the row has a kind. A
    // mismatch ends the whole test, so later rows do not run.
    ASSERT_EQ(found.has_value(), c.kind.has_value());
    if (!found) continue;
    EXPECT_EQ(found->kind, *c.kind);
    EXPECT_EQ(found->path, c.path);
  }
}

TEST(AppBrowser, TheWindowIsAnAppWindowOfItsOwnProfile) {
  auto args = app_window_args("http://127.0.0.1:5123/index.html?s=abc", "C:\\Data\\ZOV_AVODUZ\\browser", 1280, 820);
  ASSERT_FALSE(args.empty());
  // The page is the first argument, so nothing after it can be read as a URL.
  EXPECT_EQ(args.front(), "--app=http://127.0.0.1:5123/index.html?s=abc");
  // Only the place of the first argument matters; the set lets the rest come in another order or
  // with further switches.
  std::set<std::string> set(args.begin(), args.end());
  for (const char* expected : {"--window-size=1280,820", "--user-data-dir=C:\\Data\\ZOV_AVODUZ\\browser",
                               "--no-first-run", "--no-default-browser-check", "--disable-sync",
                               "--disable-background-mode"})
    EXPECT_TRUE(set.count(expected)) << expected;
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  for (const auto& a : args) EXPECT_EQ(a.rfind("--", 0), 0u) << "every argument is a switch: " << a;
}

}  // namespace
}  // namespace zov::platform
