// Key paths and value names, value data, the store's write lock and the
// answers of RegQueryValueExW and RegEnumValueW.
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/text.hpp"
#include "platform/shared_read_file.hpp"
#include "platform/linux/registry/parts.hpp"

namespace zov::platform::linux_registry {

namespace fs = std::filesystem;

// "A\\\\B\\" -> "A\\B": empty segments carry no meaning.
std::string normalize_path(std::string_view p) {
  std::string out;
  std::size_t i = 0;
  while (i < p.size()) {
    auto j = p.find('\\', i);
    if (j == std::string_view::npos) j = p.size();
    // Leading, doubled and trailing backslashes give j == i and add nothing. The separator is
    // written before a segment, never after, so the result can't end in one.
    if (j > i) {
      if (!out.empty()) out.push_back('\\');
      out.append(p.substr(i, j - i));
    }
    i = j + 1;
  }
  return out;
}

std::string key_id(std::string_view normalized) { return text::ascii_lower(normalized); }

// Only A to Z are folded, one UTF-16 unit at a time, so "Ä" and "ä" are different names. Folding
// never changes the length, which is why unequal sizes can be turned away first.
bool names_equal(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// `id` equals `key` or is one of its ancestors (Windows has every parent of a key).
bool is_self_or_ancestor(std::string_view id, std::string_view key) {
  // The empty id is the root of the hive, an ancestor of every key.
  if (id.empty()) return true;
  // The backslash test keeps "soft" from passing as a parent of "software\classes"; the size test
  // before it keeps the index in range.
  return key == id || (key.size() > id.size() && key.starts_with(id) && key[id.size()] == '\\');
}

// Lowest byte first: le_bytes(258, 4) gives 02 01 00 00. n must not exceed 8, since shifting a
// 64-bit value by 64 or more is undefined.
std::vector<std::uint8_t> le_bytes(std::uint64_t v, int n) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

std::uint64_t from_le(const std::vector<std::uint8_t>& b) {
  std::uint64_t v = 0;
  // Goes from the last byte to the first, so 02 01 00 00 gives 258 again. No bytes give 0, and of
  // more than eight only the first eight count.
  for (std::size_t i = b.size(); i-- > 0;) v = (v << 8) | b[i];
  return v;
}

std::optional<std::string> read_file(const fs::path& p) {
  // The store's own files, desktop entries and the kernel's small text files:
  // far below this, which only keeps a runaway file out of memory.
  constexpr std::uint64_t kReadCap = 64u << 20;
  auto bytes = read_whole_file(p, kReadCap);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

// Waits until the lock is free. flock belongs to the open file, and each WriteLock opens its own,
// so threads of one process exclude each other too. For the same reason, taking a second lock on
// this file while holding one would wait forever.
WriteLock::WriteLock(const fs::path& lock_file) {
    std::error_code ec;
    // The result is ignored because open() fails if the folder is still not there, and its errno
    // is what callers report.
    fs::create_directories(lock_file.parent_path(), ec);
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise go
    // on holding the lock.
    fd_.reset(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (fd_) {
      while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
    }
}

// The lock has a file of its own because the store is replaced on each write, and a lock on a
// replaced file would no longer stop anyone who opens the new one.
fs::path lock_file_for(const fs::path& store_file) { return store_file.parent_path() / "registry.lock"; }

std::uint32_t errno_to_win32(int e) {
  if (e == EACCES || e == EPERM || e == EROFS) return win32::kAccessDenied;
  if (e == ENOENT) return win32::kFileNotFound;
  return kRegistryIoFailed;
}

std::uint32_t answer_query(const StoredValue& v, std::uint32_t* type, std::uint8_t* data, std::uint32_t* data_size) {
  const auto size = static_cast<std::uint32_t>(v.data.size());
  if (type) *type = v.type;
  // Null data asks only for the type and size, and succeeds.
  if (data) {
    if (!data_size) return win32::kInvalidParameter;
    // For a 10-byte value and a 4-byte buffer, *data_size becomes 10 and the buffer is left
    // untouched.
    if (*data_size < size) {
      *data_size = size;
      return win32::kMoreData;
    }
    if (size) std::memcpy(data, v.data.data(), size);
  }
  if (data_size) *data_size = size;
  return win32::kSuccess;
}

std::uint32_t answer_enum(const std::vector<StoredValue>& values, std::uint32_t index, char16_t* name,
                          std::uint32_t* name_len, std::uint32_t* type, std::uint8_t* data,
                          std::uint32_t* data_size) {
  if (!name || !name_len) return win32::kInvalidParameter;
  if (index >= values.size()) return win32::kNoMoreItems;
  const auto& v = values[index];
  const auto size = static_cast<std::uint32_t>(v.data.size());
  bool more = false;
  // On input *name_len counts the terminator, on success it doesn't: "Run" needs room for 4 and
  // reports 3.
  if (v.name.size() + 1 > *name_len) more = true;
  // Both buffers are checked before either is filled, so kMoreData never leaves a half-written
  // answer.
  if (data && (!data_size || *data_size < size)) more = true;
  if (type) *type = v.type;
  if (more) {
    // The sizes needed, so a caller can grow its buffers and ask again.
    if (v.name.size() + 1 > *name_len) *name_len = static_cast<std::uint32_t>(v.name.size());
    if (data_size) *data_size = size;
    return win32::kMoreData;
  }
  std::copy(v.name.begin(), v.name.end(), name);
  name[v.name.size()] = 0;
  *name_len = static_cast<std::uint32_t>(v.name.size());
  if (data && size) std::memcpy(data, v.data.data(), size);
  if (data_size) *data_size = size;
  return win32::kSuccess;
}

// The pointer leads into the caller's vector and holds only until that vector changes or goes
// away.
const StoredValue* find_value(const std::vector<StoredValue>& values, std::u16string_view name) {
  for (const auto& v : values)
    if (names_equal(v.name, name)) return &v;
  return nullptr;
}

}  // namespace zov::platform::linux_registry
