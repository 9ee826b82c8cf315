/*
 * Checks the inventory queries for startup programs, security posture and physical disks against a
 * fake registry and a fake WMI client. Each test fills the fake, installs it for its own scope,
 * runs the query, and compares the result, often as JSON text, so that field order and nulls are
 * checked too. The common rule is tolerance: a failed query, a missing row or a value of the wrong
 * type leaves its fields null or at a default, and the rest of the answer is still given.
 */
#include <gtest/gtest.h>

#include <map>

#include "common/json_write.hpp"
#include "common/text.hpp"
#include "monitor/physical_disks.hpp"
#include "monitor/security_posture.hpp"
#include "monitor/startup_apps.hpp"
#include "monitor/registry_values.hpp"
#include "support/fake_registry.hpp"
#include "support/scoped_seam.hpp"
#include "support/fake_tree.hpp"
#include "win_native/win_native.hpp"

namespace zov::monitor {
namespace {

using platform::WmiError;
using platform::WmiRow;
using platform::WmiValue;
using zov::test::FakeRegistry;
using zov::test::FakeTree;
using zov::test::ScopedRegistry;
using zov::test::put_dword;
using zov::test::put_text;

// Answers by class name (the word after FROM); a class without an entry has
// no rows, an entry holding an error fails.
class FakeWmi final : public platform::WmiClient {
 public:
  // Set before the query; the error alternative of the variant lets one class fail while others
  // answer.
  std::map<std::string, std::variant<std::vector<WmiRow>, WmiError>> answers;
  std::vector<std::string> asked;

  // Takes the class from the text after the last space, so "SELECT * FROM Win32_Tpm" gives
  // Win32_Tpm. A query with a WHERE clause would be looked up under the wrong word. The request is
  // noted before the lookup, so failing queries are recorded as well.
  std::variant<std::vector<WmiRow>, WmiError> query(std::string_view ns, std::string_view wql) override {
    std::string q(wql);
    std::string cls = q.substr(q.rfind(' ') + 1);
    asked.push_back(std::string(ns) + "|" + cls);
    auto it = answers.find(cls);
    if (it == answers.end()) return std::vector<WmiRow>{};
    return it->second;
  }
};

using WmiOverride = zov::test::ScopedWmiClient;

const WmiError kDenied{WmiError::Stage::Connect, "access denied"};

// The keyword is searched in both name and command, ignoring ASCII case. Some entries match more
// than one table, and the order decides: an AhnLab updater is a security module, and the Adobe
// updater a heavy app, before either can count as an updater.
TEST(StartupHints, KeywordTablesInOrder) {
  const struct {
    std::string name, data, hint;
  } cases[] = {
      {"OneDrive", "\"C:\\Program Files\\Microsoft OneDrive\\OneDrive.exe\" /background", "클라우드/업데이터"},
      {"Sync", "C:\\x\\ONEDRIVE.EXE", "클라우드/업데이터"},
      {"AhnLab Safe Transaction", "C:\\AhnLab\\ASTx\\update.exe", "보안/금융 모듈"},
      {"Steam", "C:\\Steam\\steam.exe -silent", "무거운 상주 앱"},
      {"Helper", "C:\\Steam\\bin\\steamwebhelper.exe", "무거운 상주 앱"},
      {"KakaoTalk", "C:\\Kakao\\KakaoTalk.exe", "무거운 상주 앱"},
      {"Adobe Updater", "C:\\Adobe\\AdobeUpdater.exe", "무거운 상주 앱"},  // heavy apps before updaters
      {"GoogleDriveFS", "C:\\gdrive\\launch.exe", "클라우드/업데이터"},
      {"Security", "veraport.exe", "보안/금융 모듈"},
      {"Notes", "C:\\notes.exe", "일반"},
      {"", "", "일반"},
      {"Ｓｔｅａｍ", "fullwidth letters are not the keyword", "일반"},
  };
  for (const auto& c : cases) EXPECT_EQ(startup_impact_hint(c.name, c.data), c.hint) << c.name << " " << c.data;
}

// The same subkey is read under both the current user and the local machine.
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Four values give three apps: the DWORD is skipped because it holds no command. The same program
// in both hives is listed twice, since the scope differs, and a path with environment variables is
// shown unexpanded.
TEST(StartupApps, CurrentUserFirstThenLocalMachine) {
  FakeRegistry reg;
  using platform::RegHive;
  put_text(reg, RegHive::CurrentUser, kRun, "Kakao", "C:\\Kakao\\KakaoTalk.exe");
  put_dword(reg, RegHive::CurrentUser, kRun, "NotText", 1);
  put_text(reg, RegHive::CurrentUser, kRun, "Env", "%LOCALAPPDATA%\\x.exe", platform::RegType::ExpandSz);
  put_text(reg, RegHive::LocalMachine, kRun, "Kakao", "C:\\Kakao\\KakaoTalk.exe");
  ScopedRegistry use(reg);
  auto apps = collect_startup_apps();
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_EQ(rec::to_text(apps),
            R"([{"name":"Kakao","command":"C:\\Kakao\\KakaoTalk.exe","scope":"현재 사용자","impactHint":"무거운 상주 앱"},)"
            R"({"name":"Env","command":"%LOCALAPPDATA%\\x.exe","scope":"현재 사용자","impactHint":"일반"},)"
            R"({"name":"Kakao","command":"C:\\Kakao\\KakaoTalk.exe","scope":"전체 시스템","impactHint":"무거운 상주 앱"}])");
}

// The current user's key does not exist here, which must count as having no entries and not end
// the collection.
TEST(StartupApps, AMissingKeyStillGivesTheOtherRoot) {
  FakeRegistry reg;
  put_text(reg, platform::RegHive::LocalMachine, kRun, "Updater", "C:\\u.exe");
  ScopedRegistry use(reg);
  auto apps = collect_startup_apps();
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].scope, "전체 시스템");
  EXPECT_EQ(apps[0].impact_hint, "클라우드/업데이터");
}

