// The version comparison of the update check.
#include <gtest/gtest.h>

#include "updater_mod/update_check.hpp"

namespace zov::updater {
namespace {

// Parses version texts into three numbers and checks both the numbers and their order against
// 1.3.1. The table test runs each row through parse_version and then through the comparison. The
// second test compares hand-built triples, so a fault in ordering shows apart from one in parsing.
struct VersionCase {
  std::string text;
  VersionTriple want;
  bool newer;  // than the program's own 1.3.1
};

TEST(ParseVersion, TableAgainstTheProgramsOwnVersion) {
  const VersionTriple own = parse_version("1.3.1");
  EXPECT_EQ(own, (VersionTriple{1, 3, 1}));
  // A part that is no number or exceeds 32 bits becomes 0 and the others keep their places:
  // 4294967296.9.9 gives 0.9.9. Text from the first - or + is dropped, so -1.9.9 gives 0.0.0.
  const std::vector<VersionCase> cases = {
      {"1.3.1", {1, 3, 1}, false},
      {"v1.3.1", {1, 3, 1}, false},
      {"1.3.10", {1, 3, 10}, true},
      {"1.4", {1, 4, 0}, true},
      {"1.3", {1, 3, 0}, false},
      {"1.3.1.9", {1, 3, 1}, false},
      {"2.0.0-beta+5", {2, 0, 0}, true},
      {"01.03.02", {1, 3, 2}, true},
      {"abc", {0, 0, 0}, false},
      {"1.x.5", {1, 0, 5}, false},
      {"4294967296.9.9", {0, 9, 9}, false},
      {" V1.4.0", {1, 4, 0}, true},
      {"vV2.0", {2, 0, 0}, true},
      {"2.1.0+7-x", {2, 1, 0}, true},
      {"1. 4.0", {1, 0, 0}, false},
      {"4294967295.0.0", {4294967295u, 0, 0}, true},
      {"\u3000 1.3.2 \u00a0", {1, 3, 2}, true},
      {"", {0, 0, 0}, false},
      {"-1.9.9", {0, 0, 0}, false},
      {"1..2", {1, 0, 2}, false},
  };
  for (const auto& c : cases) {
    const VersionTriple got = parse_version(c.text);
    EXPECT_EQ(got, c.want) << "'" << c.text << "' → " << got.major << "." << got.minor << "." << got.patch;
    EXPECT_EQ(got > own, c.newer) << c.text;
  }
}

TEST(ParseVersion, ComparesMajorThenMinorThenPatch) {
  EXPECT_LT((VersionTriple{1, 9, 9}), (VersionTriple{2, 0, 0}));
  EXPECT_LT((VersionTriple{1, 3, 9}), (VersionTriple{1, 4, 0}));
  EXPECT_LT((VersionTriple{1, 3, 1}), (VersionTriple{1, 3, 2}));
  EXPECT_EQ((VersionTriple{1, 3, 1}), (VersionTriple{1, 3, 1}));
}

}  // namespace
}  // namespace zov::updater
