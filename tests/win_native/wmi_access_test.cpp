/*
 * Checks how a column is found in a WMI row and how wmi_query turns a client's answer into rows or
 * an error sentence. A scripted client takes the place of the build's one, returning a preset
 * answer and noting the query text it was given.
 */
#include <gtest/gtest.h>

#include "support/scoped_seam.hpp"
#include "win_native/win_native.hpp"

namespace zov::win_native {
namespace {

// The exact comparison has to cover the whole row before case is ignored; a single pass would
// return "upper" for "FriendlyName".
TEST(WmiRowGet, ExactNameFirstThenFirstCaseInsensitiveMatch) {
  WmiRow row = {{"FRIENDLYNAME", "upper"}, {"FriendlyName", "exact"}, {"friendlyname", "lower"}};
  ASSERT_NE(wmi_row_get(row, "FriendlyName"), nullptr);
  EXPECT_EQ(variant_to_string(*wmi_row_get(row, "FriendlyName")), "exact");
  EXPECT_EQ(variant_to_string(*wmi_row_get(row, "friendlyname")), "lower");
  // No exact match: the first case variant in row order.
  EXPECT_EQ(variant_to_string(*wmi_row_get(row, "friendlyNAME")), "upper");
  EXPECT_EQ(wmi_row_get(row, "Friendly"), nullptr);
  EXPECT_EQ(wmi_row_get(WmiRow{}, "Name"), nullptr);
}

class ScriptedClient final : public platform::WmiClient {
 public:
  std::variant<std::vector<WmiRow>, platform::WmiError> answer;
  std::string seen_ns, seen_wql;
  std::variant<std::vector<WmiRow>, platform::WmiError> query(std::string_view ns, std::string_view wql) override {
    // Copied into strings because the views may not outlive the call.
    seen_ns = ns;
    seen_wql = wql;
    return answer;
  }
};

class WmiQueryWithClient : public ::testing::Test {
 protected:
  ScriptedClient client;
  test::ScopedWmiClient scoped{client};
};

// A connect failure names the namespace in its sentence, while a query failure carries only the
// detail.
TEST_F(WmiQueryWithClient, StagesBecomeTheirSentences) {
  client.answer = platform::WmiError{platform::WmiError::Stage::Connect, "access denied"};
  auto r = wmi_query("ROOT\\CIMV2", "SELECT Name FROM Win32_VideoController");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "WMI 연결 실패 (ROOT\\CIMV2): access denied");
  EXPECT_EQ(client.seen_wql, "SELECT Name FROM Win32_VideoController");

  client.answer = platform::WmiError{platform::WmiError::Stage::Query, "bad wql"};
  r = wmi_query("ROOT\\CIMV2", "SELECT");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "WMI 질의 실패: bad wql");

  // No rows is a success with an empty list, not an error.
  client.answer = std::vector<WmiRow>{};
  r = wmi_query("ROOT\\CIMV2", "SELECT Name FROM Win32_VideoController");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

}  // namespace
}  // namespace zov::win_native
