// The real registry (Wine's here): the Run value round trip the start-with-
// Windows switch depends on, typed values, enumeration and the error codes
// the access layer turns into its sentences.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "platform/default_impls.hpp"
#include "platform/registry.hpp"

namespace zov::platform {
namespace {

// Exercises the default registry through its Win32-style interface, where calls return status
// codes, results arrive through out parameters and data sizes count bytes. Values are written
// through one key handle and read back through a second one opened for reading. The fixture tests
// work on the current user's real Run key, so their clean-up removes the value names they use even
// after a failed assertion. The plain tests write no values.
const std::u16string kRunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::u16string kVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::u16string u16(std::string_view s) { return text::utf8_to_utf16(s); }

// Gives the bytes of a string value with its terminator: c_str() guarantees the NUL after the last
// character, so copying one unit more than size() stays in range. "ab" becomes 6 bytes.
std::vector<std::uint8_t> sz_bytes(const std::u16string& s) {
  std::vector<std::uint8_t> b((s.size() + 1) * 2);
  std::memcpy(b.data(), s.c_str(), b.size());
  return b;
}

// A failed open is only recorded here and the function still returns, so callers must assert the
// pointer before using it.
std::unique_ptr<RegistryKey> open(RegHive hive, const std::u16string& path, RegAccess access) {
  std::unique_ptr<RegistryKey> key;
  const auto rc = default_registry().open_key(hive, path, access, key);
  EXPECT_EQ(rc, win32::kSuccess) << text::utf16_to_utf8(path);
  return key;
}

// REG_SZ data read back, NUL dropped.
std::optional<std::u16string> read_sz(RegistryKey& key, const std::u16string& name) {
  std::uint32_t type = 0, size = 0;
  // The null buffer asks for the size alone; the second call then fetches that many bytes.
  if (key.query_value(name, &type, nullptr, &size) != win32::kSuccess) return std::nullopt;
  std::vector<std::uint8_t> buf(size);
  if (key.query_value(name, &type, buf.data(), &size) != win32::kSuccess) return std::nullopt;
  // The division drops an odd last byte, so the copy can't run past the buffer: 7 bytes give 3
  // units and 6 bytes copied.
  std::u16string s(size / 2, u'\0');
  std::memcpy(s.data(), buf.data(), s.size() * 2);
  while (!s.empty() && s.back() == u'\0') s.pop_back();
  return s;
}

class RunValue : public ::testing::Test {
 protected:
  // Runs after failed assertions too. The delete results are ignored because a test may have
  // removed its value already or never written it.
  void TearDown() override {
    std::unique_ptr<RegistryKey> key;
    if (default_registry().open_key(RegHive::CurrentUser, kRunKey, RegAccess::SetValue, key) == win32::kSuccess)
      for (const auto* n : {u"ZOV_AVODUZ", u"ZOV_TEST_DWORD", u"ZOV_TEST_EXPAND"}) key->delete_value(n);
  }
};

TEST_F(RunValue, RoundTripsTheStartWithWindowsValue) {
  // The path holds a space and Hangul, so the quotes and the non-ASCII characters both have to
  // survive the round trip.
  const std::u16string data = u16("\"C:\\Program Files\\ZOV 한글\\zov-avoduz.exe\" --tray");
  auto writer = open(RegHive::CurrentUser, kRunKey, RegAccess::SetValue);
  ASSERT_TRUE(writer);
  const auto bytes = sz_bytes(data);
  ASSERT_EQ(writer->set_value(u"ZOV_AVODUZ", RegType::Sz, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
            win32::kSuccess);

  auto reader = open(RegHive::CurrentUser, kRunKey, RegAccess::Read);
  ASSERT_TRUE(reader);
  std::uint32_t type = 0, size = 0;
  ASSERT_EQ(reader->query_value(u"ZOV_AVODUZ", &type, nullptr, &size), win32::kSuccess);
  EXPECT_EQ(type, static_cast<std::uint32_t>(RegType::Sz));
  EXPECT_EQ(size, bytes.size());  // the terminating NUL counts
  std::uint8_t small[4];
  // The size goes in as the buffer's capacity and comes back as the bytes needed, so a caller told
  // kMoreData knows how much to allocate.
  std::uint32_t small_size = sizeof(small);
  EXPECT_EQ(reader->query_value(u"ZOV_AVODUZ", &type, small, &small_size), win32::kMoreData);
  EXPECT_EQ(small_size, bytes.size());
  EXPECT_EQ(read_sz(*reader, u"ZOV_AVODUZ"), data);

  EXPECT_EQ(writer->delete_value(u"ZOV_AVODUZ"), win32::kSuccess);
  // The reader was opened before the deletion and still sees it, since both handles refer to the
  // same key.
  EXPECT_EQ(reader->query_value(u"ZOV_AVODUZ", &type, nullptr, &size), win32::kFileNotFound);
  // Deleting a value that is already gone is reported, not treated as success.
  EXPECT_EQ(writer->delete_value(u"ZOV_AVODUZ"), win32::kFileNotFound);
}

TEST_F(RunValue, EnumeratesNamesTypesAndGrowsOnMoreData) {
  auto writer = open(RegHive::CurrentUser, kRunKey, RegAccess::SetValue);
  ASSERT_TRUE(writer);
  const std::uint32_t dword = 42;
  ASSERT_EQ(writer->set_value(u"ZOV_TEST_DWORD", RegType::Dword, reinterpret_cast<const std::uint8_t*>(&dword), 4),
            win32::kSuccess);
  const auto expand = sz_bytes(u"%SystemRoot%\\notepad.exe");
  ASSERT_EQ(writer->set_value(u"ZOV_TEST_EXPAND", RegType::ExpandSz, expand.data(),
                              static_cast<std::uint32_t>(expand.size())),
            win32::kSuccess);

  auto reader = open(RegHive::CurrentUser, kRunKey, RegAccess::Read);
  ASSERT_TRUE(reader);
  bool saw_dword = false, saw_expand = false, saw_more_data = false;
  // The Run key may hold other programs' values and enumeration promises no order, so the loop
  // walks to kNoMoreItems and picks its two values by name.
  for (std::uint32_t i = 0;; ++i) {
    std::u16string name(4, u'\0');  // too small for either name
    std::vector<std::uint8_t> data(2);
    std::uint32_t name_len = 0, type = 0, size = 0, rc = 0;
    for (;;) {
      // Both lengths are in-out parameters that the previous call may have changed, so they are
      // set again from the real buffer sizes before each try.
      name_len = static_cast<std::uint32_t>(name.size());
      size = static_cast<std::uint32_t>(data.size());
      rc = reader->enum_value(i, name.data(), &name_len, &type, data.data(), &size);
      if (rc != win32::kMoreData) break;
      saw_more_data = true;
      // kMoreData doesn't tell which buffer was short, so both grow. The name goes from 4 to 16
      // units, just enough for the 15 characters of ZOV_TEST_EXPAND and a NUL. The data grows by
      // at least 4 bytes even if the reported size is no larger, so the retries always make
      // progress.
      name.resize(name.size() * 4);
      data.resize(std::max<std::size_t>(size, data.size()) + 4);
    }
    if (rc == win32::kNoMoreItems) break;
    ASSERT_EQ(rc, win32::kSuccess);
    // On success name_len leaves out the terminator, so building from it cuts off the unused rest
    // of the buffer.
    const std::u16string got(name.data(), name_len);
    if (got == u"ZOV_TEST_DWORD") {
      saw_dword = true;
      EXPECT_EQ(type, static_cast<std::uint32_t>(RegType::Dword));
      ASSERT_EQ(size, 4u);
      std::uint32_t v = 0;
      std::memcpy(&v, data.data(), 4);
      EXPECT_EQ(v, 42u);
    } else if (got == u"ZOV_TEST_EXPAND") {
      saw_expand = true;
      EXPECT_EQ(type, static_cast<std::uint32_t>(RegType::ExpandSz));
      ASSERT_EQ(size, expand.size());
      EXPECT_EQ(std::memcmp(data.data(), expand.data(), size), 0);  // stored, not expanded
    }
    // Ends the test if kNoMoreItems never comes.
    ASSERT_LT(i, 1000u);
  }
  EXPECT_TRUE(saw_dword);
  EXPECT_TRUE(saw_expand);
  // Shows that the retry path really ran, not just that the values were found.
  EXPECT_TRUE(saw_more_data);
}

TEST(Registry, AnswersWin32CodesForWhatIsMissing) {
  std::unique_ptr<RegistryKey> key;
  EXPECT_EQ(default_registry().open_key(RegHive::CurrentUser, u"Software\\ZOV_AVODUZ_no_such_key", RegAccess::SetValue,
                                        key),
            win32::kFileNotFound);
  // A failed open must leave the caller's pointer empty.
  EXPECT_FALSE(key);
  // Opening never creates the key.
  EXPECT_EQ(default_registry().open_key(RegHive::CurrentUser, u"Software\\ZOV_AVODUZ_no_such_key", RegAccess::Read, key),
            win32::kFileNotFound);
}

TEST(Registry, ReadsTheWindowsVersionValues) {
  auto key = open(RegHive::LocalMachine, kVersionKey, RegAccess::Read);
  ASSERT_TRUE(key);
  const auto product = read_sz(*key, u"ProductName");
  ASSERT_TRUE(product);
  EXPECT_NE(text::utf16_to_utf8(*product).find("Windows"), std::string::npos) << text::utf16_to_utf8(*product);
  const auto build = read_sz(*key, u"CurrentBuildNumber");
  ASSERT_TRUE(build);
  const std::string digits = text::utf16_to_utf8(*build);
  // std::stoul throws on an empty string, so the test has to stop here.
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
  EXPECT_GE(std::stoul(digits), 10240u) << "a Windows 10 or later build";
}

}  // namespace
}  // namespace zov::platform
