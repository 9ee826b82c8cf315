#include <gtest/gtest.h>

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
    test::ScopedEnv xc("XDG_CONFIG_HOME", "relative/ignored");
    test::ScopedEnv td("TMPDIR", std::nullopt);
    EXPECT_EQ(env_var("LOCALAPPDATA"), "/home/u/.local/share");
    EXPECT_EQ(env_var("APPDATA"), "/home/u/.config");
    EXPECT_EQ(env_var("USERPROFILE"), "/home/u");
    EXPECT_EQ(env_var("TEMP"), "/tmp");
    EXPECT_EQ(env_var("TMP"), "/tmp");
  }
  test::ScopedEnv xd("XDG_DATA_HOME", "/x/data");
  test::ScopedEnv xc("XDG_CONFIG_HOME", "/x/config");
  test::ScopedEnv td("TMPDIR", "/x/tmp");
  EXPECT_EQ(env_var("LOCALAPPDATA"), "/x/data");
  EXPECT_EQ(env_var("APPDATA"), "/x/config");
  EXPECT_EQ(env_var("TEMP"), "/x/tmp");
  test::ScopedEnv set("LOCALAPPDATA", "/given");
  EXPECT_EQ(env_var("LOCALAPPDATA"), "/given");
}

TEST(EnvVar, UnsetOrInvalidUnicodeIsNone) {
  test::ScopedEnv bad("ZOV_TEST_BAD", std::string("a\xff"));
  test::ScopedEnv gone("ZOV_TEST_GONE", std::nullopt);
  EXPECT_EQ(env_var("ZOV_TEST_BAD"), std::nullopt);
  EXPECT_EQ(env_var("ZOV_TEST_GONE"), std::nullopt);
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
  EXPECT_EQ(path_to_text(std::filesystem::path("/a/\xff" "b")), "/a/\xEF\xBF\xBD" "b");
  auto exe = current_exe();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(exe->filename(), "platform_tests");
  EXPECT_EQ(windows_temp_dir(), "/tmp");
}

}  // namespace
}  // namespace zov::platform
