/*
 * Checks which program and arguments open_in_explorer and shell_execute hand to the process
 * launcher, and which sentence they answer when they fail. Whether a program exists is settled by
 * real files in a temporary folder that is the whole PATH, while the launch itself goes to a fake
 * launcher that records it and answers with the outcome set by the test. A test therefore provides
 * its programs and sets the launcher's outcome first, then calls, then reads the record. The
 * record grows over a whole test, so its counts and indexes include earlier calls.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/fake_launcher.hpp"
#include "support/scoped_seam.hpp"
#include "support/scratch.hpp"
#include "win_native/win_native.hpp"

namespace zov::win_native {
namespace {

using Args = std::vector<std::string>;
using namespace std::string_literals;

// Programs on PATH are fake scripts in a temporary folder; launches are
// captured, never run.
class ShellAccess : public ::testing::Test {
 protected:
  // Makes the program findable. PATH holds nothing but bin, so a program that a test has not
  // provided counts as not installed, whatever the machine has.
  void provide(const std::string& program) { test::write_script(bin / program, "exit 0"); }

  test::TempDir dir;
  std::filesystem::path bin = dir / "bin";
  // The order of these members matters: dir comes before the paths built from it, and launcher
  // before scoped, which refers to it and so is destroyed first.
  test::ScopedEnv path{"PATH", (dir / "bin").string()};
  // An address is set, so the tests that provide gdbus see it tried, but its socket does not exist
  // and the desktop's real bus stays out of reach.
  test::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent")};
  test::FakeLauncher launcher;
  test::ScopedProcessLauncher scoped{launcher};
};

TEST_F(ShellAccess, FileIsShownSelectedFolderIsOpened) {
  provide("gdbus");
  test::write_text(dir / "logs/bb 1.jsonl", "x");
  const std::string folder_uri = "file://" + (dir / "logs").string();

  ASSERT_TRUE(open_in_explorer((dir / "logs/bb 1.jsonl").string()));
  ASSERT_TRUE(open_in_explorer((dir / "logs").string()));
  ASSERT_EQ(launcher.launches.size(), 2u);
  const Args common = {"call", "--session", "--timeout", "2", "--dest", "org.freedesktop.FileManager1", "--object-path",
                       "/org/freedesktop/FileManager1", "--method"};
  Args file_call = common, folder_call = common;
  // gdbus reads its method arguments as GVariant text, so the brackets and single quotes belong to
  // the argument: a list with one URI, then an empty startup id. The blank in "bb 1.jsonl" becomes
  // %20 in the URI.
  file_call.insert(file_call.end(),
                   {"org.freedesktop.FileManager1.ShowItems", "['" + folder_uri + "/bb%201.jsonl']", "''"});
  folder_call.insert(folder_call.end(), {"org.freedesktop.FileManager1.ShowFolders", "['" + folder_uri + "']", "''"});
  EXPECT_EQ(launcher.launches[0].program, "gdbus");
  EXPECT_EQ(launcher.launches[0].args, file_call);
  EXPECT_EQ(launcher.launches[1].args, folder_call);
}

TEST_F(ShellAccess, WithoutAFileManagerOnTheBusTheFolderOpensInstead) {
  provide("gdbus");
  provide("xdg-open");
  test::write_text(dir / "logs/a.txt", "x");
  // gdbus starts but ends with a failure, which is what leads on to xdg-open.
  launcher.captured_exit = 1;
  launcher.captured_stderr = "Error: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: no FileManager1";
  ASSERT_TRUE(open_in_explorer((dir / "logs/a.txt").string()));
  ASSERT_EQ(launcher.launches.size(), 2u);
  EXPECT_EQ(launcher.launches[0].program, "gdbus");
  EXPECT_EQ(launcher.launches[1].program, "xdg-open");
  // xdg-open cannot select a file, so it gets the folder that holds a.txt.
  EXPECT_EQ(launcher.launches[1].args, Args{"file://" + (dir / "logs").string()});

  // With nothing to fall back on, the bus's own complaint is the failure.
  std::filesystem::remove(bin / "xdg-open");
  auto st = open_in_explorer((dir / "logs").string());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "탐색기 열기 실패: " + launcher.captured_stderr);
}

TEST_F(ShellAccess, APathBeginningWithADashNeverBecomesAnOption) {
  provide("xdg-open");
  // Both variables have to go, because the session bus can also be found as the socket "bus" under
  // XDG_RUNTIME_DIR.
  test::ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  test::ScopedEnv no_runtime{"XDG_RUNTIME_DIR", std::nullopt};
  std::filesystem::create_directories(dir / "-rf");
  const auto old_cwd = std::filesystem::current_path();
  // The path has to be relative for the dash to come first, so the working folder is moved. It
  // belongs to the whole process and is put back before the assertion, which would leave the test
  // on failure.
  std::filesystem::current_path(dir.path());
  auto st = open_in_explorer("-rf");
  std::filesystem::current_path(old_cwd);
  ASSERT_TRUE(st) << st.error();
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].program, "xdg-open");
  EXPECT_EQ(launcher.launches[0].args, Args{"file://" + (dir / "-rf").string()});
}

TEST_F(ShellAccess, WithoutTheFileManagerInterfaceAFileOpensItsFolder) {
  provide("xdg-open");
  test::ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  test::ScopedEnv no_runtime{"XDG_RUNTIME_DIR", std::nullopt};
  test::write_text(dir / "a/b.txt", "x");
  ASSERT_TRUE(open_in_explorer((dir / "a/b.txt").string()));
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].args, Args{"file://" + (dir / "a").string()});
}

TEST_F(ShellAccess, MissingPathAndFailedLaunchHaveTheirSentences) {
  const std::string missing = (dir / "nope").string();
  auto st = open_in_explorer(missing);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "경로를 찾을 수 없습니다: " + missing);
  EXPECT_TRUE(launcher.launches.empty());

  // A dangling link: its metadata is read through the link.
  std::filesystem::create_symlink(dir / "gone", dir / "link");
  // The link itself exists but its target does not, and that counts as a missing path.
  EXPECT_EQ(open_in_explorer((dir / "link").string()).error(), "경로를 찾을 수 없습니다: " + (dir / "link").string());

  // A NUL inside: the part before it exists, but the path names no file.
  for (const std::string& cut : {dir.path().string() + "\0/../x"s, "/etc/passwd\0/../../x"s}) {
    // The s suffix keeps the NUL and what follows it in the string. Handed on as a C string, the
    // second path would shrink to "/etc/passwd", an existing file, and be opened.
    st = open_in_explorer(cut);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "경로를 찾을 수 없습니다: " + cut);
  }
  // Cut at the NUL, this would run /bin/sh; it is answered with 2, the code for a program not
  // found.
  EXPECT_EQ(shell_execute("open", "/bin/sh\0x"s, "").error(), "ShellExecuteW 실행 실패 (코드 2)");
  EXPECT_TRUE(launcher.launches.empty());

  provide("gdbus");
  // The path and gdbus both exist now, so the start itself is what fails, and the launcher's text
  // follows the prefix.
  launcher.fail_with = "No such file or directory (os error 2)";
  st = open_in_explorer(dir.path().string());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "탐색기 열기 실패: No such file or directory (os error 2)");
}

TEST_F(ShellAccess, ShellExecuteRunsProgramsOpensDocumentsAndReportsCodes) {
  // No such program is on PATH, so the call fails before the launcher. Neither this call nor the
  // "print" call below adds to the four launches counted later.
  auto st = shell_execute("open", "powershell.exe", "-NoExit -Command \"x\"");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "ShellExecuteW 실행 실패 (코드 2)");

  provide("tool");
  provide("xdg-open");
  provide("pkexec");
  // The parameter text is split as a command line: the quotes hold "two words" together and are
  // then dropped, giving three arguments.
  ASSERT_TRUE(shell_execute("open", "tool", "-a \"two words\" b"));
  // "runas" puts pkexec in front, with the full path of the tool as its argument.
  ASSERT_TRUE(shell_execute("runas", "tool", ""));
  test::write_text(dir / "report.html", "<p>");
  // A file that is no program goes to xdg-open as a file URI; the web address below is passed on
  // unchanged, with an empty verb.
  ASSERT_TRUE(shell_execute("open", (dir / "report.html").string(), ""));
  ASSERT_TRUE(shell_execute("", "https://example.org/x", ""));
  EXPECT_EQ(shell_execute("print", "tool", "").error(), "ShellExecuteW 실행 실패 (코드 31)");

  ASSERT_EQ(launcher.launches.size(), 4u);
  EXPECT_EQ(launcher.launches[0].program, (bin / "tool").string());
  EXPECT_EQ(launcher.launches[0].args, (Args{"-a", "two words", "b"}));
  EXPECT_EQ(launcher.launches[1].program, "pkexec");
  EXPECT_EQ(launcher.launches[1].args, Args{(bin / "tool").string()});
  EXPECT_EQ(launcher.launches[2].program, "xdg-open");
  EXPECT_EQ(launcher.launches[2].args, Args{"file://" + (dir / "report.html").string()});
  EXPECT_EQ(launcher.launches[3].args, Args{"https://example.org/x"});

  // The code follows the kind of the failure the launcher reports, never
  // the words of its description.
  struct Case {
    platform::StartError kind;
    std::string text;
    std::string_view code;
  };
  // The first and fourth rows share one text but differ in kind, and give 5 and 31. The last row
  // has a text of another language and still gives 5.
  const Case cases[] = {
      {platform::StartError::AccessDenied, "Permission denied (os error 13)", "5"},
      {platform::StartError::NotFound, "No such file or directory (os error 2)", "2"},
      {platform::StartError::OutOfMemory, "Cannot allocate memory (os error 12)", "8"},
      {platform::StartError::Other, "Permission denied (os error 13)", "31"},
      {platform::StartError::AccessDenied, "권한이 없습니다", "5"},
  };
  for (const auto& c : cases) {
    launcher.fail_with = c.text;
    launcher.fail_kind = c.kind;
    EXPECT_EQ(shell_execute("open", "tool", "").error(), fmt::format("ShellExecuteW 실행 실패 (코드 {})", c.code)) << c.text;
  }
}

}  // namespace
}  // namespace zov::win_native
