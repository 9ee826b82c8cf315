// The package row matcher, the table walk over winget's output, and both
// commands through a recording launcher.
#include "winget_mod/winget.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "common/json_read.hpp"
#include "common/text.hpp"
#include "support/fake_launcher.hpp"
#include "support/scratch.hpp"
#include "winget_mod/commands.hpp"

namespace zov::winget {
namespace {

}  // namespace

// GoogleTest finds PrintTo through the namespace of the argument's type, and that lookup does not
// enter an unnamed namespace. This is why the unnamed namespace is closed above and opened again
// below.
void PrintTo(const WingetApp& a, std::ostream* os) { *os << rec::to_text(a); }

namespace {

std::string fixture(const std::string& name) { return test::read_text(std::string(ZOV_FIXTURES_DIR) + "/winget/" + name); }

// An empty want means that the line is no package row.
struct RowCase {
  std::string line;
  std::optional<WingetApp> want;
};

TEST(PackageRow, MatchesAsThePatternWithUnicodeClasses) {
  // After the name come four words: id, version, available version and source. A run of two blanks
  // ends the name, while a single blank is enough between the later words, so "Foo Bar Baz  A.B 1
  // 2 msstore" is a row. In "A  B  C  D  E  winget" the name "A" would leave five words, so it
  // grows to "A  B".
  const std::vector<RowCase> cases = {
      {"Foo  Foo.Bar  1.0  2.0  winget", WingetApp{"Foo", "Foo.Bar", "1.0", "2.0", "winget"}},
      {"Foo Bar Baz  A.B 1 2 msstore", WingetApp{"Foo Bar Baz", "A.B", "1", "2", "msstore"}},
      // The shortest name: it ends at the first run of two that leaves four words.
      {"A  B  C  D  E  winget", WingetApp{"A  B", "C", "D", "E", "winget"}},
      {"Git  Git.Git  < 2.43.0  2.43.0  winget", WingetApp{"Git  Git.Git", "<", "2.43.0", "2.43.0", "winget"}},
      // Unicode white space counts, in code points: two ideographic spaces, NBSP + blank, tab + blank.
      {"카카오톡\u3000\u3000Kakao.KakaoTalk 3.9 4.0 winget", WingetApp{"카카오톡", "Kakao.KakaoTalk", "3.9", "4.0", "winget"}},
      {"Foo\u00a0 Id 1 2 winget", WingetApp{"Foo", "Id", "1", "2", "winget"}},
      {"Foo\t Id\u20031\u20032\u2003winget", WingetApp{"Foo", "Id", "1", "2", "winget"}},
      {"Ｆｕｌｌ　Ｗｉｄｔｈ  W.W  1  2  winget", WingetApp{"Ｆｕｌｌ　Ｗｉｄｔｈ", "W.W", "1", "2", "winget"}},
      {"\xef\xbf\xbd  X.Y  1  2  winget", WingetApp{"\xef\xbf\xbd", "X.Y", "1", "2", "winget"}},
      // One ideographic space is one character, not three bytes.
      {"Foo\u3000Id 1 2 winget", std::nullopt},
      {"Foo Id 1 2 winget", std::nullopt},        // a single blank before the id
      {"Foo  Id  1  2  Winget", std::nullopt},    // the source is case-sensitive
      {"Foo  Id  1  2  winget,", std::nullopt},   // and the whole last word
      {"Foo  Id  1  2  xwinget", std::nullopt},
      {"Foo  Id  1  winget", std::nullopt},       // a word short
      {"Id  1  2  winget", std::nullopt},
      {"  Id  1  2  winget", std::nullopt},       // no name before the run
      {"Foo  Id  1  2  winget  extra", std::nullopt},
      {"winget", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(match_package_row(c.line), c.want) << c.line;
}

TEST(UpgradeTable, KoreanTableWithSpinnerAndCrlfKeepsBothTables) {
  // Microsoft Edge is listed twice because rows keep their printed order and are not merged by id.
  const std::vector<WingetApp> want = {
      {"Microsoft Edge", "Microsoft.Edge", "120.0.2210.91", "120.0.2210.121", "winget"},
      {"카카오톡", "Kakao.KakaoTalk", "3.9.0.3413", "4.0.0.3545", "winget"},
      {"７－Ｚｉｐ　全角", "7zip.7zip", "23.00", "23.01", "winget"},
      {"Spotify Music", "9NCBCSZSJRSB", "1.2.26.1187", "1.2.28.581", "msstore"},
      {"Git                                    Git.Git", "<", "2.43.0", "2.43.0", "winget"},
      {"Zoom", "Zoom.Zoom", "5.16.10", "5.17.0", "winget"},
      {"Microsoft Edge", "Microsoft.Edge", "120.0.2210.91", "120.0.2210.121", "winget"},
  };
  // The name cut with "…" fills its column: one blank before the id, no row.
  EXPECT_EQ(parse_upgrade_table(fixture("upgrade_ko.txt")), want);
}

TEST(UpgradeTable, LfOnlyTableDropsWhatIsNoRow) {
  // The bytes ef bf bd are U+FFFD, the character that decoding puts in place of a byte that is not
  // UTF-8. A row with two of them in its name is still a row.
  const std::vector<WingetApp> want = {
      {"Notepad++", "Notepad++.Notepad++", "8.5.8", "8.6", "winget"},
      {"Python 3.11 (64-bit)", "Python.Python.3.11", "3.11.6", "3.11.7", "winget"},
      {"Broken\xef\xbf\xbd\xef\xbf\xbdName", "Vendor.Broken", "1.0", "2.0", "winget"},
      {"Last Row", "Vendor.Last", "1.0", "1.1", "msstore"},
  };
  EXPECT_EQ(parse_upgrade_table(fixture("upgrade_en_lf.txt")), want);
}

// A line of ten dashes is a separator even with blanks around it, as the last case here shows.
// Without a separator the answer is an empty list, not an error.
TEST(UpgradeTable, NoSeparatorGivesNoRows) {
  EXPECT_TRUE(parse_upgrade_table(fixture("no_separator.txt")).empty());
  EXPECT_TRUE(parse_upgrade_table(fixture("nine_dashes.txt")).empty());
  EXPECT_TRUE(parse_upgrade_table("").empty());
  // A row before the separator is not read.
  EXPECT_EQ(parse_upgrade_table("A  A.A  1  2  winget\r\n  ----------  \r\nB  B.B  1  2  winget"),
            (std::vector<WingetApp>{{"B", "B.B", "1", "2", "winget"}}));
}

// Encodes test input as winget may write it, low byte first: "ok" becomes 6F 00 6B 00, with FF FE
// in front when mark is set.
std::string utf16le(std::string_view utf8, bool mark) {
  std::string out = mark ? "\xFF\xFE" : "";
  for (char16_t u : text::utf8_to_utf16(utf8)) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// The row with the cut id stands between two good ones, so the tests also show that reading goes
// on after it. Its form is that of a full row, two blanks after the name and then four words, so
// it is the "…" in the id that rules it out.
constexpr std::string_view kCutTable =
    "이름  ID  버전  사용 가능  원본\r\n"
    "------------------------------\r\n"
    "카카오톡  Kakao.KakaoTalk  3.9  4.0  winget\r\n"
    "Very Long Application  Vendor.VeryLongApplicat…  1.0  2.0  winget\r\n"
    "Git  Git.Git  2.43.0  2.44.0  winget\r\n";

// winget writes UTF-16LE to a pipe on some systems, and cuts an id that does
// not fit its column with "…": such an id names no package.
TEST(UpgradeTable, Utf16OutputIsReadAndCutIdsAreLeftOut) {
  const std::vector<WingetApp> want = {{"카카오톡", "Kakao.KakaoTalk", "3.9", "4.0", "winget"},
                                       {"Git", "Git.Git", "2.43.0", "2.44.0", "winget"}};
  EXPECT_EQ(parse_upgrade_table(kCutTable), want);
  EXPECT_EQ(parse_upgrade_table(utf16le(kCutTable, true)), want);
  // With no mark in front, the encoding has to be recognised from the bytes themselves.
  EXPECT_EQ(parse_upgrade_table(utf16le(kCutTable, false)), want);
  EXPECT_EQ(parse_upgrade_table("\xEF\xBB\xBF" + std::string(kCutTable)), want);
  EXPECT_EQ(decode_winget_output(utf16le("설치 완료", true)), "설치 완료");
  // The added "x" makes five bytes. The last one has no partner to form a UTF-16 unit and comes
  // out as U+FFFD.
  EXPECT_EQ(decode_winget_output(utf16le("ok", false) + "x"), "ok\xEF\xBF\xBD");
  EXPECT_EQ(decode_winget_output("plain \xff"), "plain \xEF\xBF\xBD");
}

TEST(UpgradeTable, ALoneCarriageReturnDoesNotEndALine) {
  // The spinner's bare CRs stay inside the line: the separator is not found
  // after a CR, and a row glued to spinner frames still ends in its own words.
  EXPECT_TRUE(parse_upgrade_table("x\r----------\rA  A.A  1  2  winget\n").empty());
  // The line feed after the dashes ends the separator line. What follows is one line up to CR LF;
  // its outer white space goes, and since the name "-" would leave five words, the name runs on to
  // the "A".
  EXPECT_EQ(parse_upgrade_table("----------\n\r - \r  A  A.A  1  2  winget\r\n"),
            (std::vector<WingetApp>{{"- \r  A", "A.A", "1", "2", "winget"}}));
}

// Runs the registered commands by name against the fake launcher, from JSON payload to JSON
// answer; some tests call the functions below the commands directly.
class WingetCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    register_commands(reg);
    // The launcher set here is shared by the whole process and is held by pointer. TearDown has to
    // reset it, or the pointer would outlive the fixture that owns the launcher.
    platform::set_process_launcher_for_tests(&launcher);
  }
  void TearDown() override { platform::set_process_launcher_for_tests(nullptr); }
  // Takes the way of a real call: finds the command, parses the payload and runs it, giving the
  // answer as JSON text or the error.
  Result<std::string> call(std::string_view name, std::string_view payload) {
    auto c = reg.find(name);
    EXPECT_TRUE(c) << name;
    // GoogleTest's ASSERT macros need a function returning void, so after the failed expectation
    // the function has to leave by hand.
    if (!c) return fail(std::string("no command"));
    auto v = json::parse(payload);
    EXPECT_TRUE(v);
    return c->run_call(cmd::Call{}, &v.value());
  }

  cmd::Registry reg;
  test::FakeLauncher launcher;
};

TEST_F(WingetCommands, ListRunsWingetAndAnswersTheRowsAsJson) {
  launcher.captured_exit = 1;  // the exit code is not looked at
  launcher.captured_stdout = "Name  Id  Version  Available  Source\r\n----------\r\n카카오톡  Kakao.KakaoTalk  3.9  4.0  winget\r\n";
  auto answer = call("list_outdated_apps", "null");
  ASSERT_TRUE(answer) << answer.error();
  // Compared as text, so the camelCase key names and their order are fixed as well.
  EXPECT_EQ(answer.value(),
            R"([{"name":"카카오톡","id":"Kakao.KakaoTalk","currentVersion":"3.9","availableVersion":"4.0","source":"winget"}])");
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].program, "winget");
  EXPECT_EQ(launcher.launches[0].args, (std::vector<std::string>{"upgrade", "--accept-source-agreements"}));
}

TEST_F(WingetCommands, UpgradePassesSevenSeparateArgumentsOfTheTrimmedId) {
  // Both outputs are trimmed in the result, and the byte ff, which is not UTF-8, is replaced and
  // not dropped.
  launcher.captured_stdout = "\r\n  설치 완료\xff \r\n";
  launcher.captured_stderr = " warn \n";
  auto answer = call("upgrade_winget_app", R"({"appId":"  Foo.Bar \u3000"})");
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].program, "winget");
  EXPECT_EQ(launcher.launches[0].args,
            (std::vector<std::string>{"upgrade", "--id", "Foo.Bar", "--exact", "--silent",
                                      "--accept-package-agreements", "--accept-source-agreements"}));
  auto v = json::parse(answer.value());
  ASSERT_TRUE(v);
  // Reading the answer back into the struct checks the values apart from the JSON text; the last
  // line of the test then fixes which keys come first.
  auto r = rec::read<repair::ActionResult>(v.value());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->action_id, "winget:Foo.Bar");
  EXPECT_EQ(r->title, "WinGet 업데이트: Foo.Bar");
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_FALSE(r->launched_elevated);
  EXPECT_EQ(r->stdout_text, "설치 완료\xef\xbf\xbd");
  EXPECT_EQ(r->stderr_text, "warn");
  EXPECT_EQ(answer->rfind(R"({"actionId":"winget:Foo.Bar","title":)", 0), 0u) << answer.value();
}

