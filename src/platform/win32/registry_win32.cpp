// The registry through advapi32. Keys are opened in the 64-bit view, the one
// Windows itself reads the Run keys and the version values from.
#include <windows.h>

#include "platform/default_impls.hpp"
#include "platform/registry.hpp"

namespace zov::platform {

namespace {

// The API wants NUL-terminated names; the seam passes views.
std::wstring zstr(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

// Owns one open key and closes it on destruction. Methods return the Win32 error code unchanged,
// so callers compare with values such as ERROR_SUCCESS.
class Win32RegistryKey final : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { RegCloseKey(key_); }
  Win32RegistryKey(const Win32RegistryKey&) = delete;
  Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

  // data_size is the buffer's capacity in bytes on entry and the value's size on return. With data
  // null the call only reports the size; with a buffer too small it returns ERROR_MORE_DATA and
  // the size needed. type and data_size may each be null.
  std::uint32_t query_value(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                            std::uint32_t* data_size) override {
    const std::wstring n = zstr(name);
    DWORD t = 0;
    DWORD size = data_size ? *data_size : 0;
    const LONG rc = RegQueryValueExW(key_, n.c_str(), nullptr, &t, data, data_size ? &size : nullptr);
    // The outputs are written whatever rc is, because the size matters on ERROR_MORE_DATA too.
    if (type) *type = t;
    if (data_size) *data_size = size;
    return static_cast<std::uint32_t>(rc);
  }

  // data and size go through unchanged, with size in bytes, so for a string value the caller
  // includes the terminating NUL.
  std::uint32_t set_value(std::u16string_view name, RegType type, const std::uint8_t* data,
                          std::uint32_t size) override {
    const std::wstring n = zstr(name);
    return static_cast<std::uint32_t>(
        RegSetValueExW(key_, n.c_str(), 0, static_cast<DWORD>(type), data, static_cast<DWORD>(size)));
  }

  std::uint32_t delete_value(std::u16string_view name) override {
    const std::wstring n = zstr(name);
    return static_cast<std::uint32_t>(RegDeleteValueW(key_, n.c_str()));
  }

  // Callers count index up from 0 until ERROR_NO_MORE_ITEMS. Deleting values between calls shifts
  // the indexes, so entries could be skipped.
  std::uint32_t enum_value(std::uint32_t index, char16_t* name, std::uint32_t* name_len, std::uint32_t* type,
                           std::uint8_t* data, std::uint32_t* data_size) override {
    // Counted in characters, not bytes: on entry the room including the NUL, on success the length
    // without it.
    DWORD nlen = name_len ? *name_len : 0;
    DWORD t = 0;
    DWORD size = data_size ? *data_size : 0;
    const LONG rc = RegEnumValueW(key_, index, reinterpret_cast<wchar_t*>(name), &nlen, nullptr, &t, data,
                                  data_size ? &size : nullptr);
    if (name_len) *name_len = nlen;
    if (type) *type = t;
    if (data_size) *data_size = size;
    return static_cast<std::uint32_t>(rc);
  }

 private:
  HKEY key_;
};

// Holds no state of its own; each key it opens is a separate object owned by the caller.
class Win32Registry final : public Registry {
 public:
  std::uint32_t open_key(RegHive hive, std::u16string_view subkey, RegAccess access,
                         std::unique_ptr<RegistryKey>& out) override {
    HKEY root = nullptr;
    switch (hive) {
      case RegHive::CurrentUser: root = HKEY_CURRENT_USER; break;
      case RegHive::LocalMachine: root = HKEY_LOCAL_MACHINE; break;
      default: return win32::kInvalidParameter;
    }
    // Any access other than Read gets KEY_SET_VALUE alone: such a key can set and delete values,
    // but querying or enumerating through it is denied.
    const REGSAM sam = (access == RegAccess::Read ? KEY_READ : KEY_SET_VALUE) | KEY_WOW64_64KEY;
    const std::wstring path = zstr(subkey);
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExW(root, path.c_str(), 0, sam, &key);
    if (rc != ERROR_SUCCESS) return static_cast<std::uint32_t>(rc);
    // out is assigned only on success; on failure it keeps what it held.
    out = std::make_unique<Win32RegistryKey>(key);
    return win32::kSuccess;
  }
};

}  // namespace

Registry& default_registry() {
  static Win32Registry instance;
  return instance;
}

// Nothing to do here: set_value writes straight to the registry and leaves no temporaries.
void remove_stale_registry_temporaries() {}

}  // namespace zov::platform
