/*
 * Registers small in-process WMI providers, queries them through query_wmi_providers, and checks
 * name matching, the stage reported for each kind of failure, and row filtering. Registrations are
 * held outside the fixture, so TearDown has to take them out again. A query answers a variant
 * holding either rows or a WmiError, and which one it holds is what separates "nothing found" from
 * "failed".
 */
#include <gtest/gtest.h>

#include "platform/linux/wmi/providers.hpp"

namespace zov::platform {
namespace {

class Providers : public ::testing::Test {
 protected:
  // gtest runs this after a fatal assertion too, so a registration does not reach the next test.
  // No test registers both names, so at least one of these calls is for an absent provider.
  void TearDown() override {
    unregister_wmi_provider("ROOT\\CIMV2\\Security\\MicrosoftTpm", "Win32_Tpm");
    unregister_wmi_provider("ROOT\\WMI", "Boom");
  }
};

TEST_F(Providers, NamespacesAndClassesCompareIgnoringCase) {
  ASSERT_TRUE(register_wmi_provider("root\\cimv2\\security\\microsofttpm", "win32_tpm", [] {
    return std::vector<WmiRow>{{{"IsEnabled_InitialValue", true}, {"IsActivated_InitialValue", false}}};
  }));
  // Forward slashes and other casing must still find the provider registered above. The SELECT
  // list then cuts its two columns down to one.
  auto r = query_wmi_providers("ROOT/CIMV2/Security/MicrosoftTpm", "SELECT IsEnabled_InitialValue FROM Win32_Tpm");
  ASSERT_TRUE(std::holds_alternative<std::vector<WmiRow>>(r));
  const auto& rows = std::get<std::vector<WmiRow>>(r);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 1u);
  EXPECT_EQ(rows[0][0].first, "IsEnabled_InitialValue");
}

TEST_F(Providers, StagesOfFailure) {
  EXPECT_FALSE(register_wmi_provider("ROOT\\Unknown", "X", [] { return std::vector<WmiRow>{}; }));

  auto r = query_wmi_providers("ROOT\\Unknown", "SELECT a FROM X");
  ASSERT_TRUE(std::holds_alternative<WmiError>(r));
  EXPECT_EQ(std::get<WmiError>(r).stage, WmiError::Stage::Connect);
  EXPECT_FALSE(std::get<WmiError>(r).description.empty());

  // The namespace is known here, so the missing class name is reported at the Query stage, not
  // Connect.
  r = query_wmi_providers("ROOT\\CIMV2", "SELECT a FROM");
  ASSERT_TRUE(std::holds_alternative<WmiError>(r));
  EXPECT_EQ(std::get<WmiError>(r).stage, WmiError::Stage::Query);

  // A known namespace without a provider: no rows, not an error.
  r = query_wmi_providers("ROOT\\Microsoft\\Windows\\Defender", "SELECT AntivirusEnabled FROM MSFT_MpComputerStatus");
  ASSERT_TRUE(std::holds_alternative<std::vector<WmiRow>>(r));
  EXPECT_TRUE(std::get<std::vector<WmiRow>>(r).empty());

  // An exception thrown by a provider must come back as a Query error instead of escaping to the
  // caller.
  ASSERT_TRUE(register_wmi_provider("ROOT\\WMI", "Boom", []() -> std::vector<WmiRow> { throw std::runtime_error("x"); }));
  r = query_wmi_providers("ROOT\\WMI", "SELECT * FROM Boom");
  ASSERT_TRUE(std::holds_alternative<WmiError>(r));
  EXPECT_EQ(std::get<WmiError>(r).stage, WmiError::Stage::Query);
}

TEST_F(Providers, WhereFiltersRowsInProviderOrder) {
  ASSERT_TRUE(register_wmi_provider("ROOT\\WMI", "Boom", [] {
    return std::vector<WmiRow>{{{"Id", std::int32_t(1)}, {"Kind", "a"}},
                               {{"Id", std::int32_t(2)}, {"Kind", "b"}},
                               {{"Id", std::int32_t(3)}, {"Kind", "A"}}};
  }));
  // Kind is filtered on but not selected, so the condition has to see the full row before
  // projection. Texts compare ignoring case, which keeps ids 1 and 3.
  auto r = query_wmi_providers("ROOT\\WMI", "SELECT Id FROM Boom WHERE Kind = 'a'");
  const auto& rows = std::get<std::vector<WmiRow>>(r);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<std::int32_t>(rows[0][0].second.v), 1);
  EXPECT_EQ(std::get<std::int32_t>(rows[1][0].second.v), 3);
}

}  // namespace
}  // namespace zov::platform
