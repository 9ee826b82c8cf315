// The commands against a fake `winget` found on PATH: a script that logs its
// arguments one per line, prints a fixture and ends with a chosen exit code.
#include <gtest/gtest.h>

#include "support/scratch.hpp"
#include "winget_mod/winget.hpp"

namespace zov::winget {
namespace {

class FakeWinget : public ::testing::Test {
 protected:
  // The script appends to the log, so a second run in the same test would add its lines after the
  // first. printf with %s writes an argument as it is, where echo could take one such as "-n" for
  // its own option. Without FAKE_WINGET_STDOUT nothing goes to stdout, and without
  // FAKE_WINGET_EXIT the code is 0.
  void SetUp() override {
    test::write_script(bin / "winget",
                       "for a in \"$@\"; do printf '%s\\n' \"$a\" >>\"$FAKE_WINGET_ARGV\"; done\n"
                       "[ -n \"$FAKE_WINGET_STDOUT\" ] && /bin/cat \"$FAKE_WINGET_STDOUT\"\n"
                       "printf 'stderr note \\n' >&2\n"
                       "exit \"${FAKE_WINGET_EXIT:-0}\"");
  }
  std::string logged() { return test::read_text(argv_log); }

  test::TempDir bin;
  std::filesystem::path argv_log = bin / "argv.log";
  // The fake comes first, ahead of any installed winget; the system folders stay for the tools a
  // script calls by name, such as sleep.
  test::ScopedEnv path{"PATH", bin.path().string() + ":/usr/bin:/bin"};
  test::ScopedEnv log{"FAKE_WINGET_ARGV", argv_log.string()};
};

TEST_F(FakeWinget, ListReadsTheRealFormOfTheTable) {
  test::ScopedEnv out{"FAKE_WINGET_STDOUT", std::string(ZOV_FIXTURES_DIR) + "/winget/upgrade_ko.txt"};
  // A failing exit code does not keep the list from being read.
  test::ScopedEnv code{"FAKE_WINGET_EXIT", "1"};
  auto apps = query_outdated_winget_apps();
  ASSERT_TRUE(apps) << apps.error();
  ASSERT_EQ(apps->size(), 7u);
  EXPECT_EQ(apps.value()[1], (WingetApp{"카카오톡", "Kakao.KakaoTalk", "3.9.0.3413", "4.0.0.3545", "winget"}));
  EXPECT_EQ(apps.value()[3].source, "msstore");
  EXPECT_EQ(logged(), "upgrade\n--accept-source-agreements\n");
}

TEST_F(FakeWinget, UpgradeGetsSevenArgumentsAndItsExitCode) {
  test::ScopedEnv out{"FAKE_WINGET_STDOUT", std::string(ZOV_FIXTURES_DIR) + "/winget/no_separator.txt"};
  test::ScopedEnv code{"FAKE_WINGET_EXIT", "3"};
  // Shell characters in the id are data: no shell ever sees them.
  auto r = run_winget_upgrade("  Foo.Bar;touch x $(id) ");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(logged(),
            "upgrade\n--id\nFoo.Bar;touch x $(id)\n--exact\n--silent\n--accept-package-agreements\n"
            "--accept-source-agreements\n");
  EXPECT_FALSE(std::filesystem::exists(bin / "x"));
  EXPECT_EQ(r->action_id, "winget:Foo.Bar;touch x $(id)");
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->exit_code, 3);
  const std::string printed = test::read_text(std::string(ZOV_FIXTURES_DIR) + "/winget/no_separator.txt");
  // Starting at byte 4 and taking six bytes less than the whole drops four bytes in front and two
  // at the end: a printed text of 100 bytes would leave bytes 4 to 97. The carriage returns inside
  // stay, as the next line shows.
  EXPECT_EQ(r->stdout_text, printed.substr(4, printed.size() - 6));
  EXPECT_EQ(r->stdout_text.rfind("- \r   \\ \r", 0), 0u);
  EXPECT_EQ(r->stderr_text, "stderr note");
}

TEST_F(FakeWinget, AListThatNeverEndsTimesOutAsSuch) {
  // This replaces the script from SetUp. exec turns the shell into sleep, so stopping that one
  // process ends everything; a sleep started as a child could live on and hold the output pipe
  // open. The header printed before the limit does not make the list succeed.
  test::write_script(bin / "winget", "echo 'Name  Id'; exec sleep 30");
  auto apps = query_outdated_winget_apps(std::chrono::milliseconds(500));
  ASSERT_FALSE(apps);
  EXPECT_EQ(apps.error(), "winget 실행 시간 초과: 제한 시간 500ms 안에 끝나지 않아 중지했습니다");
}

TEST(NoWinget, EachCommandFailsWithItsSentence) {
  test::TempDir empty;
  // Without the system folders even a winget installed on the machine is not found.
  test::ScopedEnv path{"PATH", empty.path().string()};
  auto list = query_outdated_winget_apps();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().rfind("winget 실행 실패 (설치 여부를 확인하세요): ", 0), 0u) << list.error();
  auto up = run_winget_upgrade("Foo.Bar");
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().rfind("winget 업그레이드 실행 실패: ", 0), 0u) << up.error();
}

}  // namespace
}  // namespace zov::winget
