/*
 * Checks the rule document parser, the built-in rule set, the badge and tier fallbacks,
 * environment token expansion, version folder names and the search for rules.toml. Most tests are
 * tables of inputs run through one function; many documents grow from kOneRule, a small valid rule
 * that with_line and named_rule alter in one place. Tests on disk use the scratch folder of the
 * RulesFolder fixture, and those that call load_rules first move the working folder with
 * ScopedCwd. Environment and working folder belong to the whole process, so these tests cannot
 * share a process with threads that depend on either.
 */
#include "cleaner_mod/rules.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/scratch.hpp"

namespace zov::cleaner {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Binary mode keeps "\n" and stray bytes as given on every platform, which the UTF-8 cases and
// fixture copies rely on. An existing file is replaced, and the stream closes on return, so a load
// right afterwards sees the full text. The parent folder must already exist.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Holds the required keys and no optional one. It ends in a newline with the [[rules]] table still
// open, so a line appended to it becomes another key of this same rule.
constexpr std::string_view kOneRule = R"(
[[rules]]
id = "a"
name = "A"
category = "c"
path = "/x"
action = "clear_dir"
safety = "safe"
description = "d"
)";

// Adds one key to the rule in kOneRule, so a refusal can only come from that line. With "tier =
// 300" the result is valid TOML whose single flaw is the range of tier.
std::string with_line(std::string_view extra) {
  std::string s(kOneRule);
  s += extra;
  s += "\n";
  return s;
}

// An absent tier, badge or days must stay an empty optional and not turn into 0 or "", because
// rule_tier and rule_badge_label choose their fallbacks from that. An absent preserve is simply an
// empty list.
TEST(RulesDocument, ReadsAMinimalRuleWithItsAbsentOptionals) {
  auto doc = parse_rules_document(kOneRule);
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->rules.size(), 1u);
  const RuleDef& r = doc->rules[0];
  EXPECT_EQ(r.id, "a");
  EXPECT_EQ(r.path, "/x");
  EXPECT_FALSE(r.tier);
  EXPECT_FALSE(r.reason_badge);
  EXPECT_FALSE(r.days);
  EXPECT_TRUE(r.preserve.empty());
}

// Parsing is all or nothing: a good first rule does not survive a bad second one, as the row with
// id = 5 shows. The rows cover flaws of syntax, of type, of range and of encoding.
TEST(RulesDocument, RefusesTheWholeDocumentForOneFlaw) {
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"x = 1\n", "no rules key"},
      {"rules = 5\n", "rules not an array"},
      {"[[rules]]\nid = \"a\"\nname = \"A\"\ncategory = \"c\"\npath = \"/x\"\naction = \"clear_dir\"\nsafety = \"safe\"\n",
       "missing description"},
      {with_line("tier = 300"), "tier above 255"},
      {with_line("tier = -1"), "negative tier"},
      {with_line("tier = 1.5"), "float tier"},
      {with_line("days = -1"), "negative days"},
      {with_line("days = \"30\""), "days as text"},
      {with_line("preserve = [1]"), "preserve of numbers"},
      {with_line("preserve = \"1.0\""), "preserve not an array"},
      {with_line("id = \"b\""), "duplicate key"},
      {std::string(kOneRule) + "[[rules]\n", "syntax error"},
      {std::string(kOneRule) + "[[rules]]\nid = 5\n", "second rule: id not a string"},
      {"rules = [[\"a\", \"A\", \"c\", 1, \"b\", \"/x\", \"clear_dir\", \"safe\"]]\n", "array form: eight values"},
      {"rules = [[\"a\", \"A\", \"c\", \"1\", \"b\", \"/x\", \"clear_dir\", \"safe\", \"d\"]]\n", "array form: tier text"},
      {"rules = [\"a\"]\n", "a rule that is a string"},
      {std::string(kOneRule) + "\xFF", "invalid UTF-8"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure. The error is read only
  // when parsing did fail, and it must carry some text.
  for (const auto& c : cases) {
    auto doc = parse_rules_document(c.text);
    EXPECT_FALSE(doc) << c.why;
    if (!doc) {
      EXPECT_FALSE(doc.error().empty()) << c.why;
    }
  }
}

