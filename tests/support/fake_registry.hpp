// An in-memory registry for tests: keys by hive and path (path compared
// ignoring ASCII case, as Windows compares it), values in insertion order,
// with the Win32 buffer protocol of RegQueryValueExW and RegEnumValueW.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "platform/registry.hpp"

namespace zov::testing {

class FakeRegistry final : public platform::Registry {
 public:
  struct Value {
    std::u16string name;
    platform::RegType type;
    std::vector<std::uint8_t> data;
  };

  void set_text(platform::RegHive hive, const std::string& key, const std::string& name, const std::string& data,
                platform::RegType type = platform::RegType::Sz) {
    std::u16string units = text::utf8_to_utf16(data);
    std::vector<std::uint8_t> bytes;
    for (char16_t u : units) {
      bytes.push_back(static_cast<std::uint8_t>(u & 0xff));
      bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    put(hive, key, {text::utf8_to_utf16(name), type, std::move(bytes)});
  }
  void set_dword(platform::RegHive hive, const std::string& key, const std::string& name, std::uint32_t v) {
    put(hive, key,
        {text::utf8_to_utf16(name), platform::RegType::Dword,
         {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)}});
  }
  void add_key(platform::RegHive hive, const std::string& key) { keys_[{hive, text::ascii_lower(key)}]; }

  std::uint32_t open_key(platform::RegHive hive, std::u16string_view subkey, platform::RegAccess,
                         std::unique_ptr<platform::RegistryKey>& out) override {
    auto it = keys_.find({hive, text::ascii_lower(text::utf16_to_utf8(subkey))});
    if (it == keys_.end()) return platform::win32::kFileNotFound;
    out = std::make_unique<Key>(&it->second);
    return platform::win32::kSuccess;
  }

 private:
  using Values = std::vector<Value>;

  class Key final : public platform::RegistryKey {
   public:
    explicit Key(Values* values) : values_(values) {}
    std::uint32_t query_value(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                              std::uint32_t* data_size) override {
      for (const auto& v : *values_) {
        if (v.name != name) continue;
        if (type) *type = static_cast<std::uint32_t>(v.type);
        const auto size = static_cast<std::uint32_t>(v.data.size());
        if (!data) {
          if (data_size) *data_size = size;
          return platform::win32::kSuccess;
        }
        if (*data_size < size) {
          *data_size = size;
          return platform::win32::kMoreData;
        }
        std::memcpy(data, v.data.data(), size);
        *data_size = size;
        return platform::win32::kSuccess;
      }
      return platform::win32::kFileNotFound;
    }
    std::uint32_t set_value(std::u16string_view, platform::RegType, const std::uint8_t*, std::uint32_t) override {
      return platform::win32::kAccessDenied;
    }
    std::uint32_t delete_value(std::u16string_view) override { return platform::win32::kAccessDenied; }
    std::uint32_t enum_value(std::uint32_t index, char16_t* name, std::uint32_t* name_len, std::uint32_t* type,
                             std::uint8_t* data, std::uint32_t* data_size) override {
      if (index >= values_->size()) return platform::win32::kNoMoreItems;
      const Value& v = (*values_)[index];
      const auto size = static_cast<std::uint32_t>(v.data.size());
      if (*name_len <= v.name.size() || (data && *data_size < size)) {
        *name_len = static_cast<std::uint32_t>(v.name.size());
        *data_size = size;
        return platform::win32::kMoreData;
      }
      std::memcpy(name, v.name.data(), v.name.size() * 2);
      name[v.name.size()] = 0;
      *name_len = static_cast<std::uint32_t>(v.name.size());
      if (type) *type = static_cast<std::uint32_t>(v.type);
      if (data) std::memcpy(data, v.data.data(), size);
      *data_size = size;
      return platform::win32::kSuccess;
    }

   private:
    Values* values_;
  };

  void put(platform::RegHive hive, const std::string& key, Value v) {
    auto& values = keys_[{hive, text::ascii_lower(key)}];
    for (auto& existing : values)
      if (existing.name == v.name) {
        existing = std::move(v);
        return;
      }
    values.push_back(std::move(v));
  }

  std::map<std::pair<platform::RegHive, std::string>, Values> keys_;
};

// Puts a registry in place for the scope of a test.
class RegistryOverride {
 public:
  explicit RegistryOverride(platform::Registry& r) { platform::set_registry_for_tests(&r); }
  ~RegistryOverride() { platform::set_registry_for_tests(nullptr); }
};

}  // namespace zov::testing
