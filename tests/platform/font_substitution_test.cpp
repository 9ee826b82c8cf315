// The web view's font substitution file: its text, which families it maps,
// and the set-up around GTK's start against a configuration of the test's own.
#include "platform/linux/gtk/font_substitution.hpp"

#include <gtest/gtest.h>

#include <set>

#include "hermetic_fonts.hpp"
#include "support/scratch.hpp"

namespace zov::platform::gtk {
namespace {

// The opening of each generated file, compared byte for byte; a change in the generator's wording
// or line breaks has to be repeated here.
const std::string kHead =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
    "<!-- Written by ZOV_AVODUZ for its window: the configuration that applies anyway,\n"
    "     then the families its pages name mapped to the installed fonts that stand in for them. -->\n"
    "<fontconfig>\n";

// The rule as the generator is expected to write it. It replaces the whole family list, so the
// test for the first family matters: without it, a name further down a page's list would also
// throw out the families that come before it.
std::string rule(const std::string& family, const std::string& stand_in) {
  return "  <match target=\"pattern\">\n"
         "    <test qual=\"first\" name=\"family\"><string>" + family + "</string></test>\n"
         "    <edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>" + stand_in + "</string></edit>\n"
         "  </match>\n";
}

TEST(FontSubstitutionConfig, IncludesWhatAppliesAnywayThenOneRulePerMapping) {
  struct Case {
    const char* name;
    std::string included;
    std::vector<FontMapping> mappings;
    // Holds only the part between the fixed opening and the closing tag, which the comparison
    // adds.
    std::string expected_body;
  };
  // Rules come in the order of the mappings, since the file is compared as text. The path is
  // placed inside XML, so all five special characters have to be escaped; otherwise the file would
  // not parse.
  const std::vector<Case> cases = {
      {"no inherited file: fontconfig's own name", "fonts.conf",
       {{"Malgun Gothic", "Noto Sans CJK KR"}, {"Consolas", "Noto Sans Mono CJK KR"}},
       "  <include ignore_missing=\"no\">fonts.conf</include>\n" + rule("Malgun Gothic", "Noto Sans CJK KR") +
           rule("Consolas", "Noto Sans Mono CJK KR")},
      {"an inherited file", "/home/u/.config/my fonts.conf", {{"Segoe UI", "Noto Sans CJK KR"}},
       "  <include ignore_missing=\"no\">/home/u/.config/my fonts.conf</include>\n" +
           rule("Segoe UI", "Noto Sans CJK KR")},
      {"a path that needs escaping", "/tmp/a&b/<x>\"'.conf", {},
       "  <include ignore_missing=\"no\">/tmp/a&amp;b/&lt;x&gt;&quot;&apos;.conf</include>\n"},
      {"nothing to map: the plain include", "fonts.conf", {},
       "  <include ignore_missing=\"no\">fonts.conf</include>\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font_substitution_config(c.included, c.mappings), kHead + c.expected_body + "</fontconfig>\n") << c.name;
  }
}

TEST(FontSubstitutionConfig, MapsAGroupOnlyWhenNoneOfItsFamiliesIsInstalledAndAStandInIs) {
  const std::vector<FontGroup> groups = {
      {{"Pretendard", "Malgun Gothic"}, {"Noto Sans CJK KR", "Noto Sans KR"}},
      {{"Consolas"}, {"Noto Sans Mono CJK KR"}},
  };
  struct Case {
    const char* name;
    // The transparent comparison lets the lookup below take a string_view without first making a
    // string.
    std::set<std::string, std::less<>> installed;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"both stand-ins",
       {"Noto Sans CJK KR", "Noto Sans KR", "Noto Sans Mono CJK KR"},
       {{"Pretendard", "Noto Sans CJK KR"}, {"Malgun Gothic", "Noto Sans CJK KR"}, {"Consolas", "Noto Sans Mono CJK KR"}}},
      {"the first stand-in missing: the next one", {"Noto Sans KR"},
       {{"Pretendard", "Noto Sans KR"}, {"Malgun Gothic", "Noto Sans KR"}}},
      {"the monospaced stand-in missing: Consolas stays as it is", {"Noto Sans CJK KR"},
       {{"Pretendard", "Noto Sans CJK KR"}, {"Malgun Gothic", "Noto Sans CJK KR"}}},
      {"no stand-in at all", {"DejaVu Sans"}, {}},
      {"a family of the group installed: the page finds it as before",
       {"Malgun Gothic", "Noto Sans CJK KR", "Noto Sans Mono CJK KR"},
       {{"Consolas", "Noto Sans Mono CJK KR"}}},
      {"a later family of the group installed", {"Noto Sans CJK KR", "Malgun Gothic"}, {}},
  };
  for (const auto& c : cases) {
    // The installed fonts are asked for through this callback, so the choice is tested without
    // fontconfig.
    auto got = choose_font_mappings(groups, [&](std::string_view f) { return c.installed.count(f) > 0; });
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& m : got) pairs.emplace_back(m.family, m.stand_in);
    EXPECT_EQ(pairs, c.expected) << c.name;
  }
}

// The arguments are the values of FONTCONFIG_FILE and FONTCONFIG_SYSROOT, null when unset. An
// unset file means fontconfig's default name, but one set to an empty text gives none. An empty
// sysroot counts as unset, while a real one rules out carrying over.
TEST(FontSubstitutionConfig, TheIncludedConfigurationIsTheInheritedOneWhenItCanBeCarriedOver) {
  EXPECT_EQ(font_config_to_include(nullptr, nullptr), "fonts.conf");
  EXPECT_EQ(font_config_to_include("/etc/my/fonts.conf", nullptr), "/etc/my/fonts.conf");
  EXPECT_EQ(font_config_to_include("local.conf", ""), "local.conf");
  EXPECT_EQ(font_config_to_include("/x/한글.conf", nullptr), "/x/한글.conf");
  EXPECT_EQ(font_config_to_include("", nullptr), std::nullopt);
  // Neither an invalid UTF-8 byte nor the control character below can be written in an XML 1.0
  // file, so such a path cannot be included.
  EXPECT_EQ(font_config_to_include("/x/\xff.conf", nullptr), std::nullopt);
  EXPECT_EQ(font_config_to_include("/x/\x01.conf", nullptr), std::nullopt);
  EXPECT_EQ(font_config_to_include(nullptr, "/sysroot"), std::nullopt);
}

// The name depends on the included configuration, so runs with different settings do not overwrite
// each other's file, while equal settings lead to the same file again.
TEST(FontSubstitutionConfig, EachIncludedConfigurationHasAFileOfItsOwn) {
  const auto a = font_substitution_path("/d", "fonts.conf");
  EXPECT_EQ(a, font_substitution_path("/d", "fonts.conf"));
  EXPECT_NE(a, font_substitution_path("/d", "/etc/other.conf"));
  EXPECT_EQ(a.parent_path(), std::filesystem::path("/d"));
  EXPECT_EQ(a.extension(), ".conf");
}

// The set-up as the window does it, against a configuration of the test's
// own in which a DejaVu font is renamed to the stand-in (or not).
class FontSubstitutionSetUp : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can rely on the fonts
    // being there.
    if (!test::dejavu_available()) GTEST_SKIP() << "the DejaVu fonts are not installed";
  }

  // Runs begin and finish with `inherited` as FONTCONFIG_FILE; hands back
  // the variable afterwards.
  std::string set_up(const std::filesystem::path& inherited, const std::filesystem::path& folder) {
    test::ScopedEnv fc("FONTCONFIG_FILE", inherited.string());
    FontSubstitution fonts;
    // begin and finish stand for the two sides of GTK's start, in this order. What finish leaves
    // in FONTCONFIG_FILE is the result that the tests look at.
    fonts.begin(folder);
    fonts.finish();
    const char* now = std::getenv("FONTCONFIG_FILE");
    EXPECT_EQ(fonts.folder(), folder);
    // Copied into a string before the override above is undone on return; the pointer from getenv
    // would not outlive that change.
    return now ? now : "";
  }

  test::TempDir dir;
};

