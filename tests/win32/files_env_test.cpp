// Durable replace, environment and paths, ShellExecuteW and Explorer.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "child_modes.hpp"
#include "platform/durable_file.hpp"
#include "platform/env.hpp"
#include "platform/shell_exec.hpp"

namespace zov::platform {
namespace {

namespace fs = std::filesystem;

// Exercises the platform layer against the real file system, environment and shell. The
// durable-write and shell tests run in a fixture that gives each one an empty folder; the former
// read files back byte for byte and count directory entries to find leftovers. The environment and
// path tests need no folder and check that Korean text and Windows paths come through unchanged.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / fs::path(u8"zov-win32-테스트");
    // The folder name is fixed, so whatever an aborted run left is cleared before the test starts.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

using DurableReplace = TempDir;

TEST_F(DurableReplace, ReplacesAndLeavesNoTemporaryFile) {
  const fs::path target = dir_ / "settings.json";
  ASSERT_TRUE(write_file_durably(target, "{\"a\":1}"));
  EXPECT_EQ(slurp(target), "{\"a\":1}");
  const std::string bigger(200'000, 'x');
  ASSERT_TRUE(write_file_durably(target, bigger));
  EXPECT_EQ(slurp(target), bigger);
  // An empty text is still a write: the 200,000 old bytes must go, leaving a file of size 0.
  ASSERT_TRUE(write_file_durably(target, ""));
  EXPECT_EQ(fs::file_size(target), 0u);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(DurableReplace, FailureKeepsTheOldFileAndSaysWhy) {
  const fs::path target = dir_ / "busy";
  fs::create_directory(target);  // a folder cannot be replaced by a file
  const auto st = write_file_durably(target, "data");
  ASSERT_FALSE(st);
  EXPECT_FALSE(st.error().empty());
  EXPECT_TRUE(fs::is_directory(target));
  const auto missing = write_file_durably(dir_ / "no-such-folder" / "f.txt", "data");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file left behind";
}

TEST(Environment, VariablesAsTheyAre) {
  ASSERT_EQ(_wputenv_s(L"ZOV_TEST_VALUE", L"C:\\사용자\\값"), 0);
  EXPECT_EQ(env_var("ZOV_TEST_VALUE"), "C:\\사용자\\값");
  ASSERT_EQ(_wputenv_s(L"ZOV_TEST_VALUE", L""), 0);  // removes it
  EXPECT_EQ(env_var("ZOV_TEST_VALUE"), std::nullopt);

  const auto local = env_var("LOCALAPPDATA");
  ASSERT_TRUE(local);
  // Characters 1 and 2 are compared, so any drive letter passes.
  EXPECT_EQ(local->substr(1, 2), ":\\") << *local;  // a Windows path, not an XDG folder
  EXPECT_TRUE(env_var("USERPROFILE"));
}

TEST(Paths, WindowsPathsStayAsTheyAre) {
  EXPECT_EQ(map_windows_path("C:\\Windows\\Minidump").native(), L"C:\\Windows\\Minidump");
  EXPECT_EQ(windows_temp_dir().native(), L"C:\\Windows\\Temp");
  EXPECT_EQ(path_to_text(fs::path(L"C:\\사용자\\a.txt")), "C:\\사용자\\a.txt");
  // A lone surrogate has no UTF-8 form and becomes U+FFFD, bytes EF BF BD. The literal is split
  // because b is a hex digit and would otherwise join the last escape.
  EXPECT_EQ(path_to_text(fs::path(std::wstring{L'a', wchar_t(0xD800), L'b'})), "a\xEF\xBF\xBD" "b");

  const auto exe = current_exe();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_TRUE(fs::is_regular_file(exe.value()));
  EXPECT_EQ(exe->filename().string(), "win32_platform_tests.exe");
}

using Shell = TempDir;

TEST_F(Shell, ShellExecuteAnswersItsCode) {
  // ShellExecuteW reports success with a value above 32, so 32 or less means failure.
  EXPECT_LE(shell_execute("open", (dir_ / "no-such-file.exe").string(), ""), 32);
  // A program that ends at once: the code is above 32 and nothing is awaited.
  EXPECT_GT(shell_execute("open", path_to_text(wintest::self_exe()), std::string(wintest::kChildFlag) + "echo-args"),
            32);
}

TEST_F(Shell, ExplorerStartsForAFileAndAFolder) {
  const fs::path file = dir_ / "report file.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Explorer gets it.
  std::ofstream(file) << "x";
  EXPECT_TRUE(show_in_file_manager(file, true));
  EXPECT_TRUE(show_in_file_manager(dir_, false));
}

}  // namespace
}  // namespace zov::platform