TEST_F(WingetCommands, AnIdThatWouldBeASwitchStaysOneArgument) {
  // Once the JSON escapes are gone the id is Foo --override "/S /D=C:\x", with blanks and quotes.
  // Its dashes come later than the first character, so it is not refused, and it must arrive whole
  // as the third argument.
  auto answer = call("upgrade_winget_app", R"({"appId":"Foo --override \"/S /D=C:\\x\""})");
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(launcher.launches.size(), 1u);
  ASSERT_EQ(launcher.launches[0].args.size(), 7u);
  EXPECT_EQ(launcher.launches[0].args[2], "Foo --override \"/S /D=C:\\x\"");
}

TEST_F(WingetCommands, NonzeroExitIsAnAnswerWithThatSignedCode) {
  // 0x8A150011 does not fit a positive int: 2316632081 less 2^32 is -1978335215, the number the
  // JSON answer has to show.
  for (const auto& [exit, want] : std::vector<std::pair<int, std::int32_t>>{
           {3, 3}, {static_cast<int>(0x8A150011u), static_cast<std::int32_t>(0x8A150011u)}}) {
    launcher.captured_exit = exit;
    auto r = run_winget_upgrade("Foo.Bar");
    // A winget that ran and failed is still a value; the outcome is in success and exit_code.
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->success);
    EXPECT_EQ(r->exit_code, want);
  }
  EXPECT_LT(static_cast<std::int32_t>(0x8A150011u), 0);
  launcher.captured_exit = static_cast<int>(0x8A150011u);
  auto answer = call("upgrade_winget_app", R"({"appId":"Foo.Bar"})");
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find(R"("success":false,"exitCode":-1978335215,)"), std::string::npos) << answer.value();
}

