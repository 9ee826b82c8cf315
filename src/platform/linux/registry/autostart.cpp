// The Run keys: HKCU's values are the entries of the XDG autostart folder,
// HKLM's those of /etc/xdg/autostart (read-only).
#include <algorithm>

#include "common/text.hpp"
#include "platform/durable_file.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/registry/parts.hpp"

namespace zov::platform::linux_registry {

namespace fs = std::filesystem;

namespace {

class AutostartKey final : public RegistryKey {
 public:
  AutostartKey(fs::path dir, fs::path lock_file, RegAccess access)
      : dir_(std::move(dir)), lock_file_(std::move(lock_file)), access_(access) {}

  std::uint32_t query_value(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                            std::uint32_t* data_size) override {
    if (access_ != RegAccess::Read) return win32::kAccessDenied;
    auto entries = list();
    for (const auto& e : entries)
      if (names_equal(e.value.name, name)) return answer_query(e.value, type, data, data_size);
    return win32::kFileNotFound;
  }

  std::uint32_t set_value(std::u16string_view name, RegType type, const std::uint8_t* data,
                          std::uint32_t size) override {
    if (access_ != RegAccess::SetValue) return win32::kAccessDenied;
    // Only a command line can start at login; and a name must make one file
    // name in this folder, nothing else.
    if (type != RegType::Sz && type != RegType::ExpandSz) return win32::kInvalidParameter;
    const std::string name8 = text::utf16_to_utf8(name);
    // An empty name is refused too: it would make a file called just ".desktop", which has no
    // extension() and so would never show up in list_all.
    if (name8.empty() || name8 == "." || name8 == ".." || name8.find('/') != std::string::npos ||
        name8.find('\0') != std::string::npos)
      return win32::kInvalidParameter;
    // With a null data pointer the size is taken as zero, whatever the caller passed.
    const std::string cmdline = reg_sz_text(data, data ? size : 0);
    const auto args = desktop_entry::split_windows_command_line(cmdline);
    if (args.empty()) return win32::kInvalidParameter;

    WriteLock lock(lock_file_);
    // errno still holds the reason from the lock's constructor, so no other call may come between
    // the two lines.
    if (!lock.held()) return errno_to_win32(errno);
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) return errno_to_win32(ec.value());
    // An existing entry of the same name (in any case) is replaced, not doubled.
    fs::path target = dir_ / (name8 + ".desktop");
    // Hidden entries are searched as well, so setting a disabled entry rewrites its file. With
    // "App.desktop" in the folder, setting "app" writes to "App.desktop" and adds no second file.
    if (auto existing = find_file(name, /*include_hidden=*/true)) target = *existing;
    // The entry must start exactly these arguments; one that reads back
    // otherwise would start something else at login.
    const std::string exec = desktop_entry::exec_from_args(args);
    if (desktop_entry::args_from_exec(exec) != args) return win32::kInvalidParameter;
    auto st = write_file_durably(target, desktop_entry::build(name8, exec));
    return st ? win32::kSuccess : kRegistryIoFailed;
  }

  std::uint32_t delete_value(std::u16string_view name) override {
    if (access_ != RegAccess::SetValue) return win32::kAccessDenied;
    WriteLock lock(lock_file_);
    // A hidden entry counts as absent here, just as it does for query_value, and its file stays.
    auto file = find_file(name, /*include_hidden=*/false);
    if (!file) return win32::kFileNotFound;
    std::error_code ec;
    // remove() returns false without an error when the file is already gone, and that counts as
    // success.
    if (!fs::remove(*file, ec) && ec) return errno_to_win32(ec.value());
    return win32::kSuccess;
  }

  std::uint32_t enum_value(std::uint32_t index, char16_t* name, std::uint32_t* name_len, std::uint32_t* type,
                           std::uint8_t* data, std::uint32_t* data_size) override {
    if (access_ != RegAccess::Read) return win32::kAccessDenied;
    std::vector<StoredValue> values;
    // The index counts into a fresh scan, so a file added or removed between two calls shifts the
    // entries sorted after it.
    for (auto& e : list()) values.push_back(std::move(e.value));
    return answer_enum(values, index, name, name_len, type, data, data_size);
  }

 private:
  // The path is kept beside the value because it can't be rebuilt from the value's name: invalid
  // UTF-8 is repaired there, and callers may use another case.
  struct Listed {
    fs::path file;
    bool hidden = false;
    StoredValue value;
  };

  // Entries sorted by file name, so the order is the same on every call.
  std::vector<Listed> list_all() const {
    std::vector<Listed> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
      const auto& p = it->path();
      if (p.extension() != ".desktop") continue;
      std::error_code sec;
      if (!fs::is_regular_file(p, sec)) continue;
      auto text = read_file(p);
      if (!text) continue;
      auto entry = desktop_entry::parse(*text);
      Listed l;
      l.file = p;
      l.hidden = entry.hidden || !entry.exec;
      l.value.name = text::utf8_to_utf16(text::to_valid_utf8(p.stem().native()));
      l.value.type = type_code(RegType::Sz);
      l.value.data = reg_sz_bytes(entry.exec ? desktop_entry::join_windows_command_line(
                                               desktop_entry::args_from_exec(*entry.exec))
                                         : std::string());
      out.push_back(std::move(l));
    }
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.file < b.file; });
    return out;
  }

  std::vector<Listed> list() const {
    auto all = list_all();
    std::erase_if(all, [](const Listed& l) { return l.hidden; });
    return all;
  }

  // A Linux folder can hold both "App.desktop" and "app.desktop", so an exact match wins over one
  // that differs in case. Asking for "app" gives the second file, while "APP" gives the first in
  // sorted order.
  std::optional<fs::path> find_file(std::u16string_view name, bool include_hidden) const {
    const auto all = list_all();
    std::optional<fs::path> ci;
    for (const auto& l : all) {
      if (l.hidden && !include_hidden) continue;
      if (l.value.name == name) return l.file;
      if (!ci && names_equal(l.value.name, name)) ci = l.file;
    }
    return ci;
  }

  fs::path dir_;
  fs::path lock_file_;
  RegAccess access_;
};

}  // namespace

std::unique_ptr<RegistryKey> make_autostart_key(fs::path dir, fs::path lock_file, RegAccess access) {
  return std::make_unique<AutostartKey>(std::move(dir), std::move(lock_file), access);
}

}  // namespace zov::platform::linux_registry