// The other side of the refusals: an unknown key or action name is no flaw in the document, and an
// empty rules array is a valid document with zero rules. The replace call swaps the 9 characters
// of clear_dir for an action that does not exist.
TEST(RulesDocument, AcceptsExtraKeysUnknownActionsTheArrayFormAndABom) {
  const struct {
    std::string text;
    std::size_t count;
  } cases[] = {
      {with_line("color = \"red\""), 1},
      {"rules = []\nother = 1\n", 0},
      {std::string(kOneRule).replace(kOneRule.find("clear_dir"), 9, "shred_everything"), 1},
      {"rules = [[\"a\", \"A\", \"c\", 1, \"b\", \"/x\", \"prune_older_than\", \"review\", \"d\", 7, [\"keep\"]]]\n", 1},
      {"\xEF\xBB\xBF" + std::string(kOneRule), 1},
      {std::string(kOneRule) + std::string(kOneRule), 2},  // ids may repeat
  };
  for (const auto& c : cases) {
    auto doc = parse_rules_document(c.text);
    ASSERT_TRUE(doc) << c.text << ": " << doc.error();
    EXPECT_EQ(doc->rules.size(), c.count) << c.text;
  }
  // Row 3 is the array form, parsed again to check that each position lands in the right field:
  // tier is the fourth value, badge the fifth, days the tenth and preserve the eleventh. The index
  // is fixed, so a row inserted above it must move this number too.
  auto arr = parse_rules_document(cases[3].text);
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->rules[0].tier, 1);
  EXPECT_EQ(arr->rules[0].reason_badge, "b");
  EXPECT_EQ(arr->rules[0].days, 7u);
  EXPECT_EQ(arr->rules[0].preserve, std::vector<std::string>{"keep"});
}

// The expected values of one rule, in plain types so that the table stays constant data. The test
// turns a negative days into the check that the optional is empty.
struct BuiltIn {
  const char* id;
  const char* name;
  const char* category;
  int tier;
  const char* badge;
  const char* path;
  const char* action;
  const char* safety;
  int days;  // -1: absent
  const char* description;
};

