// On Linux the build's WMI client answers from providers.
#include <gtest/gtest.h>

#include "platform/linux/wmi/providers.hpp"
#include "win_native/win_native.hpp"

namespace zov::win_native {
namespace {

// The build's own client: providers behind the same function.
TEST(WmiQueryWithProviders, AnswersFromARegisteredProviderAndNamesUnknownNamespaces) {
  // Registered in mixed case but queried in lower case below, so namespaces must match regardless
  // of case.
  ASSERT_TRUE(platform::register_wmi_provider("ROOT\\StandardCimv2", "MSFT_NetFirewallProfile", [] {
    return std::vector<WmiRow>{{{"Name", "Domain"}, {"Enabled", std::uint16_t(1)}},
                               {{"Name", "Public"}, {"Enabled", std::uint16_t(0)}}};
  }));
  auto rows = wmi_query("root\\standardcimv2", "SELECT Name, Enabled FROM MSFT_NetFirewallProfile");
  // The registration is global, so it is removed before the first ASSERT, which could otherwise
  // return early and leave it behind for other tests.
  platform::unregister_wmi_provider("ROOT\\StandardCimv2", "MSFT_NetFirewallProfile");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(row_string(rows.value()[1], "name"), "Public");
  // A stored 0 must give false, not the nullopt of a missing column.
  EXPECT_EQ(row_bool(rows.value()[1], "Enabled"), false);

  // An unknown namespace counts as a connect failure.
  auto bad = wmi_query("ROOT\\Nowhere", "SELECT Name FROM X");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("WMI 연결 실패 (ROOT\\Nowhere): ")) << bad.error();

  // Broken query text in a known namespace fails at the query stage instead.
  auto malformed = wmi_query("ROOT\\CIMV2", "SELECT FROM");
  ASSERT_FALSE(malformed);
  EXPECT_TRUE(malformed.error().starts_with("WMI 질의 실패: ")) << malformed.error();
}

}  // namespace
}  // namespace zov::win_native