// Each case gives the rows for some of the three classes and the full JSON expected from them.
// Null means that nothing was learned, which differs from false: a failed TPM query leaves both
// TPM fields null, while a row without the activation value gives present but not ready.
TEST(SecurityPostureQuery, TableOfAnswers) {
  const std::string all_null =
      R"({"defenderEnabled":null,"realTimeProtection":null,"firewallDomain":null,"firewallPrivate":null,)"
      R"("firewallPublic":null,"tpmPresent":null,"tpmReady":null})";
  struct Case {
    std::string what;
    std::map<std::string, std::variant<std::vector<WmiRow>, WmiError>> answers;
    std::string expected;
  };
  // Booleans are accepted as a bool, as the integer 1 or as text such as "True" or " TRUE ", but
  // 1.5 is not one and stays null. Property and profile names match without regard to case. For a
  // repeated firewall profile the last row wins, while for the TPM only the first row counts.
  const Case cases[] = {
      {"nothing answers", {}, all_null},
      {"every query fails",
       {{"MSFT_MpComputerStatus", kDenied}, {"MSFT_NetFirewallProfile", kDenied}, {"Win32_Tpm", kDenied}},
       all_null},
      {"all on",
       {{"MSFT_MpComputerStatus",
         std::vector<WmiRow>{{{"AntivirusEnabled", true}, {"RealTimeProtectionEnabled", true}}}},
        {"MSFT_NetFirewallProfile",
         std::vector<WmiRow>{{{"Name", "Domain"}, {"Enabled", true}},
                             {{"Name", "Private"}, {"Enabled", std::uint8_t{1}}},
                             {{"Name", "Public"}, {"Enabled", "True"}}}},
        {"Win32_Tpm", std::vector<WmiRow>{{{"IsEnabled_InitialValue", true}, {"IsActivated_InitialValue", true}}}}},
       R"({"defenderEnabled":true,"realTimeProtection":true,"firewallDomain":true,"firewallPrivate":true,)"
       R"("firewallPublic":true,"tpmPresent":true,"tpmReady":true})"},
      {"partial rows",
       {{"MSFT_MpComputerStatus", std::vector<WmiRow>{{{"AntivirusEnabled", false}, {"RealTimeProtectionEnabled", 1.5}}}},
        {"MSFT_NetFirewallProfile",
         std::vector<WmiRow>{{{"Name", "PUBLIC"}, {"Enabled", true}},
                             {{"Name", "public"}, {"Enabled", false}},  // a later row overrides
                             {{"Name", "Private"}},                     // no Enabled: stays null
                             {{"Enabled", true}},                       // no name: skipped
                             {{"Name", "  "}, {"Enabled", true}},
                             {{"Name", "Other"}, {"Enabled", true}}}},
        {"Win32_Tpm", std::vector<WmiRow>{{{"IsEnabled_InitialValue", true}}}}},
       R"({"defenderEnabled":false,"realTimeProtection":null,"firewallDomain":null,"firewallPrivate":null,)"
       R"("firewallPublic":false,"tpmPresent":true,"tpmReady":false})"},
      {"a TPM row with text values",
       {{"Win32_Tpm", std::vector<WmiRow>{{{"isenabled_initialvalue", " TRUE "}, {"IsActivated_InitialValue", "1"}},
                                          {{"IsEnabled_InitialValue", false}}}}},
       R"({"defenderEnabled":null,"realTimeProtection":null,"firewallDomain":null,"firewallPrivate":null,)"
       R"("firewallPublic":null,"tpmPresent":true,"tpmReady":true})"},
  };
  for (const auto& c : cases) {
    FakeWmi wmi;
    wmi.answers = c.answers;
    WmiOverride use(wmi);
    EXPECT_EQ(rec::to_text(query_security_posture()), c.expected) << c.what;
    // All three classes are asked exactly once and in this order, even when the earlier ones fail.
    EXPECT_EQ(wmi.asked, (std::vector<std::string>{"ROOT\\Microsoft\\Windows\\Defender|MSFT_MpComputerStatus",
                                                   "ROOT\\StandardCimv2|MSFT_NetFirewallProfile",
                                                   "ROOT\\CIMV2\\Security\\MicrosoftTpm|Win32_Tpm"}))
        << c.what;
  }
}

