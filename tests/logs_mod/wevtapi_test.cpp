// The real Event Log API of the Windows build. Wine's EvtQuery is a stub that
// fails: there the query must end in the sentence, with no crash; on Windows
// the System channel answers. (Wine hands the Unix environment over, so the
// test run's WINEPREFIX tells the two apart.)
#include <gtest/gtest.h>

#include "logs_mod/event_access.hpp"
#include "platform/env.hpp"

namespace zov::logs {
namespace {

bool under_wine() { return platform::env_var("WINEPREFIX").has_value(); }

TEST(Wevtapi, TheSystemQueryOpensOnWindowsAndFailsCleanlyUnderWine) {
  auto r = query_event_log("System", "*[System[EventID=6005]]", 5);
  if (under_wine()) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("System 채널 조회 실패 (Win32 error ", 0), 0u) << r.error();
    EXPECT_EQ(r.error().back(), ')');
  } else {
    ASSERT_TRUE(r) << r.error();
    EXPECT_LE(r.value().size(), 5u);
  }
}

TEST(Wevtapi, AMissingChannelIsRefused) {
  auto r = query_event_log("Zov-No-Such-Channel", "*", 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Zov-No-Such-Channel 채널 조회 실패 (Win32 error ", 0), 0u);
  if (!under_wine()) {
    EXPECT_EQ(r.error(), "Zov-No-Such-Channel 채널 조회 실패 (Win32 error 15007)");
  }
}

}  // namespace
}  // namespace zov::logs
