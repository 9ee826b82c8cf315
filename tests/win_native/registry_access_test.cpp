#include <gtest/gtest.h>

#include "platform/linux/linux_registry.hpp"
#include "support/scratch.hpp"
#include "win_native/win_native.hpp"

namespace zov::win_native {
namespace {

using platform::RegHive;
using platform::RegType;

constexpr std::string_view kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::vector<std::uint8_t> sz(std::u16string_view s) {
  std::vector<std::uint8_t> b;
  for (char16_t c : s) {
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

// The Linux registry over temporary folders, put in place of the build's one.
class RegistryAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    paths.store_file = dir / "data/ZOV_AVODUZ/registry.json";
    paths.user_autostart_dir = dir / "config/autostart";
    paths.system_autostart_dir = dir / "etc/xdg/autostart";
    paths.os_release_root = dir / "root";
    paths.proc_root = dir / "proc";
    reg.emplace(paths);
    platform::set_registry_for_tests(&*reg);
  }
  void TearDown() override { platform::set_registry_for_tests(nullptr); }

  test::TempDir dir;
  platform::LinuxRegistryPaths paths;
  std::optional<platform::LinuxRegistry> reg;
};

TEST_F(RegistryAccess, WritingIntoAMissingKeyFailsWithTheOpenSentence) {
  auto st = reg_set_string(RegistryRoot::CurrentUser, "Software\\NoSuchVendor\\NoSuchKey", "X", "y");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "레지스트리 키 열기 실패 (Win32 오류 2)");
  EXPECT_FALSE(std::filesystem::exists(paths.store_file));  // nothing created on the way
}

TEST_F(RegistryAccess, MachineKeysAreReadOnly) {
  auto st = reg_set_string(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "X", "y");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "레지스트리 키 열기 실패 (Win32 오류 5)");
  auto del = reg_delete_value(RegistryRoot::LocalMachine, std::string(kRun), "Anything");
  ASSERT_FALSE(del);
  EXPECT_EQ(del.error(), "레지스트리 키 열기 실패 (Win32 오류 5)");
}

TEST_F(RegistryAccess, DeletingWhatIsNotThereSucceeds) {
  EXPECT_TRUE(reg_delete_value(RegistryRoot::CurrentUser, "Software\\NoSuchVendor", "X"));
  EXPECT_TRUE(reg_delete_value(RegistryRoot::CurrentUser, "Environment", "NoSuchValue"));
  EXPECT_TRUE(reg_delete_value(RegistryRoot::LocalMachine, "SOFTWARE\\NoSuchVendor", "X"));
}

TEST_F(RegistryAccess, SetExistsDeleteInAStoredKey) {
  EXPECT_FALSE(reg_value_exists(RegistryRoot::CurrentUser, "Environment", "ZOV_TEST"));
  ASSERT_TRUE(reg_set_string(RegistryRoot::CurrentUser, "Environment", "ZOV_TEST", "값"));
  EXPECT_TRUE(reg_value_exists(RegistryRoot::CurrentUser, "environment", "zov_test"));

  // REG_SZ as Windows stores it: UTF-16LE with the NUL counted in the size.
  std::unique_ptr<platform::RegistryKey> key;
  ASSERT_EQ(platform::registry().open_key(RegHive::CurrentUser, u"Environment", platform::RegAccess::Read, key), 0u);
  std::uint32_t type = 0, size = 0;
  ASSERT_EQ(key->query_value(u"ZOV_TEST", &type, nullptr, &size), 0u);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(size, 4u);

  ASSERT_TRUE(reg_delete_value(RegistryRoot::CurrentUser, "Environment", "ZOV_TEST"));
  EXPECT_FALSE(reg_value_exists(RegistryRoot::CurrentUser, "Environment", "ZOV_TEST"));
}

TEST_F(RegistryAccess, EnumerationKeepsTextValuesOnlyAndLeavesExpandSzUnexpanded) {
  const std::u16string key = u"Software\\ZovFixture";
  ASSERT_EQ(reg->admin_create_key(RegHive::CurrentUser, key), 0u);
  ASSERT_EQ(reg->admin_set_value(RegHive::CurrentUser, key, u"", RegType::Sz, sz(u"default")), 0u);
  ASSERT_EQ(reg->admin_set_value(RegHive::CurrentUser, key, u"Counter", RegType::Dword, {1, 0, 0, 0}), 0u);
  ASSERT_EQ(reg->admin_set_value(RegHive::CurrentUser, key, u"Path", RegType::ExpandSz, sz(u"%USERPROFILE%\\bin")),
            0u);
  ASSERT_EQ(reg->admin_set_value(RegHive::CurrentUser, key, u" Padded ", RegType::Sz, sz(u"  text  ")), 0u);
  ASSERT_EQ(reg->admin_set_value(RegHive::CurrentUser, key, u"Blob", RegType::Binary, {1, 2, 3}), 0u);
  // Several trailing NULs, as some installers write them.
  ASSERT_EQ(reg->admin_set_value(RegHive::CurrentUser, key, u"Nuls", RegType::Sz, {'a', 0, 0, 0, 0, 0}), 0u);

  auto pairs = reg_enum_string_values(RegistryRoot::CurrentUser, "Software\\ZovFixture");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Path", "%USERPROFILE%\\bin"}, {"Padded", "text"}, {"Nuls", "a"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_TRUE(reg_enum_string_values(RegistryRoot::CurrentUser, "Software\\Missing").empty());
}

