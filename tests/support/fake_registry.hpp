// An in-memory registry for tests: keys exist when created, values typed,
// failures injectable per operation.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "platform/registry.hpp"
#include "support/scoped_seam.hpp"

namespace zov::test {

// Keeps registry keys in a map, each with an ordered list of typed byte values. A test creates its
// keys first; code that opens one reads, writes, enumerates and deletes values through the
// returned handle, and string_value lets the test read a result back as UTF-8. Handles refer to
// the stored key instead of copying it, so a change made through one is seen by the others at
// once. Handle operations share the registry's single mutex.
class FakeRegistry final : public platform::Registry {
 public:
  struct StoredValue {
    platform::RegType type;
    std::vector<std::uint8_t> data;
  };
  struct Key {
    std::vector<std::pair<std::u16string, StoredValue>> values;  // enumeration order
  };

  // Zero turns the failure off; any other code stays in force until the test resets it.
  std::uint32_t fail_set_with = 0;     // a code returned by every set_value
  std::uint32_t fail_delete_with = 0;  // a code returned by every delete_value

  // Indexing the map creates an empty key, or leaves an existing one with its values untouched.
  void create_key(platform::RegHive hive, std::string_view path) { keys_[key_name(hive, text::utf8_to_utf16(path))]; }

  std::optional<std::string> string_value(platform::RegHive hive, std::string_view path, std::string_view name) {
    std::lock_guard lock(mu_);
    auto it = keys_.find(key_name(hive, text::utf8_to_utf16(path)));
    if (it == keys_.end()) return std::nullopt;
    for (auto& [n, v] : it->second.values) {
      if (n == text::utf8_to_utf16(name)) {
        // Bytes are read as UTF-16 whatever the stored type, and an odd last byte is dropped: 7
        // bytes give 3 characters. Trailing NULs are then stripped, so values stored with or
        // without a terminator compare equal.
        std::u16string s(v.data.size() / 2, u'\0');
        std::memcpy(s.data(), v.data.data(), s.size() * 2);
        while (!s.empty() && s.back() == u'\0') s.pop_back();
        return text::utf16_to_utf8(s);
      }
    }
    return std::nullopt;
  }

  std::uint32_t open_key(platform::RegHive hive, std::u16string_view subkey, platform::RegAccess,
                         std::unique_ptr<platform::RegistryKey>& out) override {
    std::lock_guard lock(mu_);
    auto it = keys_.find(key_name(hive, subkey));
    if (it == keys_.end()) return platform::win32::kFileNotFound;
    // Map nodes stay put when other keys are added, so the reference remains valid; the handle
    // must not outlive this registry.
    out = std::make_unique<OpenKey>(*this, it->second);
    return 0;
  }

 private:
  static std::u16string key_name(platform::RegHive hive, std::u16string_view path) {
    // Names are compared exactly, including case, unlike in the real registry. CurrentUser with
    // Software\X becomes HKCU\Software\X.
    return (hive == platform::RegHive::CurrentUser ? u"HKCU\\" : u"HKLM\\") + std::u16string(path);
  }

  class OpenKey final : public platform::RegistryKey {
   public:
    OpenKey(FakeRegistry& r, Key& k) : r_(r), k_(k) {}
    std::uint32_t query_value(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                              std::uint32_t* size) override {
      std::lock_guard lock(r_.mu_);
      for (auto& [n, v] : k_.values) {
        if (n != name) continue;
        if (type) *type = static_cast<std::uint32_t>(v.type);
        const auto needed = static_cast<std::uint32_t>(v.data.size());
        // A null buffer is a size probe and succeeds. With a buffer too small, say 4 bytes for a
        // 10-byte value, the size becomes 10 and the answer is kMoreData, with no data copied.
        if (data == nullptr) {
          if (size) *size = needed;
          return 0;
        }
        if (!size || *size < needed) {
          if (size) *size = needed;
          return platform::win32::kMoreData;
        }
        std::memcpy(data, v.data.data(), needed);
        *size = needed;
        return 0;
      }
      return platform::win32::kFileNotFound;
    }
    std::uint32_t set_value(std::u16string_view name, platform::RegType type, const std::uint8_t* data,
                            std::uint32_t size) override {
      std::lock_guard lock(r_.mu_);
      // Checked before anything changes, so an injected failure leaves the old value intact.
      if (r_.fail_set_with) return r_.fail_set_with;
      StoredValue sv{type, std::vector<std::uint8_t>(data, data + size)};
      for (auto& [n, v] : k_.values)
        if (n == name) {
          // Overwriting in place keeps the value's enumeration index; a new name goes to the end.
          v = sv;
          return 0;
        }
      k_.values.emplace_back(std::u16string(name), sv);
      return 0;
    }
    std::uint32_t delete_value(std::u16string_view name) override {
      std::lock_guard lock(r_.mu_);
      if (r_.fail_delete_with) return r_.fail_delete_with;
      for (auto it = k_.values.begin(); it != k_.values.end(); ++it)
        if (it->first == name) {
          // Later values move down one index, so a caller that deletes while enumerating upwards
          // would skip the next one.
          k_.values.erase(it);
          return 0;
        }
      return platform::win32::kFileNotFound;
    }
    // RegEnumValueW's protocol: a name buffer that cannot hold the name and
    // its NUL, or a data buffer too small, answers kMoreData with the sizes.
    std::uint32_t enum_value(std::uint32_t index, char16_t* name, std::uint32_t* name_len, std::uint32_t* type,
                             std::uint8_t* data, std::uint32_t* data_size) override {
      std::lock_guard lock(r_.mu_);
      if (index >= k_.values.size()) return platform::win32::kNoMoreItems;
      const auto& [n, v] = k_.values[index];
      const auto needed = static_cast<std::uint32_t>(v.data.size());
      // The incoming length counts the NUL, the outgoing one does not: a 4-character name needs at
      // least 5, and passing 4 gives kMoreData with 4 reported.
      if (*name_len <= n.size() || (data && data_size && *data_size < needed)) {
        *name_len = static_cast<std::uint32_t>(n.size());
        if (data_size) *data_size = needed;
        return platform::win32::kMoreData;
      }
      std::memcpy(name, n.data(), n.size() * sizeof(char16_t));
      name[n.size()] = u'\0';
      *name_len = static_cast<std::uint32_t>(n.size());
      if (type) *type = static_cast<std::uint32_t>(v.type);
      if (data) std::memcpy(data, v.data.data(), needed);
      if (data_size) *data_size = needed;
      return 0;
    }

   private:
    FakeRegistry& r_;
    Key& k_;
  };

  std::mutex mu_;
  std::map<std::u16string, Key> keys_;
};

}  // namespace zov::test
