// WMI through COM (Wine's CIMV2 provider here): rows and typed values as the
// converters receive them, and the failures of what Wine (like a stripped
// Windows) does not have.
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "platform/default_impls.hpp"
#include "platform/wmi.hpp"

namespace zov::platform {
namespace {

const WmiValue* get(const WmiRow& row, std::string_view name) {
  for (const auto& [k, v] : row)
    if (k == name) return &v;
  return nullptr;
}

std::vector<WmiRow> rows_of(std::string_view ns, std::string_view wql) {
  auto r = default_wmi_client().query(ns, wql);
  if (auto* e = std::get_if<WmiError>(&r)) {
    ADD_FAILURE() << "query failed: " << e->description;
    return {};
  }
  return std::get<std::vector<WmiRow>>(std::move(r));
}

bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

TEST(Wmi, OperatingSystemRowWithItsCimTypes) {
  const auto rows = rows_of("ROOT\\CIMV2",
                            "SELECT Caption, BuildNumber, TotalVisibleMemorySize, FreePhysicalMemory, "
                            "LastBootUpTime, OSLanguage, OSType, CurrentTimeZone FROM Win32_OperatingSystem");
  ASSERT_EQ(rows.size(), 1u);
  const WmiRow& row = rows[0];

  const auto* caption = get(row, "Caption");
  ASSERT_NE(caption, nullptr);
  ASSERT_TRUE(std::holds_alternative<std::string>(caption->v));
  EXPECT_NE(std::get<std::string>(caption->v).find("Windows"), std::string::npos);

  // uint64 travels as text and stays text.
  const auto* total = get(row, "TotalVisibleMemorySize");
  ASSERT_NE(total, nullptr);
  ASSERT_TRUE(std::holds_alternative<std::string>(total->v));
  EXPECT_TRUE(all_digits(std::get<std::string>(total->v))) << std::get<std::string>(total->v);

  // CIM datetime is text: yyyymmddHHMMSS.mmmmmmsUUU
  const auto* boot = get(row, "LastBootUpTime");
  ASSERT_NE(boot, nullptr);
  ASSERT_TRUE(std::holds_alternative<std::string>(boot->v));
  const std::string b = std::get<std::string>(boot->v);
  ASSERT_GE(b.size(), 14u);
  EXPECT_TRUE(all_digits(b.substr(0, 14))) << b;

  // uint32 and uint16 travel as VT_I4; the CIM type makes them unsigned again.
  const auto* language = get(row, "OSLanguage");
  ASSERT_NE(language, nullptr);
  ASSERT_TRUE(std::holds_alternative<std::uint32_t>(language->v)) << "variant index " << language->v.index();
  EXPECT_GT(std::get<std::uint32_t>(language->v), 0u);
  const auto* type = get(row, "OSType");
  ASSERT_NE(type, nullptr);
  ASSERT_TRUE(std::holds_alternative<std::uint16_t>(type->v)) << "variant index " << type->v.index();
  EXPECT_EQ(std::get<std::uint16_t>(type->v), 18u);  // WINNT
  const auto* zone = get(row, "CurrentTimeZone");
  ASSERT_NE(zone, nullptr);
  EXPECT_TRUE(std::holds_alternative<std::int16_t>(zone->v)) << "variant index " << zone->v.index();

  // System properties (__PATH, ...) are left out.
  for (const auto& [name, v] : row) EXPECT_NE(name.rfind("__", 0), 0u) << name;
}

TEST(Wmi, VideoControllerRows) {
  const auto rows = rows_of("ROOT\\CIMV2", "SELECT Name, AdapterRAM, DriverVersion FROM Win32_VideoController");
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    const auto* name = get(row, "Name");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(std::holds_alternative<std::string>(name->v));
    const auto* ram = get(row, "AdapterRAM");
    ASSERT_NE(ram, nullptr);
    EXPECT_TRUE(std::holds_alternative<std::uint32_t>(ram->v) || std::holds_alternative<WmiNull>(ram->v))
        << "variant index " << ram->v.index();
  }
}

TEST(Wmi, ArraysBecomeListsOfTypedValues) {
  // uint16[]: each element typed like a single uint16.
  const auto rows = rows_of("ROOT\\CIMV2", "SELECT ChassisTypes FROM Win32_SystemEnclosure");
  ASSERT_FALSE(rows.empty());
  const auto* types = get(rows[0], "ChassisTypes");
  ASSERT_NE(types, nullptr);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<WmiArray>>(types->v)) << types->v.index();
  const auto& items = *std::get<std::shared_ptr<WmiArray>>(types->v);
  ASSERT_FALSE(items.empty());
  for (const auto& item : items) EXPECT_TRUE(std::holds_alternative<std::uint16_t>(item.v)) << item.v.index();

