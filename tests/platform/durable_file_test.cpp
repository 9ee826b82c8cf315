#include <gtest/gtest.h>

#include "platform/durable_file.hpp"
#include "support/scratch.hpp"

namespace zov::platform {
namespace {

TEST(DurableFile, ReplacesTheContentAndLeavesNoTemporary) {
  test::TempDir dir;
  const auto target = dir / "settings.json";
  ASSERT_TRUE(write_file_durably(target, "old"));
  ASSERT_TRUE(write_file_durably(target, "new content"));
  EXPECT_EQ(test::read_text(target), "new content");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(DurableFile, AMissingFolderFailsAndNamesTheStep) {
  test::TempDir dir;
  auto st = write_file_durably(dir / "no/such/x", "x");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().find("os error 2"), std::string::npos) << st.error();
}

}  // namespace
}  // namespace zov::platform
