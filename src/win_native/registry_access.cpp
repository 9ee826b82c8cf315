// The four registry operations over the platform's registry seam. Each opens
// the key, works and lets the handle go before returning.
#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/registry.hpp"
#include "win_native/win_native.hpp"

namespace zov::win_native {
namespace {

using platform::RegAccess;
using platform::RegistryKey;
using platform::RegType;
namespace win32 = platform::win32;

// Hands back the raw Win32 code so that a caller can tell a missing key from other failures.
// Callers also test key for null, even on success, before they use it.
std::uint32_t open(RegistryRoot root, std::string_view subkey, RegAccess access, std::unique_ptr<RegistryKey>& key) {
  return platform::registry().open_key(root, text::utf8_to_utf16(subkey), access, key);
}

// Windows caps value names at 16,383 units; a key still asking for more
// after this many rounds is misbehaving and its value is skipped.
constexpr int kMaxGrowthRounds = 32;

}  // namespace

bool reg_value_exists(RegistryRoot root, std::string_view subkey, std::string_view value_name) {
  std::unique_ptr<RegistryKey> key;
  if (open(root, subkey, RegAccess::Read, key) != win32::kSuccess || !key) return false;
  std::uint32_t type = 0, size = 0;
  // Asks for type and size only, with no data buffer. kMoreData also proves that the value is
  // there.
  const auto rc = key->query_value(text::utf8_to_utf16(value_name), &type, nullptr, &size);
  return rc == win32::kSuccess || rc == win32::kMoreData;
}

Status reg_set_string(RegistryRoot root, std::string_view subkey, std::string_view value_name, std::string_view data) {
  std::unique_ptr<RegistryKey> key;
  if (auto rc = open(root, subkey, RegAccess::SetValue, key); rc != win32::kSuccess || !key)
    return fail(fmt::format("레지스트리 키 열기 실패 (Win32 오류 {})", rc));
  const std::vector<std::uint8_t> bytes = platform::reg_sz_bytes(data);
  // The length is in bytes, not characters, as the registry counts it.
  if (auto rc = key->set_value(text::utf8_to_utf16(value_name), RegType::Sz, bytes.data(),
                               static_cast<std::uint32_t>(bytes.size()));
      rc != win32::kSuccess)
    return fail(fmt::format("레지스트리 값 저장 실패 (Win32 오류 {})", rc));
  return ok_status();
}

Status reg_delete_value(RegistryRoot root, std::string_view subkey, std::string_view value_name) {
  std::unique_ptr<RegistryKey> key;
  const auto open_rc = open(root, subkey, RegAccess::SetValue, key);
  // A missing key means that the value is already gone, so deleting succeeds; the same holds for a
  // missing value below. Repeating a delete is therefore no error.
  if (open_rc == win32::kFileNotFound) return ok_status();
  if (open_rc != win32::kSuccess || !key) return fail(fmt::format("레지스트리 키 열기 실패 (Win32 오류 {})", open_rc));
  const auto rc = key->delete_value(text::utf8_to_utf16(value_name));
  if (rc == win32::kSuccess || rc == win32::kFileNotFound) return ok_status();
  return fail(fmt::format("레지스트리 값 삭제 실패 (Win32 오류 {})", rc));
}

std::vector<std::pair<std::string, std::string>> reg_enum_string_values(RegistryRoot root, std::string_view subkey) {
  std::vector<std::pair<std::string, std::string>> out;
  std::unique_ptr<RegistryKey> key;
  if (open(root, subkey, RegAccess::Read, key) != win32::kSuccess || !key) return out;

  for (std::uint32_t index = 0;; ++index) {
    std::u16string name(1024, u'\0');
    std::vector<std::uint8_t> data(4096);
    std::uint32_t name_len = 0, type = 0, data_size = 0;
    std::uint32_t rc = 0;
    for (int round = 0;; ++round) {
      name_len = static_cast<std::uint32_t>(name.size());
      data_size = static_cast<std::uint32_t>(data.size());
      rc = key->enum_value(index, name.data(), &name_len, &type, data.data(), &data_size);
      if (rc != win32::kMoreData || round == kMaxGrowthRounds) break;
      if (name_len >= name.size()) name.resize(name.size() * 2);
      if (data_size > data.size())
        data.resize(static_cast<std::size_t>(data_size) + 4);
      else
        data.resize(data.size() * 2);
    }
    if (rc == win32::kNoMoreItems) break;
    if (rc != win32::kSuccess) continue;
    if (type != platform::type_code(RegType::Sz) && type != platform::type_code(RegType::ExpandSz))
      continue;

    const std::size_t units = std::min<std::size_t>(name_len, name.size());
    std::string value_name(text::trim(text::utf16_to_utf8(std::u16string_view(name.data(), units))));
    if (value_name.empty()) continue;  // the unnamed default value

    const std::size_t bytes = std::min<std::size_t>(data_size, data.size());
    std::string value_data(text::trim(platform::reg_sz_text(data.data(), bytes)));
    out.emplace_back(std::move(value_name), std::move(value_data));
  }
  return out;
}

// Reads one value as text: strings as they are, Dword and Qword as decimal digits. An unopenable
// key, a failed query, another type or too few bytes all give nullopt, so the caller can't tell
// these cases apart.
std::optional<std::string> reg_read_text(RegistryRoot root, std::string_view subkey, std::string_view value_name) {
  std::unique_ptr<RegistryKey> key;
  if (open(root, subkey, RegAccess::Read, key) != win32::kSuccess || !key) return std::nullopt;
  const std::u16string name = text::utf8_to_utf16(value_name);
  std::vector<std::uint8_t> data(256);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  // The value may grow between two queries, hence the loop. A value of 600 bytes fails against
  // 256, data becomes 600 and the second query succeeds. Four queries are the limit.
  for (int attempt = 0; attempt < 4; ++attempt) {
    size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t rc = key->query_value(name, &type, data.data(), &size);
    if (rc == win32::kSuccess) break;
    // kMoreData with a size that already fits would bring no growth, so asking again is pointless.
    if (rc != win32::kMoreData || size <= data.size()) return std::nullopt;
    data.resize(size);  // the value grew: ask again with the size it reported
    // No query is left to fill the enlarged buffer, so its contents must not be used.
    if (attempt == 3) return std::nullopt;
  }
  // Guards the reads below, which take size as the number of valid bytes in data.
  if (size > data.size()) return std::nullopt;
  switch (static_cast<RegType>(type)) {
    case RegType::Sz:
    case RegType::ExpandSz: return platform::reg_sz_text(data.data(), size);
    case RegType::Dword:
      // A number stored in fewer bytes than its type needs is refused; of a longer one only the
      // first 4 are read, or 8 for a Qword.
      if (size < 4) return std::nullopt;
      return std::to_string(platform::reg_number(data.data(), 4));
    case RegType::Qword:
      if (size < 8) return std::nullopt;
      return std::to_string(platform::reg_number(data.data(), 8));
    default: return std::nullopt;
  }
}

}  // namespace zov::win_native
