// The parts of the Linux registry stand-in shared by its files: key paths and
// value names, value data and the answers of RegQueryValueExW and
// RegEnumValueW, the store document, the built-in values of the system, and
// the two kinds of key (a key of the store, a Run key over an autostart folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_write.hpp"
#include "platform/linux/registry/linux_registry.hpp"
#include "platform/linux/unique_fd.hpp"
#include "platform/registry.hpp"

namespace zov::platform::linux_registry {

namespace fs = std::filesystem;

// Codes beyond those of the seam, numbered as Windows numbers them.
inline constexpr std::uint32_t kRegistryCorrupt = 1015;   // ERROR_REGISTRY_CORRUPT
inline constexpr std::uint32_t kRegistryIoFailed = 1016;  // ERROR_REGISTRY_IO_FAILED

inline constexpr std::string_view kRunKey = "software\\microsoft\\windows\\currentversion\\run";

// "A\\\\B\\" -> "A\\B": empty segments carry no meaning.
std::string normalize_path(std::string_view p);
std::string key_id(std::string_view normalized);
bool names_equal(std::u16string_view a, std::u16string_view b);
// `id` equals `key` or is one of its ancestors (Windows has every parent of a key).
bool is_self_or_ancestor(std::string_view id, std::string_view key);

std::vector<std::uint8_t> le_bytes(std::uint64_t v, int n);
std::uint64_t from_le(const std::vector<std::uint8_t>& b);

struct StoredValue {
  std::u16string name;
  std::uint32_t type = 1;
  std::vector<std::uint8_t> data;
};

// ---- the store ----------------------------------------------------------------

struct StoredKey {
  RegHive hive = RegHive::CurrentUser;
  std::string path;  // normalized, as first written
  std::vector<StoredValue> values;
  json::Json extra = json::Json::object();  // members this program does not know, kept as they were
  std::vector<json::Json> value_extras;     // the same for each value (parallel to `values`)
};

struct StoreDoc {
  std::vector<StoredKey> keys;
  json::Json extra = json::Json::object();

  StoredKey* find(RegHive hive, std::string_view id) {
    for (auto& k : keys)
      if (k.hive == hive && key_id(k.path) == id) return &k;
    return nullptr;
  }
};

// The store exactly as written, or none (see store.cpp).
std::optional<StoreDoc> parse_store(std::string_view text);
std::string serialize_store(const StoreDoc& doc);
// nullopt: the file exists but cannot be read as a store (never overwritten then).
std::optional<StoreDoc> load_store(const fs::path& file);

// Serialises writers across threads and processes for a read-modify-write.
class WriteLock {
 public:
  explicit WriteLock(const fs::path& lock_file);
  bool held() const { return static_cast<bool>(fd_); }

 private:
  linux_detail::UniqueFd fd_;  // closing releases the lock
};

fs::path lock_file_for(const fs::path& store_file);
std::uint32_t errno_to_win32(int e);
std::optional<std::string> read_file(const fs::path& p);

// ---- values the system itself supplies -----------------------------------------

std::vector<StoredValue> builtin_values(RegHive hive, std::string_view id, const LinuxRegistryPaths& paths);
bool builtin_key_exists(RegHive hive, std::string_view id);

// ---- answering RegQueryValueExW / RegEnumValueW from a value list ---------------

std::uint32_t answer_query(const StoredValue& v, std::uint32_t* type, std::uint8_t* data, std::uint32_t* data_size);
std::uint32_t answer_enum(const std::vector<StoredValue>& values, std::uint32_t index, char16_t* name,
                          std::uint32_t* name_len, std::uint32_t* type, std::uint8_t* data, std::uint32_t* data_size);
const StoredValue* find_value(const std::vector<StoredValue>& values, std::u16string_view name);

// ---- keys -----------------------------------------------------------------------

std::unique_ptr<RegistryKey> make_store_key(LinuxRegistryPaths paths, RegHive hive, std::string path, RegAccess access);
// A Run key whose values are the entries of an XDG autostart folder.
std::unique_ptr<RegistryKey> make_autostart_key(fs::path dir, fs::path lock_file, RegAccess access);

}  // namespace zov::platform::linux_registry