// The fifteen built-in rules, as the product ships them.
const BuiltIn kBuiltIn[] = {
    {"win_user_temp", "Windows 사용자 임시 파일 (Temp)", "시스템 임시", 1, "임시 파일 · 자동 재생성",
     "%LOCALAPPDATA%\\Temp", "clear_dir", "safe", -1,
     "설치·작업 중 생성된 사용자 임시 파일 (사용 중인 파일은 자동 건너뜀)"},
    {"win_system_temp", "Windows 시스템 임시 폴더 (Windows\\Temp)", "시스템 임시", 1, "시스템 임시 · 안전",
     "C:\\Windows\\Temp", "clear_dir", "safe", -1, "Windows 서비스·업데이트 중 생성된 공용 임시 파일"},
    {"win_crashdumps", "Windows 앱 충돌 덤프 (CrashDumps)", "시스템 임시", 1, "과거 크래시 덤프 · 안전",
     "%LOCALAPPDATA%\\CrashDumps", "clear_dir", "safe", -1, "응용 프로그램 오류 시 생성된 .dmp 덤프 파일"},
    {"win_wer", "Windows 오류 보고서 캐시 (WER)", "시스템 임시", 1, "오류 보고 캐시 · 안전",
     "%LOCALAPPDATA%\\Microsoft\\Windows\\WER", "clear_dir", "safe", -1,
     "과거 프로그램 오류 보고를 위해 누적된 임시 기록"},
    {"d3d_shader_cache", "DirectX 그래픽 셰이더 캐시", "그래픽 캐시", 1, "셰이더 캐시 · 자동 재생성",
     "%LOCALAPPDATA%\\D3DSCache", "clear_dir", "safe", -1,
     "그래픽·영상 가속 시 생성된 셰이더 캐시 (필요 시 자동 재생성)"},
    {"chrome_cache", "Google Chrome 브라우저 캐시", "브라우저 캐시", 1, "웹 캐시 · 로그인 유지",
     "%LOCALAPPDATA%\\Google\\Chrome\\User Data\\Default\\Cache", "clear_dir", "safe", -1,
     "웹 이미지·스크립트 캐시 (북마크·로그인·비밀번호는 유지됨)"},
    {"edge_cache", "Microsoft Edge 브라우저 캐시", "브라우저 캐시", 1, "웹 캐시 · 로그인 유지",
     "%LOCALAPPDATA%\\Microsoft\\Edge\\User Data\\Default\\Cache", "clear_dir", "safe", -1,
     "웹 이미지·스크립트 캐시 (북마크·로그인·비밀번호는 유지됨)"},
    {"whale_cache", "Naver Whale 브라우저 캐시", "브라우저 캐시", 1, "웹 캐시 · 로그인 유지",
     "%LOCALAPPDATA%\\Naver\\Naver Whale\\User Data\\Default\\Cache", "clear_dir", "safe", -1,
     "웹 이미지·스크립트 캐시 (북마크·로그인·비밀번호는 유지됨)"},
    {"teams_cache", "Microsoft Teams 캐시", "업무 앱 캐시", 1, "앱 캐시 · 자동 재생성",
     "%APPDATA%\\Microsoft\\Teams\\Cache", "clear_dir", "safe", -1, "Teams 채팅·파일 미리보기 임시 캐시"},
    {"discord_cache", "Discord 미디어·웹 캐시", "앱 캐시", 1, "미디어 캐시 · 자동 재생성",
     "%APPDATA%\\discord\\Cache", "clear_dir", "safe", -1, "채팅에서 불러온 이미지/영상 임시 캐시"},
    {"npm_cache", "npm 패키지 캐시", "개발 캐시", 1, "패키지 캐시 · 재다운로드 가능", "%LOCALAPPDATA%\\npm-cache",
     "clear_dir", "safe", -1, "Node.js npm 전역 다운로드 캐시"},
    {"pip_cache", "Python pip 패키지 캐시", "개발 캐시", 1, "패키지 캐시 · 재다운로드 가능",
     "%LOCALAPPDATA%\\pip\\cache", "clear_dir", "safe", -1, "Python pip 설치 다운로드 캐시"},
    {"gradle_cache", "Gradle 빌드 캐시 (.gradle)", "개발 캐시", 1, "빌드 캐시 · 다음 빌드 시 재생성",
     "%USERPROFILE%\\.gradle", "remove_dir", "safe", -1, "Java/Android Gradle 빌드 캐시 (다음 빌드 시 자동 재생성)"},
    {"downloads_old_30d", "다운로드 폴더 30일 이상 경과 파일", "오래된 다운로드", 2, "30일 경과 · 확인 후 정리",
     "%USERPROFILE%\\Downloads", "prune_older_than", "review", 30,
     "30일 이상 수정되지 않은 다운로드 폴더 내 오래된 설치 파일·문서"},
    {"win_update_cache", "Windows 업데이트 다운로드 캐시", "시스템 업데이트", 2, "업데이트 잔여 · 선택 정리",
     "C:\\Windows\\SoftwareDistribution\\Download", "clear_dir", "review", -1,
     "이미 설치된 Windows 업데이트 임시 다운로드 파일 (일부 항목은 관리자 권한 필요)"},
};