TEST_F(RegistryAccess, MachineValuesTheSystemSupplies) {
  test::write_text(dir / "root/etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  test::write_text(dir / "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
  auto pairs = reg_enum_string_values(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  std::vector<std::pair<std::string, std::string>> expected = {{"ProductName", "Debian GNU/Linux 12 (bookworm)"},
                                                               {"CurrentBuildNumber", "60100"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_TRUE(reg_value_exists(RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\CrashControl",
                               "AutoReboot"));
}

// A key that answers RegEnumValueW like Windows for one value larger than
// the first buffers, recording the buffer sizes it is offered.
class BigValueKey final : public platform::RegistryKey {
 public:
  std::u16string name = std::u16string(3000, u'n');
  std::vector<std::uint8_t> data;
  bool report_name_length = true;  // some answers leave the length as passed in
  std::vector<std::pair<std::uint32_t, std::uint32_t>> offered;

  BigValueKey() {
    data.assign(10000, 0);
    for (std::size_t i = 0; i + 1 < 9998; i += 2) data[i] = 'd';
  }
  std::uint32_t query_value(std::u16string_view, std::uint32_t*, std::uint8_t*, std::uint32_t*) override { return 2; }
  std::uint32_t set_value(std::u16string_view, RegType, const std::uint8_t*, std::uint32_t) override { return 5; }
  std::uint32_t delete_value(std::u16string_view) override { return 5; }
  std::uint32_t enum_value(std::uint32_t index, char16_t* n, std::uint32_t* n_len, std::uint32_t* type,
                           std::uint8_t* d, std::uint32_t* d_size) override {
    if (index > 0) return 259;
    offered.emplace_back(*n_len, *d_size);
    *type = 1;
    const bool name_fits = *n_len > name.size();
    const bool data_fits = *d_size >= data.size();
    if (!name_fits || !data_fits) {
      if (!name_fits && report_name_length) *n_len = static_cast<std::uint32_t>(name.size());
      *d_size = static_cast<std::uint32_t>(data.size());
      return 234;
    }
    std::copy(name.begin(), name.end(), n);
    *n_len = static_cast<std::uint32_t>(name.size());
    std::copy(data.begin(), data.end(), d);
    *d_size = static_cast<std::uint32_t>(data.size());
    return 0;
  }
};

TEST(RegEnumGrowth, NameDoublesDataGrowsToTheReportedSizePlusFourThenDoubles) {
  struct Recorder final : platform::Registry {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> offered;
    bool report_name_length = true;
    struct Key final : platform::RegistryKey {
      Recorder* owner;
      BigValueKey inner;
      explicit Key(Recorder* o) : owner(o) { inner.report_name_length = o->report_name_length; }
      ~Key() override { owner->offered = inner.offered; }
      std::uint32_t query_value(std::u16string_view a, std::uint32_t* b, std::uint8_t* c, std::uint32_t* d) override {
        return inner.query_value(a, b, c, d);
      }
      std::uint32_t set_value(std::u16string_view a, RegType b, const std::uint8_t* c, std::uint32_t d) override {
        return inner.set_value(a, b, c, d);
      }
      std::uint32_t delete_value(std::u16string_view a) override { return inner.delete_value(a); }
      std::uint32_t enum_value(std::uint32_t i, char16_t* n, std::uint32_t* nl, std::uint32_t* t, std::uint8_t* d,
                               std::uint32_t* ds) override {
        return inner.enum_value(i, n, nl, t, d, ds);
      }
    };
    std::uint32_t open_key(RegHive, std::u16string_view, platform::RegAccess,
                           std::unique_ptr<platform::RegistryKey>& out) override {
      out = std::make_unique<Key>(this);
      return 0;
    }
  };

  for (bool reports : {true, false}) {
    SCOPED_TRACE(reports ? "name length reported" : "name length left as passed");
    Recorder rec;
    rec.report_name_length = reports;
    platform::set_registry_for_tests(&rec);
    auto pairs = reg_enum_string_values(RegistryRoot::CurrentUser, "Any");
    platform::set_registry_for_tests(nullptr);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{1024, 4096}, {2048, 10004}, {4096, 20008}};
    EXPECT_EQ(rec.offered, expected);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, std::string(3000, 'n'));
    EXPECT_EQ(pairs[0].second, std::string(4999, 'd'));  // trailing NULs dropped
  }
}

}  // namespace
}  // namespace zov::win_native