TEST_F(FontSubstitutionSetUp, WithTheStandInInstalledTheFileMapsThePageFamiliesToIt) {
  const auto inherited = test::write_hermetic_fonts(dir, {{"DejaVu Sans", "Noto Sans CJK KR"}});
  const auto folder = dir / "data";
  const std::string file = set_up(inherited, folder);
  EXPECT_EQ(file, font_substitution_path(folder, inherited.string()).string());
  // The monospaced stand-ins are not there: Consolas is left alone.
  std::string expected = kHead + "  <include ignore_missing=\"no\">" + inherited.string() + "</include>\n";
  for (const char* f : {"Pretendard Variable", "Pretendard", "Malgun Gothic", "Segoe UI"}) expected += rule(f, "Noto Sans CJK KR");
  EXPECT_EQ(test::read_text(file), expected + "</fontconfig>\n");
}

TEST_F(FontSubstitutionSetUp, WithoutAStandInTheFileOnlyIncludesTheInheritedConfiguration) {
  const auto inherited = test::write_hermetic_fonts(dir, {});
  const auto folder = dir / "data";
  const std::string file = set_up(inherited, folder);
  EXPECT_EQ(test::read_text(file),
            kHead + "  <include ignore_missing=\"no\">" + inherited.string() + "</include>\n</fontconfig>\n");
}

