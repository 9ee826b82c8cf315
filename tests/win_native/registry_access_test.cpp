/*
 * Runs the registry helpers against a LinuxRegistry whose paths all lie in a temporary folder. The
 * fixture fills in the paths, builds the registry from them and then installs it as the current
 * one, which the reg_* functions use. Tests either write through those functions or seed values
 * through the registry's admin_* calls, then read back. Failures are compared as whole sentences
 * with their Win32 code, 2 for not found and 5 for access denied, so the wording is part of what
 * callers rely on.
 */
#include <gtest/gtest.h>

#include "platform/linux/registry/linux_registry.hpp"
#include "support/scoped_seam.hpp"
#include "support/scratch.hpp"
#include "win_native/win_native.hpp"

namespace zov::win_native {
namespace {

using platform::RegHive;
using platform::RegType;

constexpr std::string_view kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Encodes text as REG_SZ data: low byte first, then a two-byte NUL that counts towards the size.
// For example, u"a" becomes 61 00 00 00, and empty text still takes two bytes.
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
  // The order matters: the paths must be complete before reg is built from them, and reg must
  // exist before it can be installed. Both members are optionals so that construction can wait
  // until here.
  void SetUp() override {
    paths.store_file = dir / "data/ZOV_AVODUZ/registry.json";
    paths.user_autostart_dir = dir / "config/autostart";
    paths.system_autostart_dir = dir / "etc/xdg/autostart";
    paths.os_release_root = dir / "root";
    paths.proc_root = dir / "proc";
    reg.emplace(paths);
    scoped.emplace(*reg);
  }

  // Declared first and so destroyed last, after the registry that works inside it.
  test::TempDir dir;
  platform::LinuxRegistryPaths paths;
  std::optional<platform::LinuxRegistry> reg;
  std::optional<test::ScopedRegistry> scoped;  // after reg: put back before it goes
};

// Setting a value opens the key but does not create it, so a missing key ends in code 2 at the
// open step.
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
  // The delete also fails at the open step, with code 5, before it matters whether the value
  // exists.
  auto del = reg_delete_value(RegistryRoot::LocalMachine, std::string(kRun), "Anything");
  ASSERT_FALSE(del);
  EXPECT_EQ(del.error(), "레지스트리 키 열기 실패 (Win32 오류 5)");
}

TEST_F(RegistryAccess, DeletingWhatIsNotThereSucceeds) {
  EXPECT_TRUE(reg_delete_value(RegistryRoot::CurrentUser, "Software\\NoSuchVendor", "X"));
  EXPECT_TRUE(reg_delete_value(RegistryRoot::CurrentUser, "Environment", "NoSuchValue"));
  // A missing key counts as already deleted even under the read-only machine root, so the
  // not-found answer comes before the access refusal.
  EXPECT_TRUE(reg_delete_value(RegistryRoot::LocalMachine, "SOFTWARE\\NoSuchVendor", "X"));
}

TEST_F(RegistryAccess, SetExistsDeleteInAStoredKey) {
  EXPECT_FALSE(reg_value_exists(RegistryRoot::CurrentUser, "Environment", "ZOV_TEST"));
  ASSERT_TRUE(reg_set_string(RegistryRoot::CurrentUser, "Environment", "ZOV_TEST", "값"));
  // Key and value names are both found regardless of case.
  EXPECT_TRUE(reg_value_exists(RegistryRoot::CurrentUser, "environment", "zov_test"));

  // REG_SZ as Windows stores it: UTF-16LE with the NUL counted in the size.
  std::unique_ptr<platform::RegistryKey> key;
  ASSERT_EQ(platform::registry().open_key(RegHive::CurrentUser, u"Environment", platform::RegAccess::Read, key), 0u);
  std::uint32_t type = 0, size = 0;
  // A null data pointer asks for the type and size only.
  ASSERT_EQ(key->query_value(u"ZOV_TEST", &type, nullptr, &size), 0u);
  EXPECT_EQ(type, 1u);
  // The single character is one UTF-16 unit, so two bytes of text and two of NUL make four.
  EXPECT_EQ(size, 4u);

  ASSERT_TRUE(reg_delete_value(RegistryRoot::CurrentUser, "Environment", "ZOV_TEST"));
  EXPECT_FALSE(reg_value_exists(RegistryRoot::CurrentUser, "Environment", "ZOV_TEST"));
}

TEST_F(RegistryAccess, EnumerationKeepsTextValuesOnlyAndLeavesExpandSzUnexpanded) {
  const std::u16string key = u"Software\\ZovFixture";
  // The admin calls seed a key directly, since the helpers under test neither create keys nor
  // write types other than text.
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
  // Results keep the order in which the values were added. The unnamed default value is dropped
  // although it is text, as are the DWORD and the binary value. Names are trimmed as well as data,
  // so " Padded " becomes "Padded".
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Path", "%USERPROFILE%\\bin"}, {"Padded", "text"}, {"Nuls", "a"}};
  EXPECT_EQ(pairs, expected);
  // A missing key gives an empty list, just like a key without text values, and reports no error.
  EXPECT_TRUE(reg_enum_string_values(RegistryRoot::CurrentUser, "Software\\Missing").empty());
}

// The two files are written after SetUp has built the registry, so these values have to be read on
// demand, not cached at construction. The product name comes from PRETTY_NAME rather than NAME.
// The build number packs the kernel version: 6.1.0 gives 6 * 10000 + 1 * 100 + 0 = 60100, and the
// "-18-amd64" suffix is ignored.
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

}  // namespace
}  // namespace zov::win_native
