// Filling the test registry with typed values (keys created as needed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "support/fake_registry.hpp"

namespace zov::test {

// The key must exist before it can be opened for writing, and 0 is the success code of both calls.
// A failed ASSERT_EQ leaves only this helper, so the calling test goes on with the value missing.
inline void put_value(FakeRegistry& reg, platform::RegHive hive, const std::string& key, const std::string& name,
                      platform::RegType type, const std::vector<std::uint8_t>& bytes) {
  reg.create_key(hive, key);
  std::unique_ptr<platform::RegistryKey> k;
  ASSERT_EQ(reg.open_key(hive, text::utf8_to_utf16(key), platform::RegAccess::SetValue, k), 0u);
  ASSERT_EQ(k->set_value(text::utf8_to_utf16(name), type, bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0u);
}

inline void put_text(FakeRegistry& reg, platform::RegHive hive, const std::string& key, const std::string& name,
                     const std::string& data, platform::RegType type = platform::RegType::Sz) {
  std::vector<std::uint8_t> bytes;
  // Registry text is UTF-16, low byte first, closed by a two-byte zero that counts towards the
  // size: "12" becomes 31 00 32 00 00 00.
  for (char16_t u : text::utf8_to_utf16(data)) {
    bytes.push_back(static_cast<std::uint8_t>(u & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  put_value(reg, hive, key, name, type, bytes);
}

// Stores the number as four bytes, lowest first: 22000 is 0x55F0 and becomes F0 55 00 00.
inline void put_dword(FakeRegistry& reg, platform::RegHive hive, const std::string& key, const std::string& name,
                      std::uint32_t v) {
  put_value(reg, hive, key, name, platform::RegType::Dword,
            {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
             static_cast<std::uint8_t>(v >> 24)});
}

}  // namespace zov::test