  // string[]: the adapters' addresses; an adapter without any has null.
  bool saw_list = false;
  for (const auto& row : rows_of("ROOT\\CIMV2", "SELECT IPAddress FROM Win32_NetworkAdapterConfiguration")) {
    const auto* ips = get(row, "IPAddress");
    ASSERT_NE(ips, nullptr);
    if (std::holds_alternative<WmiNull>(ips->v)) continue;
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<WmiArray>>(ips->v)) << ips->v.index();
    for (const auto& ip : *std::get<std::shared_ptr<WmiArray>>(ips->v)) {
      ASSERT_TRUE(std::holds_alternative<std::string>(ip.v));
      EXPECT_FALSE(std::get<std::string>(ip.v).empty());
      saw_list = true;
    }
  }
  EXPECT_TRUE(saw_list);
}

TEST(Wmi, NoMatchingRowIsAnEmptyList) {
  const auto rows = rows_of("ROOT\\CIMV2", "SELECT Name FROM Win32_Process WHERE ProcessId = 4294967295");
  EXPECT_TRUE(rows.empty());
}

TEST(Wmi, FailuresNameTheirStage) {
  struct Case {
    const char* ns;
    const char* wql;
    WmiError::Stage stage;
  };
  // The firewall, Defender and TPM namespaces are absent under Wine (and on
  // a Windows without those features); a bad query fails at the query.
  const Case cases[] = {
      {"ROOT\\StandardCimv2", "SELECT Name, Enabled FROM MSFT_NetFirewallProfile", WmiError::Stage::Connect},
      {"ROOT\\Microsoft\\Windows\\Defender", "SELECT AntivirusEnabled FROM MSFT_MpComputerStatus",
       WmiError::Stage::Connect},
      {"ROOT\\CIMV2\\Security\\MicrosoftTpm", "SELECT IsEnabled_InitialValue FROM Win32_Tpm",
       WmiError::Stage::Connect},
      {"ROOT\\NoSuchNamespace", "SELECT * FROM Win32_OperatingSystem", WmiError::Stage::Connect},
      {"ROOT\\CIMV2", "SELECT FROM WHERE", WmiError::Stage::Query},
  };
  for (const auto& c : cases) {
    auto r = default_wmi_client().query(c.ns, c.wql);
    const auto* e = std::get_if<WmiError>(&r);
    ASSERT_NE(e, nullptr) << c.ns << " " << c.wql;
    EXPECT_EQ(e->stage, c.stage) << c.ns << " " << c.wql << ": " << e->description;
    EXPECT_FALSE(e->description.empty());
  }
}

TEST(Wmi, NamesWmisOwnErrorCodes) {
  auto r = default_wmi_client().query("ROOT\\NoSuchNamespace", "SELECT * FROM Win32_OperatingSystem");
  ASSERT_TRUE(std::holds_alternative<WmiError>(r));
  EXPECT_EQ(std::get<WmiError>(r).description, "WBEM_E_INVALID_NAMESPACE (HRESULT 0x8004100E)");
}

TEST(Wmi, StorageAndThermalClassesGiveNoRows) {
  // Wine knows these classes but has no disks or thermal zones behind them:
  // the query succeeds and answers no rows, which the callers turn into an
  // empty list.
  const std::pair<const char*, const char*> queries[] = {
      {"ROOT\\Microsoft\\Windows\\Storage", "SELECT DeviceId, FriendlyName FROM MSFT_PhysicalDisk"},
      {"ROOT\\WMI", "SELECT CurrentTemperature FROM MSAcpi_ThermalZoneTemperature"},
  };
  for (const auto& [ns, wql] : queries) {
    auto r = default_wmi_client().query(ns, wql);
    const auto* rows = std::get_if<std::vector<WmiRow>>(&r);
    ASSERT_NE(rows, nullptr) << ns << ": " << std::get<WmiError>(r).description;
    EXPECT_TRUE(rows->empty()) << ns;
  }
}

}  // namespace
}  // namespace zov::platform