TEST_F(FontSubstitutionSetUp, AnInstalledPageFamilyIsNotMappedAndAFileFromAnEarlierRunIsCorrected) {
  // Consolas now counts as installed, so it must not be mapped.
  const auto inherited =
      test::write_hermetic_fonts(dir, {{"DejaVu Sans", "Noto Sans CJK KR"}, {"DejaVu Sans Mono", "Consolas"}});
  const auto folder = dir / "data";
  // An earlier run saw other fonts.
  test::write_text(font_substitution_path(folder, inherited.string()),
                   font_substitution_config(inherited.string(), {{"Consolas", "Noto Sans Mono CJK KR"}}));
  // The file written above has the path this run will use, because the path follows from the
  // inherited configuration. Its Consolas rule is out of date, so a file that already exists must
  // not be taken as finished.
  const std::string file = set_up(inherited, folder);
  std::string expected = kHead + "  <include ignore_missing=\"no\">" + inherited.string() + "</include>\n";
  for (const char* f : {"Pretendard Variable", "Pretendard", "Malgun Gothic", "Segoe UI"}) expected += rule(f, "Noto Sans CJK KR");
  EXPECT_EQ(test::read_text(file), expected + "</fontconfig>\n");
}

TEST_F(FontSubstitutionSetUp, AnInheritedSettingThatCannotBeCarriedOverIsLeftAsItIs) {
  // A sysroot cannot be carried over, so begin steps back entirely: the variable keeps its value,
  // no folder is reported and none is created.
  test::ScopedEnv root("FONTCONFIG_SYSROOT", std::string("/sysroot"));
  const auto inherited = test::write_hermetic_fonts(dir, {{"DejaVu Sans", "Noto Sans CJK KR"}});
  test::ScopedEnv fc("FONTCONFIG_FILE", inherited.string());
  FontSubstitution fonts;
  fonts.begin(dir / "data");
  fonts.finish();
  EXPECT_EQ(std::string(std::getenv("FONTCONFIG_FILE")), inherited.string());
  EXPECT_FALSE(fonts.folder());
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

TEST_F(FontSubstitutionSetUp, AFolderThatCannotBeMadeLeavesFontconfigAsItWas) {
  const auto inherited = test::write_hermetic_fonts(dir, {{"DejaVu Sans", "Noto Sans CJK KR"}});
  // A regular file stands where the parent folder would have to be, so creating the folder below
  // it fails for any user, root included.
  test::write_text(dir / "file", "x");
  test::ScopedEnv fc("FONTCONFIG_FILE", inherited.string());
  FontSubstitution fonts;
  fonts.begin(dir / "file" / "data");
  // finish has to cope with a begin that achieved nothing and must leave the inherited setting in
  // force.
  fonts.finish();
  EXPECT_EQ(std::string(std::getenv("FONTCONFIG_FILE")), inherited.string());
  EXPECT_FALSE(fonts.folder());
}

}  // namespace
}  // namespace zov::platform::gtk