// Unlisted codes and an absent code share one fallback per table: "-" for the bus, "Unspecified"
// for the media type and "Unknown" for health.
TEST(DiskCodes, Tables) {
  using C = std::optional<std::uint64_t>;
  const std::pair<C, std::string> bus[] = {{1, "SCSI"}, {2, "ATAPI"}, {3, "ATA"},  {7, "USB"},      {8, "RAID"},
                                           {10, "SAS"}, {11, "SATA"}, {14, "Virtual"}, {17, "NVMe"}, {0, "-"},
                                           {99, "-"},   {std::nullopt, "-"}};
  // The absent code converts to the largest unsigned value, so a failure message for it shows a
  // huge number.
  for (const auto& [code, name] : bus) EXPECT_EQ(bus_type_name(code), name) << code.value_or(-1);
  const std::pair<C, std::string> media[] = {
      {3, "HDD"}, {4, "SSD"}, {5, "SCM"}, {0, "Unspecified"}, {6, "Unspecified"}, {std::nullopt, "Unspecified"}};
  for (const auto& [code, name] : media) EXPECT_EQ(media_type_name(code), name) << code.value_or(-1);
  const std::pair<C, std::string> health[] = {
      {0, "Healthy"}, {1, "Warning"}, {2, "Unhealthy"}, {5, "Unknown"}, {std::nullopt, "Unknown"}};
  for (const auto& [code, name] : health) EXPECT_EQ(health_status_name(code), name) << code.value_or(-1);
}

