/*
 * Exercises a registry with Win32-style calls and error codes that keeps its data in ordinary
 * Linux files. General values live in a JSON store, while values of the Run key appear as .desktop
 * files in autostart folders. The fixture places all paths in a scratch folder, and its set and
 * get helpers open a key and exchange REG_SZ data as raw UTF-16 bytes, as a Win32 caller would.
 * The cases follow data both ways: written through the registry and looked up in the files, or
 * planted in the files and read through the registry.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "common/text.hpp"
#include "platform/linux/registry/linux_registry.hpp"
#include "platform/process.hpp"
#include "support/scratch.hpp"

namespace zov::platform {
namespace {

constexpr std::u16string_view kRun = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Builds the data of a REG_SZ value: UTF-16 with the low byte first, then a two-byte terminator
// that counts towards the size. "x" becomes 78 00 00 00, four bytes.
std::vector<std::uint8_t> sz(std::string_view s) {
  std::vector<std::uint8_t> b;
  for (char16_t c : text::utf8_to_utf16(s)) {
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

class LinuxRegistryTest : public ::testing::Test {
 protected:
  // Everything lies below the scratch folder, so the autostart entries and settings of the machine
  // running the tests stay out of play. Each call gives the same paths, which is how several
  // instances come to share one store.
  LinuxRegistryPaths paths() const {
    LinuxRegistryPaths p;
    p.store_file = dir / "data/ZOV_AVODUZ/registry.json";
    p.user_autostart_dir = dir / "config/autostart";
    p.system_autostart_dir = dir / "etc/xdg/autostart";
    p.os_release_root = dir / "root";
    p.proc_root = dir / "proc";
    return p;
  }
  std::uint32_t set(LinuxRegistry& reg, RegHive hive, std::u16string_view key, std::u16string_view name,
                    std::string_view data) {
    std::unique_ptr<RegistryKey> k;
    // A non-zero code from opening is returned as it is, so a caller sees the first step that
    // failed; 0 means the value was written.
    if (auto rc = reg.open_key(hive, key, RegAccess::SetValue, k)) return rc;
    auto b = sz(data);
    return k->set_value(name, RegType::Sz, b.data(), static_cast<std::uint32_t>(b.size()));
  }
  // Reads a string the way Win32 callers do, asking for the size first and then for the data. A
  // missing key or value gives nullopt. On the way it also checks the answer to a buffer that is
  // too small.
  std::optional<std::string> get(LinuxRegistry& reg, RegHive hive, std::u16string_view key, std::u16string_view name) {
    std::unique_ptr<RegistryKey> k;
    if (reg.open_key(hive, key, RegAccess::Read, k)) return std::nullopt;
    std::uint32_t type = 0, size = 0;
    if (k->query_value(name, &type, nullptr, &size)) return std::nullopt;
    std::vector<std::uint8_t> b(size);
    // One byte too few on purpose. For "a" the size is 4, so the call offers 3, must answer
    // kMoreData, and must set the variable back to the 4 bytes needed. Empty data skips the call,
    // and both numbers stay 0.
    std::uint32_t small = size > 0 ? size - 1 : 0;
    if (size > 0) {
      EXPECT_EQ(k->query_value(name, &type, b.data(), &small), win32::kMoreData);
    }
    EXPECT_EQ(small, size);
    if (k->query_value(name, &type, b.data(), &size)) return std::nullopt;
    std::u16string u;
    // Joins each low and high byte into one UTF-16 unit; the loop after it strips the terminator
    // that the stored size includes.
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) u.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
    while (!u.empty() && u.back() == 0) u.pop_back();
    return text::utf16_to_utf8(u);
  }

  // GoogleTest builds a new fixture object for every test, so each one starts with a folder of its
  // own.
  test::TempDir dir;
};

TEST_F(LinuxRegistryTest, WellKnownKeysExistAndOthersDoNot) {
  LinuxRegistry reg(paths());
  std::unique_ptr<RegistryKey> k;
  // Key names ignore case, and the empty name opens the hive itself.
  for (auto key : {u"Software", u"SOFTWARE\\MICROSOFT\\windows\\CurrentVersion\\Run", u"Environment", u""})
    EXPECT_EQ(reg.open_key(RegHive::CurrentUser, key, RegAccess::Read, k), 0u);
  EXPECT_EQ(reg.open_key(RegHive::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power",
                         RegAccess::Read, k),
            0u);
  EXPECT_EQ(reg.open_key(RegHive::CurrentUser, u"Software\\Nope", RegAccess::Read, k), win32::kFileNotFound);
  // Refused for writing, not absent: the next test reads a value from this same key.
  EXPECT_EQ(reg.open_key(RegHive::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\CrashControl",
                         RegAccess::SetValue, k),
            win32::kAccessDenied);
}

TEST_F(LinuxRegistryTest, DwordsOfTheMachineAndAnAdministratorsOverride) {
  LinuxRegistry reg(paths());
  auto read_dword = [&](std::u16string_view key, std::u16string_view name) -> std::optional<std::uint32_t> {
    std::unique_ptr<RegistryKey> k;
    if (reg.open_key(RegHive::LocalMachine, key, RegAccess::Read, k)) return std::nullopt;
    std::uint8_t b[4] = {};
    std::uint32_t type = 0, size = 4;
    // Anything but type 4 with exactly four bytes counts as no DWORD.
    if (k->query_value(name, &type, b, &size) || type != 4 || size != 4) return std::nullopt;
    // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
    // by 24 would run into the sign bit of int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
  };
  const std::u16string power = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power";
  EXPECT_EQ(read_dword(u"SYSTEM\\CurrentControlSet\\Control\\CrashControl", u"AutoReboot"), 1u);
  EXPECT_EQ(read_dword(power, u"HiberbootEnabled"), 1u);
  // This call writes to the machine hive, where an ordinary open for writing can be denied. The
  // value was 1 by default, and the four zero bytes override it with 0.
  ASSERT_EQ(reg.admin_set_value(RegHive::LocalMachine, power, u"HiberbootEnabled", RegType::Dword, {0, 0, 0, 0}), 0u);
  EXPECT_EQ(read_dword(power, u"hiberbootenabled"), 0u);
}

TEST_F(LinuxRegistryTest, StoreIsSharedBetweenInstancesAndProcesses) {
  // Both instances exist before the first write, so b can only see the value by looking at the
  // shared store again after it was created.
  LinuxRegistry a(paths()), b(paths());
  ASSERT_EQ(set(a, RegHive::CurrentUser, u"Environment", u"First", "1"), 0u);
  EXPECT_EQ(get(b, RegHive::CurrentUser, u"environment", u"FIRST"), "1");

  // Writers in other processes at the same time: none may lose another's value.
  std::vector<std::thread> writers;
  // Every thread assigns only its own element and all are joined before the results are read, so
  // the vector needs no lock.
  std::vector<Result<CapturedRun>> results(6, fail("not run"));
  for (int i = 0; i < 6; ++i)
    writers.emplace_back([&, i] {
      // Each process adds one value to the same file. If two of them read the old content and then
      // both wrote, the later one would erase the other's value, and one of the six lookups below
      // would fail.
      results[i] = process_launcher().run_captured(
          ZOV_REGISTRY_WRITER, {paths().store_file.string(), "P" + std::to_string(i), "값" + std::to_string(i)},
          std::chrono::seconds(30));
    });
  for (auto& t : writers) t.join();
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(results[i]) << results[i].error();
    EXPECT_EQ(results[i]->exit_code, 0);
    EXPECT_EQ(get(a, RegHive::CurrentUser, u"Environment", text::utf8_to_utf16("P" + std::to_string(i))),
              "값" + std::to_string(i));
  }
  // The value from before the race must also have survived the six rewrites.
  EXPECT_EQ(get(b, RegHive::CurrentUser, u"Environment", u"First"), "1");
}

TEST_F(LinuxRegistryTest, AnUnreadableStoreIsNeverOverwritten) {
  const std::string key = R"({"hive":"HKCU","path":"Environment","values":[)";
  const std::string cases[] = {
      "{ not json",
      "{}",                                   // valid JSON, but no keys
      R"({"keys":{}})",
      R"({"keys":[],"keys":[]})",             // which one counts would be a guess
      key + R"({"name":"D","type":"REG_DWORD","number":4294967296}]}]})",  // too wide for a DWORD
      key + R"({"name":"D","type":"REG_SZ","number":1}]}]})",             // a number is no text
      key + R"({"name":"D","type":"REG_DWORD","text":"1"}]}]})",
      key + R"({"name":"D","type":"REG_SZ","text":"a","hex":"00"}]}]})",  // two forms of the data
      key + R"({"name":"D","type":"REG_SZ","text":"a","name":"E"}]}]})",
      key + R"(5]}]})",
  };
  for (const auto& body : cases) {
    test::write_text(paths().store_file, body);
    LinuxRegistry reg(paths());
    // The write has to fail and leave the file byte for byte as it was. Starting afresh from an
    // empty store would instead destroy whatever the file still held.
    EXPECT_EQ(set(reg, RegHive::CurrentUser, u"Environment", u"X", "y"), 1015u) << body;
    EXPECT_EQ(test::read_text(paths().store_file), body);
  }
}

TEST_F(LinuxRegistryTest, MembersThisProgramDoesNotKnowSurviveARewrite) {
  test::write_text(paths().store_file,
                   R"({"version":2,"keys":[{"hive":"HKCU","path":"Environment","owner":{"by":"reg.exe"},)"
                   R"("values":[{"name":"A","type":"REG_SZ","text":"a","note":[1,null]},)"
                   R"({"name":"Q","type":"REG_QWORD","number":18446744073709551615}]}]})");
  LinuxRegistry reg(paths());
  ASSERT_EQ(set(reg, RegHive::CurrentUser, u"Environment", u"X", "y"), 0u);
  EXPECT_EQ(get(reg, RegHive::CurrentUser, u"Environment", u"A"), "a");
  const std::string written = test::read_text(paths().store_file);
  auto doc = json::parse(written);
  ASSERT_TRUE(doc.ok()) << written;
  // Compacting removes the effect of whitespace, but member order still counts: known members come
  // first and unknown ones follow, so "owner" moves behind "values" and "version" behind "keys".
  // The new value X is appended, and the largest 64-bit number keeps all its digits, which a
  // double could not hold.
  EXPECT_EQ(json::dump_compact(json::Json::parse(written)),
            R"({"keys":[{"hive":"HKCU","path":"Environment","values":[{"name":"A","type":"REG_SZ","text":"a","note":[1,null]},)"
            R"({"name":"Q","type":"REG_QWORD","number":18446744073709551615},{"name":"X","type":"REG_SZ","text":"y"}],)"
            R"("owner":{"by":"reg.exe"}}],"version":2})");
}

TEST_F(LinuxRegistryTest, RunValuesAreAutostartEntries) {
  // Both variables must be set before the registry is constructed, because its default paths come
  // from the environment; otherwise the test would write into the user's real autostart folder.
  test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "xdg").string());
  test::ScopedEnv data("LOCALAPPDATA", (dir / "local").string());
  LinuxRegistry reg;  // the build's default paths, from the environment
  const auto file = dir / "xdg/autostart/ZOV_AVODUZ.desktop";

  ASSERT_EQ(set(reg, RegHive::CurrentUser, kRun, u"ZOV_AVODUZ", "\"/path/to/zov-avoduz\" --tray"), 0u);
  ASSERT_TRUE(std::filesystem::exists(file));
  const auto text = test::read_text(file);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=ZOV_AVODUZ\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=/path/to/zov-avoduz --tray\n"), std::string::npos) << text;
  // The Exec line lost the quotes it did not need, yet the value reads back as it was set, quotes
  // included, and under a name in another case.
  EXPECT_EQ(get(reg, RegHive::CurrentUser, kRun, u"zov_avoduz"), "\"/path/to/zov-avoduz\" --tray");

  // A path with a space and characters the Exec line reserves.
  ASSERT_EQ(set(reg, RegHive::CurrentUser, kRun, u"Spaced", "\"/home/u/My $Apps/zov\" --tray"), 0u);
  EXPECT_EQ(get(reg, RegHive::CurrentUser, kRun, u"Spaced"), "\"/home/u/My $Apps/zov\" --tray");

  std::unique_ptr<RegistryKey> k;
  ASSERT_EQ(reg.open_key(RegHive::CurrentUser, kRun, RegAccess::SetValue, k), 0u);
  EXPECT_EQ(k->delete_value(u"ZOV_AVODUZ"), 0u);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(k->delete_value(u"ZOV_AVODUZ"), win32::kFileNotFound);
  // A name that is not one file name in the folder is refused.
  auto b = sz("x");
  // Value names become file names, so this one would land a level above the autostart folder. The
  // length 4 is "x" with its terminator.
  EXPECT_EQ(k->set_value(u"../escape", RegType::Sz, b.data(), 4), win32::kInvalidParameter);
  EXPECT_EQ(k->set_value(u"", RegType::Sz, b.data(), 4), win32::kInvalidParameter);
  EXPECT_FALSE(std::filesystem::exists(dir / "xdg/escape.desktop"));
}

TEST_F(LinuxRegistryTest, HiddenEntriesAreNotListedAndTheMachineRunKeyIsReadOnly) {
  test::write_text(paths().user_autostart_dir / "b.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/b %U\n");
  test::write_text(paths().user_autostart_dir / "a.desktop",
                   "[Desktop Entry]\nType=Application\nExec=\"/opt/My App/a\" -x\n");
  test::write_text(paths().user_autostart_dir / "off.desktop", "[Desktop Entry]\nExec=/usr/bin/off\nHidden=true\n");
  test::write_text(paths().user_autostart_dir / "notes.txt", "not an entry");
  test::write_text(paths().system_autostart_dir / "sys.desktop", "[Desktop Entry]\nExec=/usr/bin/sys\n");
  LinuxRegistry reg(paths());

  auto list = [&](RegHive hive) {
    std::vector<std::pair<std::string, std::string>> out;
    std::unique_ptr<RegistryKey> k;
    EXPECT_EQ(reg.open_key(hive, kRun, RegAccess::Read, k), 0u);
    for (std::uint32_t i = 0;; ++i) {
      char16_t name[256];
      std::uint8_t data[1024];
      // The lengths go in as capacities and come back as the sizes used, so they are set anew for
      // every index. The name length counts characters, the data size bytes.
      std::uint32_t nl = 256, type = 0, ds = sizeof data;
      auto rc = k->enum_value(i, name, &nl, &type, data, &ds);
      if (rc == win32::kNoMoreItems) break;
      EXPECT_EQ(rc, 0u);
      std::u16string u;
      for (std::uint32_t j = 0; j + 1 < ds; j += 2) u.push_back(static_cast<char16_t>(data[j] | (data[j + 1] << 8)));
      while (!u.empty() && u.back() == 0) u.pop_back();
      out.emplace_back(text::utf16_to_utf8(std::u16string_view(name, nl)), text::utf16_to_utf8(u));
    }
    return out;
  };
  // Entries come sorted by name, although b was written first. The program path is quoted and the
  // %U placeholder dropped; the hidden entry and the .txt file do not appear.
  std::vector<std::pair<std::string, std::string>> user = {{"a", "\"/opt/My App/a\" -x"}, {"b", "\"/usr/bin/b\""}};
  EXPECT_EQ(list(RegHive::CurrentUser), user);
  std::vector<std::pair<std::string, std::string>> machine = {{"sys", "\"/usr/bin/sys\""}};
  EXPECT_EQ(list(RegHive::LocalMachine), machine);

  std::unique_ptr<RegistryKey> k;
  EXPECT_EQ(reg.open_key(RegHive::LocalMachine, kRun, RegAccess::SetValue, k), win32::kAccessDenied);
  ASSERT_EQ(reg.open_key(RegHive::CurrentUser, kRun, RegAccess::SetValue, k), 0u);
  EXPECT_EQ(k->delete_value(u"off"), win32::kFileNotFound);  // hidden: not a value
  // Deleting must not reach the hidden file: it records that the entry is switched off, and
  // removing it would lose that.
  EXPECT_TRUE(std::filesystem::exists(paths().user_autostart_dir / "off.desktop"));
}

}  // namespace
}  // namespace zov::platform