// Compares field by field and by position, so reordering the built-in text fails here even when
// the rules themselves are unchanged. A change to a shipped rule needs the same change in
// kBuiltIn.
TEST(BuiltInRules, AreTheFifteenRulesInOrder) {
  auto doc = parse_rules_document(builtin_rules_text());
  ASSERT_TRUE(doc) << doc.error();
  // Must stop the test on a mismatch, since the loop below indexes doc->rules by the length of
  // kBuiltIn.
  ASSERT_EQ(doc->rules.size(), std::size(kBuiltIn));
  for (std::size_t i = 0; i < std::size(kBuiltIn); ++i) {
    const RuleDef& r = doc->rules[i];
    const BuiltIn& want = kBuiltIn[i];
    SCOPED_TRACE(want.id);
    EXPECT_EQ(r.id, want.id);
    EXPECT_EQ(r.name, want.name);
    EXPECT_EQ(r.category, want.category);
    EXPECT_EQ(r.tier, want.tier);
    EXPECT_EQ(r.reason_badge, want.badge);
    EXPECT_EQ(r.path, want.path);
    EXPECT_EQ(r.action, want.action);
    EXPECT_EQ(r.safety, want.safety);
    EXPECT_EQ(r.description, want.description);
    if (want.days < 0) {
      EXPECT_FALSE(r.days);
    } else {
      EXPECT_EQ(r.days, static_cast<std::uint64_t>(want.days));
    }
    EXPECT_TRUE(r.preserve.empty());
  }
  // The parser drops TOML comments, so the heading and the line listing the actions can only be
  // checked on the raw text.
  const std::string_view text = builtin_rules_text();
  EXPECT_TRUE(text.starts_with("# ZOV_AVODUZ 범용 Windows PC 디스크 정리 규칙\n"));
  EXPECT_NE(text.find("\n# action: \"clear_dir\" | \"remove_dir\" | \"keep_latest_version\" | \"prune_older_than\"\n\n"),
            std::string_view::npos);
}

// Leaves tier unset, so rule_tier has to derive it from safety.
RuleDef rule_with(std::optional<std::string> badge, std::string action, std::string safety) {
  RuleDef r;
  r.reason_badge = std::move(badge);
  r.action = std::move(action);
  r.safety = std::move(safety);
  return r;
}

// A non-empty badge wins, then the action decides, then safety; an empty badge counts as none. The
// tier ignores badge and action: exactly "safe" gives 1 and the other values here give 2. The
// match is case-sensitive, so "Safe" lands on the cautious side with tier 2.
TEST(RuleBadge, FollowsTheBadgeActionAndSafetyInThatOrder) {
  const struct {
    std::optional<std::string> badge;
    const char* action;
    const char* safety;
    const char* label;
    int tier;
  } cases[] = {
      {"내 배지", "prune_older_than", "safe", "내 배지", 1},
      {"", "prune_older_than", "safe", "기간 경과 기록", 1},
      {std::nullopt, "keep_latest_version", "review", "구버전 중복 · 최신 유지", 2},
      {std::nullopt, "clear_dir", "safe", "무손실 캐시 · 안전", 1},
      {std::nullopt, "clear_dir", "review", "확인 후 선택", 2},
      {std::nullopt, "clear_dir", "Safe", "확인 후 선택", 2},
  };
  for (const auto& c : cases) {
    const RuleDef r = rule_with(c.badge, c.action, c.safety);
    EXPECT_EQ(rule_badge_label(r), c.label) << c.action << " " << c.safety;
    EXPECT_EQ(rule_tier(r), c.tier) << c.safety;
  }
  // An explicit tier beats the one derived from safety, which would be 1 here, and 7 shows that it
  // is not limited to 1 and 2.
  RuleDef explicit_tier = rule_with(std::nullopt, "clear_dir", "safe");
  explicit_tier.tier = 7;
  EXPECT_EQ(rule_tier(explicit_tier), 7);
}

