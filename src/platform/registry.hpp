// The registry as the Windows API exposes it: existing keys opened by hive and
// path, values read, written, deleted and enumerated, every result a Win32
// error code (0 success, 2 not found, 5 access denied, 234 more data, 259 no
// more items). The Windows access layer builds its functions on this seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zov::platform {

namespace win32 {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kInvalidParameter = 87;
inline constexpr std::uint32_t kMoreData = 234;
inline constexpr std::uint32_t kNoMoreItems = 259;
}  // namespace win32

enum class RegHive : std::uint32_t { CurrentUser = 0, LocalMachine = 1 };

// Value types, numbered as Windows numbers them.
enum class RegType : std::uint32_t { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7, Qword = 11 };
// The number a query answers for the type.
constexpr std::uint32_t type_code(RegType t) { return static_cast<std::uint32_t>(t); }

enum class RegAccess { Read, SetValue };

// REG_SZ data as Windows stores it: UTF-16LE bytes and the terminating NUL
// (counted in the size).
std::vector<std::uint8_t> reg_sz_bytes(std::string_view utf8);
// REG_SZ or REG_EXPAND_SZ data as text: an odd last byte ignored, every
// trailing NUL dropped (a value may carry none, or several), unpaired
// surrogates as U+FFFD.
std::string reg_sz_text(const std::uint8_t* data, std::size_t size);
inline std::string reg_sz_text(const std::vector<std::uint8_t>& data) { return reg_sz_text(data.data(), data.size()); }
// Little-endian bytes of a REG_DWORD (4) or REG_QWORD (8) back to the number.
std::uint64_t reg_number(const std::uint8_t* data, std::size_t size);

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // RegQueryValueExW: with `data` null only the type and size are reported;
  // a buffer too small answers kMoreData with the needed size in *data_size.
  virtual std::uint32_t query_value(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                                    std::uint32_t* data_size) = 0;
  // RegSetValueExW: `data` as given (REG_SZ includes its terminating NUL).
  virtual std::uint32_t set_value(std::u16string_view name, RegType type, const std::uint8_t* data,
                                  std::uint32_t size) = 0;
  // RegDeleteValueW.
  virtual std::uint32_t delete_value(std::u16string_view name) = 0;
  // RegEnumValueW: `*name_len` is the name buffer's size in UTF-16 units on
  // entry and the name's length (without NUL) on success; `*data_size` the data
  // buffer's size in bytes on entry and the data's size on return. A buffer too
  // small answers kMoreData; past the last value kNoMoreItems.
  virtual std::uint32_t enum_value(std::uint32_t index, char16_t* name, std::uint32_t* name_len, std::uint32_t* type,
                                   std::uint8_t* data, std::uint32_t* data_size) = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // RegOpenKeyExW on an existing key (never creates one). Answers a Win32 code;
  // `out` is set on success.
  virtual std::uint32_t open_key(RegHive hive, std::u16string_view subkey, RegAccess access,
                                 std::unique_ptr<RegistryKey>& out) = 0;
};

// The registry of this build (Windows: the real one; Linux: the stand-in).
Registry& registry();
// At start: removes what a save cut short by a crash left of the stand-in's
// own files (Linux: the store and the autostart entries); nothing on Windows,
// where the registry is the system's.
void remove_stale_registry_temporaries();
// Tests put a registry of their own in place (null: the build's one) and get
// the replacement that was in place before, to put it back.
Registry* set_registry_for_tests(Registry* replacement);

}  // namespace zov::platform
