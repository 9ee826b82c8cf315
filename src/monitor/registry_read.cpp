/*
 * Opens a key for reading, fetches one value into a buffer that grows on demand, and decodes it by
 * its type into UTF-8 text. Failures and unsupported types alike give nullopt, so the caller
 * cannot tell them apart.
 */
#include "monitor/registry_read.hpp"

#include <memory>
#include <vector>

#include "common/text.hpp"
#include "platform/registry.hpp"

namespace zov::monitor {

std::optional<std::string> reg_read_text(win_native::RegistryRoot root, std::string_view subkey,
                                         std::string_view value_name) {
  namespace w32 = platform::win32;
  std::unique_ptr<platform::RegistryKey> key;
  const auto hive = static_cast<platform::RegHive>(static_cast<std::uint32_t>(root));
  if (platform::registry().open_key(hive, text::utf8_to_utf16(subkey), platform::RegAccess::Read, key) != w32::kSuccess ||
      !key)
    return std::nullopt;
  const std::u16string name = text::utf8_to_utf16(value_name);
  std::vector<std::uint8_t> data(256);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    size = static_cast<std::uint32_t>(data.size());
    std::uint32_t rc = key->query_value(name, &type, data.data(), &size);
    if (rc == w32::kSuccess) break;
    // "More data" with a size that already fits would make no progress, so it ends the loop.
    if (rc != w32::kMoreData || size <= data.size()) return std::nullopt;
    data.resize(size);  // the value grew: ask again with the size it reported
    if (attempt == 3) return std::nullopt;
  }
  if (size > data.size()) return std::nullopt;
  switch (static_cast<platform::RegType>(type)) {
    case platform::RegType::Sz:
    case platform::RegType::ExpandSz: {
      // Halving the byte count drops an odd last byte: 7 bytes give 3 units, and the loop below
      // stays inside the data.
      std::u16string units(size / 2, u'\0');
      for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
      while (!units.empty() && units.back() == u'\0') units.pop_back();
      return text::utf16_to_utf8(units);
    }
    case platform::RegType::Dword: {
      if (size < 4) return std::nullopt;
      std::uint32_t v = 0;
      // The lowest byte is stored first, so building starts from the last: 10 01 00 00 (hex) gives
      // 0x110, returned as "272".
      for (int i = 3; i >= 0; --i) v = (v << 8) | data[static_cast<std::size_t>(i)];
      return std::to_string(v);
    }
    case platform::RegType::Qword: {
      if (size < 8) return std::nullopt;
      std::uint64_t v = 0;
      for (int i = 7; i >= 0; --i) v = (v << 8) | data[static_cast<std::size_t>(i)];
      return std::to_string(v);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace zov::monitor