// Tokens are replaced one after another over the whole string, so a value can bring in a token
// whose turn is still to come. "%USERPROFILE%" first becomes "/u/%TEMP%" and then, when TEMP is
// handled, "/u//t". Names match by exact case, and names outside the five, such as %WINDIR%, stay
// even where the system sets them.
TEST(ExpandEnvVars, ReplacesTheFiveTokensInOrder) {
  ScopedEnv up("USERPROFILE", "/u/%TEMP%");
  ScopedEnv local("LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local");
  ScopedEnv app("APPDATA", "");
  ScopedEnv temp("TEMP", "/t");
  ScopedEnv tmp("TMP", std::nullopt);
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%LOCALAPPDATA%\\Temp", "C:\\Users\\a\\AppData\\Local\\Temp"},
      {"%TEMP%;%TEMP%", "/t;/t"},
      {"%localappdata%\\x", "%localappdata%\\x"},
      {"%TMP%\\x", "%TMP%\\x"},                 // unset: the token stays
#ifndef _WIN32  // the C runtime of Windows removes a variable set to empty
      {"%APPDATA%\\x", "\\x"},                  // set to empty: replaced
#endif
      {"%USERPROFILE%", "/u//t"},               // a later token in a value is expanded
      {"%WINDIR%\\%ProgramData%", "%WINDIR%\\%ProgramData%"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_env_vars(c.in), c.out) << c.in;
}

// The reverse of the case above: USERPROFILE has had its turn by the time TEMP brings its token
// in, and there is no second pass. This also means that variables naming each other cannot loop.
TEST(ExpandEnvVars, AnEarlierTokenBroughtInByALaterValueStays) {
  ScopedEnv up("USERPROFILE", "/home/u");
  ScopedEnv temp("TEMP", "%USERPROFILE%\\t");
  EXPECT_EQ(expand_env_vars("%TEMP%"), "%USERPROFILE%\\t");
}