// Counter rows are indexed by DeviceId and attached to the disk with the same id. The three disks
// cover a full match, no counter row at all, and a row with unusable values.
TEST(PhysicalDisksQuery, JoinsCountersByDeviceId) {
  FakeWmi wmi;
  // Disk 1 has a negative media type and an unlisted bus code, and both fall back to the default
  // names. Its missing name and size become Unknown Disk and 0.
  wmi.answers["MSFT_PhysicalDisk"] = std::vector<WmiRow>{
      {{"DeviceId", "0"}, {"FriendlyName", "Samsung SSD 980"}, {"MediaType", std::uint16_t{4}},
       {"BusType", std::uint16_t{17}}, {"HealthStatus", std::uint16_t{0}}, {"Size", std::uint64_t{1000204886016}}},
      {{"DeviceId", "1"}, {"MediaType", std::int32_t{-1}}, {"BusType", std::uint16_t{99}},
       {"HealthStatus", std::uint16_t{5}}},
      {{"DeviceId", "2"}, {"FriendlyName", "WD"}, {"MediaType", std::uint16_t{0}}},
  };
  // The second row for disk 0 replaces the first, giving 41 and not 99. Numbers held as text are
  // accepted, so "3" is 3, but "hot" becomes null. The wear of 4294967296 is one more than 32 bits
  // can hold and becomes null instead of wrapping to 0.
  wmi.answers["MSFT_StorageReliabilityCounter"] = std::vector<WmiRow>{
      {{"DeviceId", "0"}, {"Temperature", std::uint8_t{99}}},  // replaced by the later row
      {{"DeviceId", "0"}, {"Temperature", std::uint16_t{41}}, {"Wear", std::uint8_t{12}},
       {"ReadErrorsTotal", std::uint64_t{0}}, {"WriteErrorsTotal", "3"}, {"PowerOnHours", std::uint32_t{8123}}},
      {{"DeviceId", "2"}, {"Temperature", "hot"}, {"Wear", std::uint64_t{4294967296}}},
      {{"Temperature", std::uint16_t{10}}},  // no DeviceId: not indexed
  };
  WmiOverride use(wmi);
  auto disks = query_physical_disks();
  EXPECT_EQ(rec::to_text(disks),
            R"([{"friendlyName":"Samsung SSD 980","mediaType":"SSD","busType":"NVMe","healthStatus":"Healthy",)"
            R"("sizeBytes":1000204886016,"temperatureC":41,"wearPercent":12,"readErrors":0,"writeErrors":3,)"
            R"("powerOnHours":8123},)"
            R"({"friendlyName":"Unknown Disk","mediaType":"Unspecified","busType":"-","healthStatus":"Unknown",)"
            R"("sizeBytes":0,"temperatureC":null,"wearPercent":null,"readErrors":null,"writeErrors":null,)"
            R"("powerOnHours":null},)"
            R"({"friendlyName":"WD","mediaType":"Unspecified","busType":"-","healthStatus":"Unknown","sizeBytes":0,)"
            R"("temperatureC":null,"wearPercent":null,"readErrors":null,"writeErrors":null,"powerOnHours":null}])");
}

TEST(PhysicalDisksQuery, WearJustBelowTheLimitIsKept) {
  // 4294967295 is the largest 32-bit value and must come through unchanged; the test above covers
  // the next number up.
  ReliabilityIndex index = index_reliability_rows({{{"DeviceId", "7"}, {"Wear", std::uint64_t{4294967295}}}});
  auto d = map_physical_disk_rows({{"DeviceId", "7"}}, index);
  EXPECT_EQ(d.wear_percent, 4294967295u);
}

TEST(PhysicalDisksQuery, AFailedDiskQueryGivesAnEmptyListWithoutTheSecond) {
  FakeWmi wmi;
  wmi.answers["MSFT_PhysicalDisk"] = kDenied;
  wmi.answers["MSFT_StorageReliabilityCounter"] = std::vector<WmiRow>{{{"DeviceId", "0"}}};
  WmiOverride use(wmi);
  EXPECT_TRUE(query_physical_disks().empty());
  // Without disks there is nothing to attach counters to, so the second class is not asked even
  // though the fake has rows for it.
  EXPECT_EQ(wmi.asked, (std::vector<std::string>{"ROOT\\Microsoft\\Windows\\Storage|MSFT_PhysicalDisk"}));
}

// The counters are optional: when their query fails, the disk is still listed with its own data.
TEST(PhysicalDisksQuery, AFailedCounterQueryLeavesCountersNull) {
  FakeWmi wmi;
  wmi.answers["MSFT_PhysicalDisk"] = std::vector<WmiRow>{{{"DeviceId", "0"}, {"FriendlyName", "A"}}};
  wmi.answers["MSFT_StorageReliabilityCounter"] = kDenied;
  WmiOverride use(wmi);
  auto disks = query_physical_disks();
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].friendly_name, "A");
  EXPECT_FALSE(disks[0].temperature_c.has_value());
}

}  // namespace
}  // namespace zov::monitor
