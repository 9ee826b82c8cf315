// The winget commands on Windows through the real CreateProcessW path: a copy
// of this executable named winget.exe on PATH plays winget (see
// repair_win32_main.cpp).
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "child_modes.hpp"
#include "common/text.hpp"
#include "platform/env.hpp"
#include "support/scratch.hpp"
#include "winget_mod/winget.hpp"

namespace zov::winget {
namespace {

namespace fs = std::filesystem;

// Members are built in the order of their declaration, before the constructor body runs: bin and
// log need dir, and PATH needs bin. PATH therefore names bin before the folder exists, which is
// fine because the lookup comes later, in the test body.
class WingetOnWindows : public ::testing::Test {
 protected:
  WingetOnWindows() {
    fs::create_directories(bin);
    fs::copy_file(wintest::self_exe(), bin / "winget.exe");
  }

  test::TempDir dir;
  fs::path bin = dir / "bin";
  fs::path log = dir / "args.log";
  // bin stands first in PATH, so the copy in it is found before an installed winget. An unset PATH
  // counts as empty text.
  test::ScopedEnv path{"PATH", platform::path_to_text(bin) + ";" + platform::env_var("PATH").value_or("")};
  test::ScopedEnv fake_log{"ZOV_FAKE_LOG", platform::path_to_text(log)};
};

TEST_F(WingetOnWindows, ListReadsTheTableWingetPrints) {
  test::ScopedEnv out{"ZOV_FAKE_STDOUT", std::string(ZOV_FIXTURES_DIR) + "/winget/upgrade_en_lf.txt"};
  auto apps = query_outdated_winget_apps();
  ASSERT_TRUE(apps) << apps.error();
  ASSERT_EQ(apps->size(), 4u);
  EXPECT_EQ(apps.value()[0], (WingetApp{"Notepad++", "Notepad++.Notepad++", "8.5.8", "8.6", "winget"}));
  EXPECT_EQ(apps.value()[3], (WingetApp{"Last Row", "Vendor.Last", "1.0", "1.1", "msstore"}));
  EXPECT_EQ(test::read_text(log), "winget.exe|upgrade|--accept-source-agreements|\n");
}

TEST_F(WingetOnWindows, UpgradeIdWithQuotesAndSwitchesStaysOneArgument) {
  // 0x8A150011 is 2316632081 as an unsigned number, more than an int32 can hold. The same 32 bits
  // read as signed give -1978335215, the value expected below.
  test::ScopedEnv code{"ZOV_FAKE_EXIT", std::to_string(0x8A150011u)};
  auto r = run_winget_upgrade(R"( Foo "x y" --override "/S" a\\ )");
  ASSERT_TRUE(r) << r.error();
  // CreateProcessW takes a single command line, so the quotes inside the id and the two
  // backslashes at its end must be escaped for the child to split it back into the same argument.
  // The blanks around the id are trimmed first.
  EXPECT_EQ(test::read_text(log),
            "winget.exe|upgrade|--id|Foo \"x y\" --override \"/S\" a\\\\|--exact|--silent|"
            "--accept-package-agreements|--accept-source-agreements|\n");
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->exit_code, static_cast<std::int32_t>(0x8A150011u));
  EXPECT_LT(r->exit_code, 0);
}

// winget writing UTF-16LE into the pipe, a cut id among the rows.
TEST_F(WingetOnWindows, Utf16OutputIsReadAndACutIdIsNotOffered) {
  const std::string table =
      "이름  ID  버전  사용 가능  원본\r\n------------------------------\r\n"
      "카카오톡  Kakao.KakaoTalk  3.9  4.0  winget\r\n"
      "Very Long Application  Vendor.VeryLongApplicat…  1.0  2.0  winget\r\n";
  std::string bytes = "\xFF\xFE";
  // Low byte first: 이 is U+C774 and becomes the bytes 74 C7.
  for (char16_t u : text::utf8_to_utf16(table)) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  // Binary mode matters: a text stream on Windows writes byte 0A as 0D 0A, which would shift the
  // UTF-16 units after the first line end by one byte. The inner block closes the file before it
  // is read.
  const fs::path file = dir / "utf16.txt";
  { std::ofstream(file, std::ios::binary) << bytes; }
  test::ScopedEnv out{"ZOV_FAKE_STDOUT", platform::path_to_text(file)};
  test::ScopedEnv binary{"ZOV_FAKE_BINARY", "1"};
  auto apps = query_outdated_winget_apps();
  ASSERT_TRUE(apps) << apps.error();
  EXPECT_EQ(apps.value(), (std::vector<WingetApp>{{"카카오톡", "Kakao.KakaoTalk", "3.9", "4.0", "winget"}}));
}

TEST_F(WingetOnWindows, AListThatNeverEndsTimesOutAsSuch) {
  test::ScopedEnv sleep{"ZOV_FAKE_SLEEP", "1"};
  auto apps = query_outdated_winget_apps(std::chrono::milliseconds(3000));
  ASSERT_FALSE(apps);
  EXPECT_EQ(apps.error(), "winget 실행 시간 초과: 제한 시간 3000ms 안에 끝나지 않아 중지했습니다");
}

TEST(WingetAbsentOnWindows, EachCommandFailsWithItsSentence) {
  test::TempDir empty;
  // PATH is replaced, not extended. The errors are compared by their beginning, since the reason
  // that follows comes from the system.
  test::ScopedEnv path{"PATH", platform::path_to_text(empty.path())};
  auto list = query_outdated_winget_apps();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().rfind("winget 실행 실패 (설치 여부를 확인하세요): ", 0), 0u) << list.error();
  auto up = run_winget_upgrade("Foo.Bar");
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().rfind("winget 업그레이드 실행 실패: ", 0), 0u) << up.error();
}

}  // namespace
}  // namespace zov::winget