// The whole name must have the right shape, with at least one dot and digits on both sides of each
// dot, or there is no version at all. A piece that has the shape but does not fit 64 bits is
// dropped alone: "99999999999999999999.5" gives {5}, while 18446744073709551615, the largest
// value, is kept. Leading zeros vanish, so "01.002" equals "1.2".
TEST(VersionName, ReadsDotSeparatedRunsOfDigits) {
  using V = std::vector<std::uint64_t>;
  const struct {
    const char* name;
    std::optional<V> version;
  } cases[] = {
      {"1.2.3", V{1, 2, 3}},
      {"10.0.19041.1", V{10, 0, 19041, 1}},
      {"01.002", V{1, 2}},
      {"99999999999999999999.5", V{5}},
      {"18446744073709551615.0", V{18446744073709551615ull, 0}},
      {"1.\xD9\xA2", V{1}},                 // Arabic-Indic two matches but is no ASCII number
      {"\xD9\xA1.\xD9\xA2", std::nullopt},  // no piece reads
      {"\xEF\xBC\x91.\xEF\xBC\x92", std::nullopt},  // fullwidth digits
      {"1", std::nullopt},
      {"12", std::nullopt},
      {"1.", std::nullopt},
      {".1", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2a", std::nullopt},
      {"1.2-beta", std::nullopt},
      {"v1.2", std::nullopt},
      {"1.2\n", std::nullopt},
      {"1.\xC2\xB2", std::nullopt},  // superscript two is no decimal digit
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version_name(c.name), c.version) << c.name;
}

// googletest builds a new fixture object for each test, so every test starts with its own scratch
// folder.
class RulesFolder : public ::testing::Test {
 protected:
  void dir(const std::string& rel) { std::filesystem::create_directories(tmp_ / rel); }
  // Does not create folders; call dir() first for a path with a parent below the scratch folder.
  void file(const std::string& rel) { write_file(tmp_ / rel, "x"); }
  TempDir tmp_;
};

// As text "1.9" would beat "1.10"; as numbers 10 is above 9. "1.10.0" then beats "1.10" because it
// has more pieces. "2.0" would win if files counted, but only folders do. A folder without version
// names and a missing folder both give nullopt.
TEST_F(RulesFolder, LatestVersionChildComparesAsNumbersAndLongerWins) {
  for (const char* d : {"1.9", "1.10", "1.10.0", "logs"}) dir(d);
  file("2.0");
  EXPECT_EQ(latest_version_child(tmp_.path()), "1.10.0");
  EXPECT_EQ(latest_version_child(tmp_ / "logs"), std::nullopt);
  EXPECT_EQ(latest_version_child(tmp_ / "missing"), std::nullopt);
}

TEST_F(RulesFolder, AmongEqualVersionsTheFirstListedWins) {
  dir("v/2.1");
  dir("v/2.01");
  // Whichever the listing gives first; both spell 2.1.
  const auto latest = latest_version_child(tmp_ / "v");
  // The order of a directory listing is unspecified, so the test accepts either spelling and only
  // requires that a tie still yields a name.
  ASSERT_TRUE(latest);
  EXPECT_TRUE(*latest == "2.1" || *latest == "2.01");
}

// Runs the body with the working folder set to `dir`.
class ScopedCwd {
 public:
  // The old folder is read in the initializer, before the body changes it. The new folder must
  // exist, or current_path throws and the test fails.
  explicit ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // Runs at the end of the test body, before the fixture's scratch folder is destroyed, so the
  // process is no longer inside that folder when it goes.
  ~ScopedCwd() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// Reads the bytes untranslated. A file that cannot be opened gives an empty string, not an error.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZOV_FIXTURES_DIR) + "/toml/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Inputs that break Debian's toml++ 3.3.0 (a failed precondition check, a
// failed value check, a character its white-space table does not cover):
// each is refused as a document, in every build, and never aborts.
TEST(RulesDocument, InputsTheTomlLibraryMishandlesAreRefused) {
  const struct {
    std::string name;
    std::size_t size;
  } fixtures[] = {
      {"table_header_semicolon.toml", 2},
      {"array_closing_brace.toml", 28},
      {"key_then_latin_letter.toml", 3},
  };
  for (const auto& f : fixtures) {
    const std::string text = fixture(f.name);
    // Without this check a fixture that was not found would pass unnoticed, since an empty
    // document has no rules key and is refused as well.
    ASSERT_EQ(text.size(), f.size) << f.name;
    auto doc = parse_rules_document(text);
    EXPECT_FALSE(doc) << f.name;
    // Behind a valid rule the same bytes still break the document.
    EXPECT_FALSE(parse_rules_document(std::string(kOneRule) + text)) << f.name;
  }
  // More of each kind the fuzzer found.
  for (std::string_view text : {"[(", "[[[1]]]", "[[=", "a=[}", "a = [1,}", "x\xD0\xAB", "a = 1 \xCF\x9F"}) {
    EXPECT_FALSE(parse_rules_document(text)) << text;
  }
}

// The characters the library's white-space table mishandles are ordinary
// text inside strings: documents that hold them read, and every text comes
// back exactly as written.
TEST(RulesDocument, NonAsciiTextReadsBackExactly) {
  // Mixes UTF-8 sequences of two, three and four bytes, so a reader that handles just one length
  // cannot pass.
  const std::string name = "\xC2\xA7 \xC6\x9F \xD0\xAB \xE3\x80\x81 \xEF\xAC\xB0 \xC2\xB7 한글 \xF0\x9F\x98\x80";
  // Puts non-ASCII text in each place the format allows it: basic, multi-line and literal strings,
  // a comment, an escape, an array element and a quoted key. The line-ending backslash in category
  // removes the newline and the three spaces after it, so the value starts at the \xC2\xA7 bytes.
  // The quoted key is unknown to the rules and is ignored.
  const std::string doc_text = "[[rules]]\n"
                               "id = \"a\"\n"
                               "name = \"" + name + "\"\n"
                               "category = \"\"\"\\\n   \xC2\xA7 after a line-ending backslash\"\"\"\n"
                               "path = '/x/\xC6\x9F'\n"
                               "action = \"clear_dir\"\n"
                               "safety = \"safe\" # \xC6\x9F in a comment\n"
                               "description = \"\\u00B7 escaped\"\n"
                               "preserve = [\"\xD0\xAB\"]\n"
                               "\"\xC6\x9F\" = 1\n";
  auto doc = parse_rules_document(doc_text);
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->rules.size(), 1u);
  const RuleDef& r = doc->rules[0];
  EXPECT_EQ(r.name, name);
  EXPECT_EQ(r.category, "\xC2\xA7 after a line-ending backslash");
  EXPECT_EQ(r.path, "/x/\xC6\x9F");
  EXPECT_EQ(r.description, "\xC2\xB7 escaped");
  EXPECT_EQ(r.preserve, std::vector<std::string>{"\xD0\xAB"});
  // Private-use characters of the plane the reader borrows are refused, raw
  // or escaped, so no text can come back as another.
  EXPECT_FALSE(parse_rules_document(std::string(kOneRule) + "x = \"\xF3\xB0\x80\x80\"\n"));
  // U+F0000 is the escaped spelling of the raw bytes in the check above. U+10FFFD lies one plane
  // higher, so the refusal must not end with the plane of the first.
  EXPECT_FALSE(parse_rules_document(std::string(kOneRule) + "x = \"\\U000F0000\"\n"));
  EXPECT_FALSE(parse_rules_document(std::string(kOneRule) + "x = \"\\U0010FFFD\"\n"));
}

// The refusal seen in the parser tests must reach load_rules as a fallback and not as an exception
// or an empty list. Working in a subfolder keeps the parent lookup inside the scratch folder,
// where there is no rules.toml.
TEST_F(RulesFolder, ARulesFileTheLibraryMishandlesFallsBackToTheBuiltInRules) {
  dir("cwd");
  ScopedCwd in(tmp_ / "cwd");
  for (const char* name : {"table_header_semicolon.toml", "array_closing_brace.toml", "key_then_latin_letter.toml"}) {
    write_file(tmp_ / "cwd" / "rules.toml", fixture(name));
    const auto rules = load_rules();
    ASSERT_EQ(rules.size(), 15u) << name;
    EXPECT_EQ(rules.front().id, "win_user_temp") << name;
  }
}

// The search text includes the quotes, so it finds the id value and not a letter elsewhere; the
// name "A" differs by case. The id is inserted as it is, so it must not contain quotes or
// backslashes.
std::string named_rule(const std::string& id) {
  std::string s(kOneRule);
  s.replace(s.find("\"a\""), 3, "\"" + id + "\"");
  return s;
}

// The ids tell which file was used. The steps build on each other: each one changes a single file
// and leaves the rest for the next, so their order matters.
TEST_F(RulesFolder, TheWorkingFolderAndItsParentAreTriedInOrder) {
  dir("parent/cwd");
  const auto parent = tmp_ / "parent";
  const auto cwd = parent / "cwd";
  ScopedCwd in(cwd);
  // Nothing anywhere (beside the test executable there is no rules.toml).
  EXPECT_EQ(load_rules().size(), 15u);
  write_file(parent / "rules.toml", named_rule("from_parent"));
  ASSERT_EQ(load_rules().size(), 1u);
  EXPECT_EQ(load_rules()[0].id, "from_parent");
  // A broken file in the working folder passes the search on to the parent; it does not jump
  // straight to the built-in rules.
  write_file(cwd / "rules.toml", "rules = [[[broken");
  EXPECT_EQ(load_rules()[0].id, "from_parent");
  write_file(cwd / "rules.toml", named_rule("from_cwd"));
  EXPECT_EQ(load_rules()[0].id, "from_cwd");  // read anew: the edit counts at once
  // A valid document with no rules is an answer of its own: the search ends here with zero rules,
  // though the parent still has one.
  write_file(cwd / "rules.toml", "rules = []\n");
  EXPECT_TRUE(load_rules().empty());
  // The file has to go first, since a folder cannot be created under a name already taken.
  std::filesystem::remove(cwd / "rules.toml");
  std::filesystem::create_directory(cwd / "rules.toml");  // a folder is passed over
  EXPECT_EQ(load_rules()[0].id, "from_parent");
  // Now both places fail, a folder in one and invalid UTF-8 in the other, so the fifteen built-in
  // rules are what remains.
  write_file(parent / "rules.toml", named_rule("x") + "\xFF");
  EXPECT_EQ(load_rules().size(), 15u);
}

}  // namespace
}  // namespace zov::cleaner