// "--source=evil" right after "--id" would be read as winget's own option.
TEST_F(WingetCommands, AnIdThatStartsWithADashIsRefused) {
  // Trimming comes before the check, so " -x" is refused as "-x", and the message shows the
  // trimmed id. A dash alone is refused too.
  for (const char* id : {"--source=evil", " -x", "-"}) {
    auto r = run_winget_upgrade(id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error(), fmt::format(kOptionLikeIdText, text::trim(id))) << id;
  }
  EXPECT_EQ(fmt::format(kOptionLikeIdText, "--source=evil"), "패키지 ID는 '-'로 시작할 수 없습니다: --source=evil");
  EXPECT_TRUE(launcher.launches.empty());
}

// A winget that never ends: the list says it timed out; an upgrade answers
// a failed result with what winget printed and the time-out.
TEST_F(WingetCommands, ATimeOutIsSaidAsSuch) {
  // The flag alone plays the time-out. The two calls use different limits, 1500 and 2000, to show
  // that the sentence names the limit of its own call.
  launcher.captured_timed_out = true;
  launcher.captured_stdout = "다운로드 중...\r\n";
  auto list = query_outdated_winget_apps(std::chrono::milliseconds(1500));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "winget 실행 시간 초과: 제한 시간 1500ms 안에 끝나지 않아 중지했습니다");
  auto up = run_winget_upgrade("Foo.Bar", std::chrono::milliseconds(2000));
  ASSERT_TRUE(up) << up.error();
  EXPECT_FALSE(up->success);
  // No exit code of winget is there to report, so the result carries -1, and the time-out sentence
  // is put into stderr_text.
  EXPECT_EQ(up->exit_code, -1);
  EXPECT_EQ(up->stdout_text, "다운로드 중...");
  EXPECT_EQ(up->stderr_text, "winget 실행 시간 초과: 제한 시간 2000ms 안에 끝나지 않아 중지했습니다");
}

TEST_F(WingetCommands, BlankIdFailsWithoutStartingWinget) {
  // The second id holds a blank, a tab, a line feed and an ideographic space after JSON decoding,
  // and nothing once trimmed.
  for (const char* payload : {R"({"appId":""})", R"({"appId":" \t\n\u3000"})"}) {
    auto answer = call("upgrade_winget_app", payload);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "패키지 ID가 비어 있습니다.");
  }
  EXPECT_TRUE(launcher.launches.empty());
  // A payload without appId fails too, before any launch; its message is not fixed here.
  auto missing = call("upgrade_winget_app", "{}");
  EXPECT_FALSE(missing);
  EXPECT_TRUE(launcher.launches.empty());
}

TEST_F(WingetCommands, WingetThatCannotStartGivesEachCommandItsSentence) {
  // Both commands get the same reason from the launcher, so the texts below differ just in the
  // sentence that each command puts in front.
  launcher.fail_with = "없음";
  auto list = call("list_outdated_apps", "null");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "winget 실행 실패 (설치 여부를 확인하세요): 없음");
  auto up = call("upgrade_winget_app", R"({"appId":"Foo.Bar"})");
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error(), "winget 업그레이드 실행 실패: 없음");
}

}  // namespace
}  // namespace zov::winget
