/*
 * Checks how Windows-style variables and paths are resolved on Linux, and where the program's data
 * folder is placed. The tests change the environment of the process itself through scoped
 * overrides, which are undone in reverse order. The data folder test works in a temporary
 * directory and looks at the real owner and mode bits of what was created.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/data_dir.hpp"
#include "platform/env.hpp"
#include "support/scratch.hpp"

namespace zov::platform {
namespace {

TEST(EnvVar, WindowsVariablesFallBackToTheirXdgCounterparts) {
  test::ScopedEnv home("HOME", "/home/u");
  test::ScopedEnv lad("LOCALAPPDATA", std::nullopt);
  test::ScopedEnv ad("APPDATA", std::nullopt);
  test::ScopedEnv up("USERPROFILE", std::nullopt);
  test::ScopedEnv temp("TEMP", std::nullopt);
  test::ScopedEnv tmp("TMP", std::nullopt);
  {
    test::ScopedEnv xd("XDG_DATA_HOME", std::nullopt);
    // The XDG rules ask for absolute paths, so this relative value is passed over and APPDATA
    // resolves to .config below HOME.
    test::ScopedEnv xc("XDG_CONFIG_HOME", "relative/ignored");
    test::ScopedEnv td("TMPDIR", std::nullopt);
    EXPECT_EQ(env_var("LOCALAPPDATA"), "/home/u/.local/share");
    EXPECT_EQ(env_var("APPDATA"), "/home/u/.config");
    EXPECT_EQ(env_var("USERPROFILE"), "/home/u");
    EXPECT_EQ(env_var("TEMP"), "/tmp");
    EXPECT_EQ(env_var("TMP"), "/tmp");
  }
  // The block above has ended and its overrides with it, so each XDG variable now has a usable
  // value and takes precedence over the path built from HOME.
  test::ScopedEnv xd("XDG_DATA_HOME", "/x/data");
  test::ScopedEnv xc("XDG_CONFIG_HOME", "/x/config");
  test::ScopedEnv td("TMPDIR", "/x/tmp");
  EXPECT_EQ(env_var("LOCALAPPDATA"), "/x/data");
  EXPECT_EQ(env_var("APPDATA"), "/x/config");
  EXPECT_EQ(env_var("TEMP"), "/x/tmp");
  // A Windows variable that is really set wins over its XDG counterpart.
  test::ScopedEnv set("LOCALAPPDATA", "/given");
  EXPECT_EQ(env_var("LOCALAPPDATA"), "/given");
}

TEST(EnvVar, UnsetOrInvalidUnicodeIsNone) {
  test::ScopedEnv bad("ZOV_TEST_BAD", std::string("a\xff"));
  test::ScopedEnv gone("ZOV_TEST_GONE", std::nullopt);
  EXPECT_EQ(env_var("ZOV_TEST_BAD"), std::nullopt);
  EXPECT_EQ(env_var("ZOV_TEST_GONE"), std::nullopt);
  // The text ends in the first byte of a two-byte UTF-8 sequence. A variable that is set but
  // unreadable gives none; it does not fall back to the XDG value as an unset one would.
  test::ScopedEnv lad("LOCALAPPDATA", std::string("/d\xc3"));
  EXPECT_EQ(env_var("LOCALAPPDATA"), std::nullopt);
}

TEST(MapWindowsPath, DriveCMapsOntoTheSystemDriveFolder) {
  {
    test::ScopedEnv drive("ZOV_SYSTEM_DRIVE", std::nullopt);
    EXPECT_EQ(map_windows_path("C:\\Windows\\Minidump"), "/Windows/Minidump");
  }
  test::ScopedEnv drive("ZOV_SYSTEM_DRIVE", "/mnt/win");
  struct {
    const char* in;
    const char* out;
  } table[] = {
      {"C:\\Windows\\Logs\\CBS\\CBS.log", "/mnt/win/Windows/Logs/CBS/CBS.log"},
      {"c:/Windows", "/mnt/win/Windows"},
      {"\\\\?\\C:\\Users\\x", "/mnt/win/Users/x"},
      {"C:", "/mnt/win"},
      {"relative\\dir", "relative/dir"},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(t.in);
    EXPECT_EQ(map_windows_path(t.in), std::filesystem::path(t.out));
  }
}

TEST(Paths, TextRepairAndTheRunningProgram) {
  // The invalid byte becomes U+FFFD, three bytes in UTF-8. The literals are split because the
  // letter b would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(path_to_text(std::filesystem::path("/a/\xff" "b")), "/a/\xEF\xBF\xBD" "b");
  auto exe = current_exe();
  ASSERT_TRUE(exe) << exe.error();
  // This ties the test to the name of its own executable, so renaming the test program means
  // changing it here.
  EXPECT_EQ(exe->filename(), "platform_tests");
  EXPECT_EQ(windows_temp_dir(), "/tmp");
}

// Mode bits and owner of a path (not followed when a link).
struct Stat {
  bool dir = false;
  unsigned mode = 0;
  unsigned uid = 0;
};
// Uses lstat, so a link is reported as a link and not as the folder it points to. A failed call is
// recorded as a test failure but still returns zeros.
Stat stat_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {S_ISDIR(st.st_mode), static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_uid)};
}

TEST(DataDir, WithoutAUsableLocalAppDataTheFolderIsPrivateToTheUser) {
  test::TempDir tmp;
  test::ScopedEnv td("TMPDIR", tmp.path().string());
  // With HOME and XDG_DATA_HOME gone, LOCALAPPDATA has nothing to fall back on, and the folder has
  // to go below TMPDIR under a name with the user's id.
  test::ScopedEnv xd("XDG_DATA_HOME", std::nullopt);
  test::ScopedEnv home("HOME", std::nullopt);
  const auto wanted = tmp / ("ZOV_AVODUZ-" + std::to_string(::geteuid()));
  const struct {
    std::string label;
    std::optional<std::string> local_app_data;
  } envs[] = {{"unset, no HOME", std::nullopt}, {"not valid Unicode", std::string("/home/u\xff")}};
  for (const auto& e : envs) {
    test::ScopedEnv lad("LOCALAPPDATA", e.local_app_data);
    // Removed before each round, so that the mode and owner checked below belong to a folder made
    // in that round.
    std::filesystem::remove_all(wanted);
    EXPECT_EQ(zov_data_dir(), wanted) << e.label;
    const Stat st = stat_of(wanted);
    EXPECT_TRUE(st.dir) << e.label;
    EXPECT_EQ(st.mode, 0700u) << e.label;
    EXPECT_EQ(st.uid, ::geteuid()) << e.label;
  }
  test::ScopedEnv lad("LOCALAPPDATA", std::nullopt);

  // Ours but open to others: closed again.
  ::chmod(wanted.c_str(), 0777);
  EXPECT_EQ(zov_data_dir(), wanted);
  EXPECT_EQ(stat_of(wanted).mode, 0700u);

  // Taken by a link (or, when the test may change owners, by another user):
  // a fresh private folder, the taken one untouched.
  std::vector<std::string> takers = {"link"};
  // Only root may give a folder to another user, so the second case is left out for ordinary
  // users.
  if (::geteuid() == 0) takers.push_back("other user");
  for (const auto& taker : takers) {
    std::filesystem::remove_all(wanted);
    std::filesystem::create_directories(tmp / "elsewhere");
    if (taker == "link") {
      std::filesystem::create_directory_symlink(tmp / "elsewhere", wanted);
    } else {
      std::filesystem::create_directory(wanted);
      ASSERT_EQ(::chown(wanted.c_str(), 65534, 65534), 0);
    }
    const auto chosen = zov_data_dir();
    EXPECT_NE(chosen, wanted) << taker;
    EXPECT_EQ(chosen.parent_path(), tmp.path()) << taker;
    // The substitute keeps the usual name and adds a dash and a suffix, next to the taken one.
    EXPECT_TRUE(chosen.filename().string().starts_with(wanted.filename().string() + "-")) << taker;
    const Stat st = stat_of(chosen);
    EXPECT_TRUE(st.dir) << taker;
    EXPECT_EQ(st.mode, 0700u) << taker;
    EXPECT_EQ(st.uid, ::geteuid()) << taker;
    // A second call must give the same folder, or one run would spread its data over several.
    EXPECT_EQ(zov_data_dir(), chosen) << taker << ": the same substitute for the rest of the run";
    // Clears the substitute, so the next round has to make one again.
    std::filesystem::remove_all(chosen);
    std::filesystem::remove_all(tmp / "elsewhere");
  }
}

}  // namespace
}  // namespace zov::platform
