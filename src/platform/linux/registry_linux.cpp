/*
 * Answers Windows registry calls on Linux from three sources: a JSON store file, a few values
 * derived from os-release and the kernel release, and XDG autostart folders that stand in for the
 * Run keys. LinuxRegistry::open_key hands its paths to open_in, which picks an AutostartKey for
 * the Run path and a StoreKey for another key that exists. Both read their source again on each
 * call, so no parsed state is shared. Store changes take a lock file, load, change the document in
 * memory and replace the file; the admin methods do the same without a key object or its access
 * check.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "common/text.hpp"
#include "platform/default_impls.hpp"
#include "platform/durable_file.hpp"
#include "platform/data_dir.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/linux_registry.hpp"

namespace zov::platform {
namespace {

namespace fs = std::filesystem;

// Codes beyond those of the seam, numbered as Windows numbers them.
constexpr std::uint32_t kRegistryCorrupt = 1015;   // ERROR_REGISTRY_CORRUPT
constexpr std::uint32_t kRegistryIoFailed = 1016;  // ERROR_REGISTRY_IO_FAILED

// Written in lower case because it is compared with the result of key_id; a capital letter here
// would keep it from matching.
constexpr std::string_view kRunKey = "software\\microsoft\\windows\\currentversion\\run";
constexpr std::string_view kNtCurrentVersion = "software\\microsoft\\windows nt\\currentversion";

// Keys present on every Windows installation.
constexpr std::array<std::string_view, 8> kUserKeys = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
    "Software\\Classes",
    "Environment",
    "Control Panel\\Desktop",
    "Console",
};
// Mixed case is fine in these lists, since builtin_key_exists passes each entry through key_id
// before comparing. Parents need no entry of their own.
constexpr std::array<std::string_view, 8> kMachineKeys = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    "SOFTWARE\\Classes",
    "SYSTEM\\CurrentControlSet\\Control\\CrashControl",
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power",
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
    "SYSTEM\\CurrentControlSet\\Services",
};

// ---- paths and names -------------------------------------------------------

// "A\\\\B\\" -> "A\\B": empty segments carry no meaning.
std::string normalize_path(std::string_view p) {
  std::string out;
  std::size_t i = 0;
  while (i < p.size()) {
    auto j = p.find('\\', i);
    if (j == std::string_view::npos) j = p.size();
    // An empty segment has j equal to i and is skipped, which covers leading, doubled and trailing
    // separators. The separator is added before a segment rather than after it, so the result does
    // not end in one.
    if (j > i) {
      if (!out.empty()) out.push_back('\\');
      out.append(p.substr(i, j - i));
    }
    // For the last segment j is p.size(), so i ends up one past it and the loop stops.
    i = j + 1;
  }
  return out;
}

// The form in which paths are compared. The spelling first written stays in StoredKey::path, and
// this is computed from it when needed.
std::string key_id(std::string_view normalized) { return text::ascii_lower(normalized); }

// Compares value names without regard to the case of A to Z, whose lower-case forms lie 32 higher
// (0x41 to 0x61). Other units must match exactly, so an accented capital differs from its small
// letter.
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
  // The empty id is the hive itself, which is above every key.
  if (id.empty()) return true;
  // The separator check keeps a mere prefix from passing as a parent: "software\micro" begins
  // "software\microsoft", but the next character there is "s" and not a separator.
  return key == id || (key.size() > id.size() && key.starts_with(id) && key[id.size()] == '\\');
}

// ---- value data ------------------------------------------------------------

std::u16string utf16_units(const std::vector<std::uint8_t>& b) {
  // Reads little-endian pairs, so 42 00 43 00 gives "BC". The condition i + 1 < size keeps the
  // second index in range when the length is odd.
  std::u16string out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2)
    out.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
  return out;
}

// Text of REG_SZ data when it is exactly well-formed UTF-16 with one final NUL.
std::optional<std::string> canonical_sz_text(const std::vector<std::uint8_t>& b) {
  // An empty or odd-sized value has no exact text form. This check also guarantees the one unit
  // that back() needs below.
  if (b.size() < 2 || b.size() % 2 != 0) return std::nullopt;
  auto u = utf16_units(b);
  if (u.back() != 0) return std::nullopt;
  u.pop_back();
  if (u.find(char16_t(0)) != std::u16string::npos) return std::nullopt;
  auto s = text::utf16_to_utf8(u);
  // An unpaired surrogate has no UTF-8 form, so it does not come back as the same unit. Such data
  // is kept as hex instead of being changed by a save.
  if (text::utf8_to_utf16(s) != u) return std::nullopt;  // an unpaired surrogate
  return s;
}

std::string to_hex(const std::vector<std::uint8_t>& b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (auto x : b) {
    s.push_back(kDigits[x >> 4]);
    s.push_back(kDigits[x & 15]);
  }
  return s;
}

std::optional<std::vector<std::uint8_t>> from_hex(std::string_view s) {
  // Two digits make one byte, so an odd count cannot be complete. The empty string passes and
  // gives empty data, which is how to_hex writes a value with no bytes.
  if (s.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    std::uint8_t v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
    // Both tests are needed: "zz" fails with an error code, while "1z" parses as 1 and shows only
    // by the pointer that a character was left over.
    if (r.ec != std::errc() || r.ptr != s.data() + i + 2) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

// Gives the low n bytes of v, lowest first: 258 with n = 4 is 02 01 00 00. n must not exceed 8,
// because a shift by 64 or more is undefined; the callers pass 4 or 8.
std::vector<std::uint8_t> le_bytes(std::uint64_t v, int n) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// Reverses le_bytes by starting at the last, highest byte: 02 01 00 00 gives 258. Beyond eight
// bytes the highest ones would be shifted out, so serialize_store checks the size before calling.
std::uint64_t from_le(const std::vector<std::uint8_t>& b) {
  std::uint64_t v = 0;
  for (std::size_t i = b.size(); i-- > 0;) v = (v << 8) | b[i];
  return v;
}

// A null result means the type has no name here, and serialize_store then writes the number
// itself. A name added here must also be added to the list in type_from_name, or a saved store
// would no longer load.
const char* type_name(std::uint32_t t) {
  switch (t) {
    case 0: return "REG_NONE";
    case 1: return "REG_SZ";
    case 2: return "REG_EXPAND_SZ";
    case 3: return "REG_BINARY";
    case 4: return "REG_DWORD";
    case 7: return "REG_MULTI_SZ";
    case 11: return "REG_QWORD";
    default: return nullptr;
  }
}

std::optional<std::uint32_t> type_from_name(std::string_view n) {
  for (std::uint32_t t : {0u, 1u, 2u, 3u, 4u, 7u, 11u})
    if (n == type_name(t)) return t;
  return std::nullopt;
}

// ---- the store file ----------------------------------------------------------

struct StoredValue {
  // Spelled as first written; lookups go through names_equal, so another spelling finds the same
  // value.
  std::u16string name;
  std::uint32_t type = 1;
  // The raw bytes as the caller gave them, including a string's final NUL if there was one. No
  // shape is enforced for the type.
  std::vector<std::uint8_t> data;
};

// Built with positional braces in set_value and the admin methods, so reordering or inserting
// members here breaks those places.
struct StoredKey {
  RegHive hive = RegHive::CurrentUser;
  std::string path;  // normalized, as first written
  std::vector<StoredValue> values;
  json::Json extra = json::Json::object();  // members this program does not know, kept as they were
  std::vector<json::Json> value_extras;     // the same for each value (parallel to `values`)
};

struct StoreDoc {
  std::vector<StoredKey> keys;
  // Unknown members at the top level of the document, written back beside "keys".
  json::Json extra = json::Json::object();

  // Expects `id` in the form key_id gives. Returns the first match, or null. The pointer leads
  // into `keys`, so adding a key afterwards may leave it dangling.
  StoredKey* find(RegHive hive, std::string_view id) {
    for (auto& k : keys)
      if (k.hive == hive && key_id(k.path) == id) return &k;
    return nullptr;
  }
};

const char* hive_name(RegHive h) { return h == RegHive::CurrentUser ? "HKCU" : "HKLM"; }

// A parsed value back as JSON, for the members kept unread.
json::Json to_json_value(const json::Value& v) {
  using K = json::Value::Kind;
  switch (v.kind) {
    case K::Null: return nullptr;
    case K::Bool: return v.boolean;
    // Integers and floating numbers are separate kinds, and each is returned from its own field,
    // so an unknown integer member is written back as an integer.
    case K::PosInt: return v.pos_int;
    case K::NegInt: return v.neg_int;
    case K::Float: return v.number;
    case K::String: return v.string;
    case K::Array: {
      json::Json a = json::Json::array();
      for (const auto& item : v.items) a.push_back(to_json_value(item));
      return a;
    }
    case K::Object: {
      json::Json o = json::Json::object();
      // Recursion rebuilds nested objects and arrays in full, so an unknown member survives a save
      // whatever its depth.
      for (const auto& [key, member] : v.members) o[key] = to_json_value(member);
      return o;
    }
  }
  return nullptr;
}

// Every member of `object` is one of `known` (each at most once), or kept in
// `extra`. False on a duplicate: which one counts would be a guess.
bool split_members(const json::Value& object, std::initializer_list<std::string_view> known, json::Json& extra) {
  std::vector<std::string_view> seen;
  for (const auto& [key, member] : object.members) {
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return false;
    seen.push_back(key);
    // Known names are skipped here but were still recorded in `seen`, so a second "path" in one
    // key is refused just like a repeated unknown name.
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    extra[key] = to_json_value(member);
  }
  return true;
}

// The store exactly as written, or none: a document whose meaning would
// change on the way back (no "keys", a number too wide for its type, a
// representation that does not match the type) is not a store to rewrite.
std::optional<StoreDoc> parse_store(std::string_view text) {
  using K = json::Value::Kind;
  auto parsed = json::parse(text);
  if (!parsed || parsed->kind != K::Object) return std::nullopt;
  StoreDoc doc;
  // Run before find(), so that a repeated "keys" is refused instead of one of the two being
  // picked.
  if (!split_members(parsed.value(), {"keys"}, doc.extra)) return std::nullopt;
  const json::Value* keys = parsed->find("keys");
  if (!keys || keys->kind != K::Array) return std::nullopt;
  for (const auto& k : keys->items) {
    if (k.kind != K::Object) return std::nullopt;
    StoredKey key;
    if (!split_members(k, {"hive", "path", "values"}, key.extra)) return std::nullopt;
    const auto* hive = k.find("hive");
    const auto* path = k.find("path");
    if (!hive || !path || hive->kind != K::String || path->kind != K::String) return std::nullopt;
    if (hive->string == "HKCU") key.hive = RegHive::CurrentUser;
    else if (hive->string == "HKLM") key.hive = RegHive::LocalMachine;
    else return std::nullopt;
    // Brings hand-edited paths into the form the rest of the code compares. A path with doubled
    // separators is saved in its shorter form at the next write.
    key.path = normalize_path(path->string);
    if (const auto* values = k.find("values")) {
      if (values->kind != K::Array) return std::nullopt;
      for (const auto& v : values->items) {
        if (v.kind != K::Object) return std::nullopt;
        // Starts as an empty object, not null, so that a value without unknown members has the
        // same kind of extras as one created by set_value.
        json::Json extra = json::Json::object();
        if (!split_members(v, {"name", "type", "text", "number", "hex"}, extra)) return std::nullopt;
        const auto* name = v.find("name");
        const auto* type = v.find("type");
        if (!name || name->kind != K::String || !type) return std::nullopt;
        StoredValue sv;
        sv.name = text::utf8_to_utf16(name->string);
        if (type->kind == K::String) {
          auto t = type_from_name(type->string);
          if (!t) return std::nullopt;
          sv.type = *t;
        } else if (type->kind == K::PosInt && type->pos_int <= 0xFFFFFFFFu) {
          sv.type = static_cast<std::uint32_t>(type->pos_int);
        } else {
          return std::nullopt;
        }
        const auto* t = v.find("text");
        const auto* n = v.find("number");
        const auto* h = v.find("hex");
        // Each comparison counts as 0 or 1, so the sum is the number of forms present.
        if ((t != nullptr) + (n != nullptr) + (h != nullptr) != 1) return std::nullopt;
        if (t) {
          // Text is limited to types 1 and 2, the same two for which serialize_store tries it. A
          // REG_MULTI_SZ has to come as hex.
          if (t->kind != K::String || (sv.type != 1 && sv.type != 2)) return std::nullopt;
          sv.data = reg_sz_bytes(t->string);
        } else if (n) {
          if (n->kind != K::PosInt) return std::nullopt;
          // A number too wide for type 4 falls through both tests and fails the parse; cutting it
          // to four bytes would store another value.
          if (sv.type == 4 && n->pos_int <= 0xFFFFFFFFu) sv.data = le_bytes(n->pos_int, 4);
          else if (sv.type == 11) sv.data = le_bytes(n->pos_int, 8);
          else return std::nullopt;
        } else {
          if (h->kind != K::String) return std::nullopt;
          auto bytes = from_hex(h->string);
          if (!bytes) return std::nullopt;
          sv.data = std::move(*bytes);
        }
        key.values.push_back(std::move(sv));
        key.value_extras.push_back(std::move(extra));
      }
    }
    doc.keys.push_back(std::move(key));
  }
  return doc;
}

// The reverse of parse_store: what it writes for a value must be accepted there and give the same
// type and bytes. A new form of data therefore needs a change in both.
std::string serialize_store(const StoreDoc& doc) {
  json::Json keys = json::Json::array();
  for (const auto& k : doc.keys) {
    json::Json values = json::Json::array();
    for (std::size_t i = 0; i < k.values.size(); ++i) {
      const auto& v = k.values[i];
      json::Json jv;
      jv["name"] = text::utf16_to_utf8(v.name);
      if (const char* n = type_name(v.type)) jv["type"] = n;
      else jv["type"] = v.type;
      // Readable where the data has its usual shape; exact bytes otherwise.
      std::optional<std::string> sz;
      // For type 1, the bytes 41 00 00 00 become the text "A". The bytes 41 00 alone lack the
      // final NUL and are written as hex "4100", so that the difference survives.
      if (v.type == 1 || v.type == 2) sz = canonical_sz_text(v.data);
      if (sz) jv["text"] = *sz;
      else if (v.type == 4 && v.data.size() == 4) jv["number"] = from_le(v.data);
      else if (v.type == 11 && v.data.size() == 8) jv["number"] = from_le(v.data);
      else jv["hex"] = to_hex(v.data);
      // The bound is checked because nothing in StoredKey itself forces the two vectors to the
      // same length; a value beyond the end simply has no extras.
      if (i < k.value_extras.size())
        for (const auto& [key, member] : k.value_extras[i].items()) jv[key] = member;
      values.push_back(std::move(jv));
    }
    json::Json jk;
    jk["hive"] = hive_name(k.hive);
    jk["path"] = k.path;
    jk["values"] = std::move(values);
    for (const auto& [key, member] : k.extra.items()) jk[key] = member;
    keys.push_back(std::move(jk));
  }
  json::Json root;
  root["keys"] = std::move(keys);
  for (const auto& [key, member] : doc.extra.items()) root[key] = member;
  return json::dump_pretty(root) + "\n";
}

// Returns nullopt when the file cannot be opened. An empty file gives an empty string, which is a
// different answer to the callers. Binary mode keeps the bytes as they are.
std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// nullopt: the file exists but cannot be read as a store (never overwritten then).
std::optional<StoreDoc> load_store(const fs::path& file) {
  std::error_code ec;
  // A file that does not exist yet gives an empty store that may be written. The nullopt returns
  // below are the ones that stop a writer.
  if (!fs::exists(file, ec)) return StoreDoc{};
  auto text = read_file(file);
  if (!text) return std::nullopt;
  return parse_store(*text);
}

// Serialises writers across threads and processes for a read-modify-write.
class WriteLock {
 public:
  explicit WriteLock(const fs::path& lock_file) {
    std::error_code ec;
    // The error is not looked at here: if the folder could not be made, the open below fails and
    // held() tells the caller.
    fs::create_directories(lock_file.parent_path(), ec);
    // A flock lock belongs to the open file description. As each WriteLock opens the file for
    // itself, two threads of one process exclude each other just as two processes do. O_CLOEXEC
    // keeps a program started meanwhile from inheriting the descriptor and with it the lock.
    fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      // Waits without a time limit for the current holder. A signal can interrupt the wait, in
      // which case the loop asks again.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~WriteLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  // Callers read errno right after this returns false, so nothing that could change errno may come
  // between.
  bool held() const { return fd_ >= 0; }
  // A copy would close the same descriptor a second time and could release a lock still in use.
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  int fd_ = -1;
};

// The lock sits on a file of its own because the store is replaced on each write. A lock on the
// old store file would not hold back a writer that opens the new one.
fs::path lock_file_for(const fs::path& store_file) { return store_file.parent_path() / "registry.lock"; }

std::uint32_t errno_to_win32(int e) {
  // A read-only file system counts as denied access, like missing permissions, and codes not
  // listed here become a general I/O failure.
  if (e == EACCES || e == EPERM || e == EROFS) return win32::kAccessDenied;
  if (e == ENOENT) return win32::kFileNotFound;
  return kRegistryIoFailed;
}

// ---- values the system itself supplies ---------------------------------------

std::optional<std::string> os_release_pretty_name(const fs::path& root) {
  // The first of the two that can be read decides, even if it has no PRETTY_NAME. The paths are
  // relative because joining an absolute one would discard `root`.
  for (const char* rel : {"etc/os-release", "usr/lib/os-release"}) {
    auto text = read_file(root / rel);
    if (!text) continue;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.starts_with("PRETTY_NAME=")) continue;
      // 12 is the length of "PRETTY_NAME=".
      std::string_view v = text::trim_ascii(std::string_view(line).substr(12));
      std::string out;
      if (!v.empty() && (v[0] == '"' || v[0] == '\'')) {
        char q = v[0];
        for (std::size_t i = 1; i < v.size() && v[i] != q; ++i) {
          // Inside double quotes a backslash is dropped and the character after it taken
          // literally, so an escaped quote does not end the value. Inside single quotes a
          // backslash is an ordinary character.
          if (q == '"' && v[i] == '\\' && i + 1 < v.size()) ++i;
          out.push_back(v[i]);
        }
      } else {
        out = std::string(v);
      }
      return out;
    }
    return std::string("Linux");  // the file's own default for a missing PRETTY_NAME
  }
  // With neither file readable there is no name at all, and builtin_values leaves ProductName out.
  return std::nullopt;
}

std::optional<std::string> kernel_build_number(const fs::path& proc_root) {
  auto text = read_file(proc_root / "sys/kernel/osrelease");
  if (!text) return std::nullopt;
  std::string_view s = text::trim_ascii(*text);
  unsigned parts[3] = {0, 0, 0};
  const char* p = s.data();
  const char* end = s.data() + s.size();
  for (int i = 0; i < 3 && p < end; ++i) {
    auto r = std::from_chars(p, end, parts[i]);
    if (r.ec != std::errc()) {
      // Without a leading number there is no release to report. If a later part is not a number,
      // the parts read so far stand and the rest stay 0.
      if (i == 0) return std::nullopt;
      break;
    }
    p = r.ptr;
    // Stops at the first character that is not a dot, so "6.8.0-45-generic" gives 6, 8 and 0.
    if (p < end && *p == '.') ++p;
    else break;
  }
  // Two decimal digits each for the second and third part: 6.8.0 gives 60800. The cap at 99 keeps
  // a large part from running into the next one, so 5.10.200 gives 51099 and not 51200, and the
  // order of releases is kept.
  const std::uint64_t build = std::uint64_t(parts[0]) * 10000 + std::min(parts[1], 99u) * 100 + std::min(parts[2], 99u);
  return std::to_string(build);
}

// Expects `id` in lower case, as key_id gives it. These values are computed at each read and not
// saved; a stored value of the same name replaces them in StoreKey::effective_values.
std::vector<StoredValue> builtin_values(RegHive hive, std::string_view id, const LinuxRegistryPaths& paths) {
  std::vector<StoredValue> out;
  if (hive != RegHive::LocalMachine) return out;
  if (id == kNtCurrentVersion) {
    // A value whose source cannot be read is left out, so a query for it reports file not found
    // instead of an empty string.
    if (auto n = os_release_pretty_name(paths.os_release_root)) out.push_back({u"ProductName", 1, reg_sz_bytes(*n)});
    if (auto b = kernel_build_number(paths.proc_root)) out.push_back({u"CurrentBuildNumber", 1, reg_sz_bytes(*b)});
  } else if (id == "system\\currentcontrolset\\control\\crashcontrol") {
    out.push_back({u"AutoReboot", 4, le_bytes(1, 4)});
  } else if (id == "system\\currentcontrolset\\control\\session manager\\power") {
    out.push_back({u"HiberbootEnabled", 4, le_bytes(1, 4)});
  }
  return out;
}

bool builtin_key_exists(RegHive hive, std::string_view id) {
  // Listed keys and their parents both count, so "Software\Microsoft" opens although no list names
  // it. The empty path opens in either hive.
  auto check = [&](const auto& list) {
    for (auto k : list)
      if (is_self_or_ancestor(id, key_id(k))) return true;
    return false;
  };
  return hive == RegHive::CurrentUser ? check(kUserKeys) : check(kMachineKeys);
}

// ---- answering RegQueryValueExW / RegEnumValueW from a value list ------------

std::uint32_t answer_query(const StoredValue& v, std::uint32_t* type, std::uint8_t* data, std::uint32_t* data_size) {
  const auto size = static_cast<std::uint32_t>(v.data.size());
  // Set before the size is checked, so a caller whose buffer is too small still learns the type.
  if (type) *type = v.type;
  // Null data asks for the size alone and succeeds. Otherwise *data_size is the room in the buffer
  // on entry and the size of the value on return; with too little room the buffer is left
  // untouched.
  if (data) {
    if (!data_size) return win32::kInvalidParameter;
    if (*data_size < size) {
      *data_size = size;
      return win32::kMoreData;
    }
    // Empty data is skipped because an empty vector may hand memcpy a null pointer.
    if (size) std::memcpy(data, v.data.data(), size);
  }
  if (data_size) *data_size = size;
  return win32::kSuccess;
}

std::uint32_t answer_enum(const std::vector<StoredValue>& values, std::uint32_t index, char16_t* name,
                          std::uint32_t* name_len, std::uint32_t* type, std::uint8_t* data,
                          std::uint32_t* data_size) {
  if (!name || !name_len) return win32::kInvalidParameter;
  // Callers count up from 0 until they get this code, which for a key without values is the first
  // answer.
  if (index >= values.size()) return win32::kNoMoreItems;
  const auto& v = values[index];
  const auto size = static_cast<std::uint32_t>(v.data.size());
  bool more = false;
  // *name_len is the room in characters, final NUL included: a name of three characters needs 4.
  if (v.name.size() + 1 > *name_len) more = true;
  if (data && (!data_size || *data_size < size)) more = true;
  if (type) *type = v.type;
  if (more) {
    // The sizes needed, so a caller can grow its buffers and ask again.
    if (v.name.size() + 1 > *name_len) *name_len = static_cast<std::uint32_t>(v.name.size());
    if (data_size) *data_size = size;
    return win32::kMoreData;
  }
  // Nothing is copied until both buffers are known to be large enough, so a caller never gets a
  // name without its data.
  std::copy(v.name.begin(), v.name.end(), name);
  name[v.name.size()] = 0;
  *name_len = static_cast<std::uint32_t>(v.name.size());
  if (data && size) std::memcpy(data, v.data.data(), size);
  if (data_size) *data_size = size;
  return win32::kSuccess;
}

// The pointer leads into `values`, so the caller has to keep that vector alive while using it.
// query_value holds it in a local for this reason.
const StoredValue* find_value(const std::vector<StoredValue>& values, std::u16string_view name) {
  for (const auto& v : values)
    if (names_equal(v.name, name)) return &v;
  return nullptr;
}

// ---- keys --------------------------------------------------------------------

class StoreKey final : public RegistryKey {
 public:
  // The id is computed from the member path_, since the parameter has been moved from by then.
  // This relies on path_ being declared before id_.
  StoreKey(LinuxRegistryPaths paths, RegHive hive, std::string path, RegAccess access)
      : paths_(std::move(paths)), hive_(hive), path_(std::move(path)), id_(key_id(path_)), access_(access) {}

  std::uint32_t query_value(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                            std::uint32_t* data_size) override {
    if (access_ != RegAccess::Read) return win32::kAccessDenied;
    auto values = effective_values();
    const auto* v = find_value(values, name);
    if (!v) return win32::kFileNotFound;
    return answer_query(*v, type, data, data_size);
  }

  std::uint32_t set_value(std::u16string_view name, RegType type, const std::uint8_t* data,
                          std::uint32_t size) override {
    if (access_ != RegAccess::SetValue) return win32::kAccessDenied;
    std::vector<std::uint8_t> bytes(data, data + (data ? size : 0));
    return modify([&](StoreDoc& doc) -> std::uint32_t {
      StoredKey* k = doc.find(hive_, id_);
      if (!k) {
        doc.keys.push_back({hive_, path_, {}, json::Json::object(), {}});
        // The pointer stays good for the rest of the change, as no further key is added after it
        // is taken.
        k = &doc.keys.back();
      }
      for (auto& v : k->values) {
        if (names_equal(v.name, name)) {
          v.type = static_cast<std::uint32_t>(type);
          v.data = std::move(bytes);
          // Has to return here: `bytes` has been moved into the value and must not be used again
          // for the append below.
          return win32::kSuccess;
        }
      }
      k->values.push_back({std::u16string(name), static_cast<std::uint32_t>(type), std::move(bytes)});
      k->value_extras.resize(k->values.size(), json::Json::object());
      return win32::kSuccess;
    });
  }

  std::uint32_t delete_value(std::u16string_view name) override {
    if (access_ != RegAccess::SetValue) return win32::kAccessDenied;
    return modify([&](StoreDoc& doc) -> std::uint32_t {
      StoredKey* k = doc.find(hive_, id_);
      if (!k) return win32::kFileNotFound;
      auto it = std::find_if(k->values.begin(), k->values.end(), [&](const auto& v) { return names_equal(v.name, name); });
      if (it == k->values.end()) return win32::kFileNotFound;
      const auto at = static_cast<std::size_t>(it - k->values.begin());
      // The index is taken and the extras removed while the iterator is still valid; erasing the
      // value first would end that.
      if (at < k->value_extras.size()) k->value_extras.erase(k->value_extras.begin() + static_cast<std::ptrdiff_t>(at));
      k->values.erase(it);
      return win32::kSuccess;
    });
  }

  std::uint32_t enum_value(std::uint32_t index, char16_t* name, std::uint32_t* name_len, std::uint32_t* type,
                           std::uint8_t* data, std::uint32_t* data_size) override {
    if (access_ != RegAccess::Read) return win32::kAccessDenied;
    return answer_enum(effective_values(), index, name, name_len, type, data, data_size);
  }

 private:
  // What the system supplies, each replaced by a stored value of the same
  // name, followed by the other stored values in the order they were made.
  std::vector<StoredValue> effective_values() const {
    auto values = builtin_values(hive_, id_, paths_);
    auto doc = load_store(paths_.store_file);
    // A store that cannot be read does not make reads fail; the system's own values are still
    // returned, and the error shows on the next write.
    if (!doc) return values;
    if (StoredKey* k = doc->find(hive_, id_)) {
      for (auto& sv : k->values) {
        auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return names_equal(v.name, sv.name); });
        // The stored value takes the place of the built-in one, so overriding a value does not
        // change its position in an enumeration.
        if (it != values.end()) *it = std::move(sv);
        else values.push_back(std::move(sv));
      }
    }
    return values;
  }

  template <class F>
  std::uint32_t modify(F&& change) {
    // Held until the function returns, so the document written is based on the file as this writer
    // found it. Reads take no lock.
    WriteLock lock(lock_file_for(paths_.store_file));
    if (!lock.held()) return errno_to_win32(errno);
    auto doc = load_store(paths_.store_file);
    if (!doc) return kRegistryCorrupt;  // never overwrite what we cannot read
    std::uint32_t rc = change(*doc);
    if (rc != win32::kSuccess) return rc;
    auto st = write_file_durably(paths_.store_file, serialize_store(*doc));
    return st ? win32::kSuccess : kRegistryIoFailed;
  }

  LinuxRegistryPaths paths_;
  RegHive hive_;
  std::string path_;
  std::string id_;
  RegAccess access_;
};

// A Run key whose values are the entries of an XDG autostart folder.
class AutostartKey final : public RegistryKey {
 public:
  AutostartKey(fs::path dir, fs::path lock_file, RegAccess access)
      : dir_(std::move(dir)), lock_file_(std::move(lock_file)), access_(access) {}

  std::uint32_t query_value(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                            std::uint32_t* data_size) override {
    if (access_ != RegAccess::Read) return win32::kAccessDenied;
    auto entries = list();
    // Names match in any case, and the first hit in file name order wins. Hidden entries are
    // absent from list(), so they read as not found.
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
    if (name8.empty() || name8 == "." || name8 == ".." || name8.find('/') != std::string::npos ||
        name8.find('\0') != std::string::npos)
      return win32::kInvalidParameter;
    const std::string cmdline = reg_sz_text(data, data ? size : 0);
    const auto args = desktop_entry::split_windows_command_line(cmdline);
    // A blank command line has no program to start, so it is refused before the folder or the lock
    // is touched.
    if (args.empty()) return win32::kInvalidParameter;

    WriteLock lock(lock_file_);
    if (!lock.held()) return errno_to_win32(errno);
    std::error_code ec;
    // An existing folder is not an error here, so `ec` is set only when the folder could not be
    // made.
    fs::create_directories(dir_, ec);
    if (ec) return errno_to_win32(ec.value());
    // An existing entry of the same name (in any case) is replaced, not doubled.
    fs::path target = dir_ / (name8 + ".desktop");
    // Hidden entries are included so that setting the value replaces a disabled file of that name
    // instead of adding a second one next to it. The old file name, with its spelling, is kept.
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
    // Hidden entries are left alone: reads do not show them, so deleting one reports not found.
    auto file = find_file(name, /*include_hidden=*/false);
    if (!file) return win32::kFileNotFound;
    std::error_code ec;
    // remove() returns false without an error when the file is already gone. That counts as
    // success, since the value no longer exists.
    if (!fs::remove(*file, ec) && ec) return errno_to_win32(ec.value());
    return win32::kSuccess;
  }

  std::uint32_t enum_value(std::uint32_t index, char16_t* name, std::uint32_t* name_len, std::uint32_t* type,
                           std::uint8_t* data, std::uint32_t* data_size) override {
    if (access_ != RegAccess::Read) return win32::kAccessDenied;
    std::vector<StoredValue> values;
    for (auto& e : list()) values.push_back(std::move(e.value));
    return answer_enum(values, index, name, name_len, type, data, data_size);
  }

 private:
  struct Listed {
    fs::path file;
    // Set for entries that reads must not show. They stay in list_all() so that set_value can
    // still find their file.
    bool hidden = false;
    StoredValue value;
  };

  // Entries sorted by file name, so the order is the same on every call.
  std::vector<Listed> list_all() const {
    std::vector<Listed> out;
    std::error_code ec;
    // The error_code forms do not throw on a file system error. A folder that does not exist sets
    // `ec` at once and gives an empty list, the normal case for a user without autostart entries.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
      const auto& p = it->path();
      if (p.extension() != ".desktop") continue;
      // A second error code, so that trouble with one file, such as a dangling link, skips that
      // file and does not end the loop, which is governed by `ec`.
      std::error_code sec;
      if (!fs::is_regular_file(p, sec)) continue;
      auto text = read_file(p);
      if (!text) continue;
      auto entry = desktop_entry::parse(*text);
      Listed l;
      l.file = p;
      // An entry without a command to start counts as hidden too, since it has no command line to
      // report as its value.
      l.hidden = entry.hidden || !entry.exec;
      // The value name is the file name without ".desktop", as set_value builds it. The original
      // path stays in l.file, so the file can be reached even if its name had to be altered to be
      // valid UTF-8.
      l.value.name = text::utf8_to_utf16(text::to_valid_utf8(p.stem().native()));
      l.value.type = 1;
      // Turns the entry's arguments back into a Windows command line, the reverse of what
      // set_value does with the caller's string.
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

  std::optional<fs::path> find_file(std::u16string_view name, bool include_hidden) const {
    const auto all = list_all();
    std::optional<fs::path> ci;
    for (const auto& l : all) {
      if (l.hidden && !include_hidden) continue;
      // An exact match wins at once, while the first match in another case is only remembered.
      // With both "App.desktop" and "app.desktop" present, asking for "app" gives the second even
      // though the first sorts earlier.
      if (l.value.name == name) return l.file;
      if (!ci && names_equal(l.value.name, name)) ci = l.file;
    }
    return ci;
  }

  fs::path dir_;
  fs::path lock_file_;
  RegAccess access_;
};

std::uint32_t open_in(const LinuxRegistryPaths& paths, RegHive hive, std::u16string_view subkey, RegAccess access,
                      std::unique_ptr<RegistryKey>& out) {
  const std::string path = normalize_path(text::utf16_to_utf8(subkey));
  const std::string id = key_id(path);
  // Tested before the store, so the Run path is served from the autostart folders in both hives
  // whatever the store holds.
  if (id == kRunKey) {
    if (hive == RegHive::LocalMachine) {
      // The system folder is open for reading only; changes to autostart go through the user's
      // key.
      if (access != RegAccess::Read) return win32::kAccessDenied;
      out = std::make_unique<AutostartKey>(paths.system_autostart_dir, lock_file_for(paths.store_file), access);
    } else {
      // Shares the lock file of the store, so writers of autostart entries and of the store wait
      // for each other.
      out = std::make_unique<AutostartKey>(paths.user_autostart_dir, lock_file_for(paths.store_file), access);
    }
    return win32::kSuccess;
  }
  bool exists = builtin_key_exists(hive, id);
  if (!exists) {
    auto doc = load_store(paths.store_file);
    // An unreadable store counts here as having no keys: built-in keys still open, and others are
    // reported as not found. A parent of a stored key exists too, even if it was never stored
    // itself.
    if (doc)
      for (const auto& k : doc->keys)
        if (k.hive == hive && is_self_or_ancestor(id, key_id(k.path))) exists = true;
  }
  // Comes before the access check, so asking to write a machine key that does not exist reports
  // not found, not denied access.
  if (!exists) return win32::kFileNotFound;
  // A per-user program may read the machine's keys, not change them.
  if (hive == RegHive::LocalMachine && access != RegAccess::Read) return win32::kAccessDenied;
  // The path goes in with the caller's spelling, which becomes the stored one if set_value has to
  // create the key.
  out = std::make_unique<StoreKey>(paths, hive, path, access);
  return win32::kSuccess;
}

}  // namespace

LinuxRegistryPaths default_linux_registry_paths() {
  LinuxRegistryPaths p;
  p.store_file = zov_data_dir() / "registry.json";
  fs::path config;
  // A relative XDG_CONFIG_HOME is passed over, and an unset or empty HOME as well, so the folder
  // does not depend on the current directory through the first variable.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') config = x;
  else if (const char* h = std::getenv("HOME"); h && *h) config = fs::path(h) / ".config";
  else config = "/nonexistent";  // no home: the user's Run key lists nothing
  p.user_autostart_dir = config / "autostart";
  p.system_autostart_dir = "/etc/xdg/autostart";
  p.os_release_root = "/";
  p.proc_root = "/proc";
  return p;
}

LinuxRegistry::LinuxRegistry() = default;
LinuxRegistry::LinuxRegistry(LinuxRegistryPaths paths) : fixed_(std::move(paths)) {}

// Without fixed paths the environment is read again on each call, so a changed HOME takes effect
// at the next open. A key already open keeps the paths it was given.
LinuxRegistryPaths LinuxRegistry::paths() const { return fixed_ ? *fixed_ : default_linux_registry_paths(); }

std::uint32_t LinuxRegistry::open_key(RegHive hive, std::u16string_view subkey, RegAccess access,
                                      std::unique_ptr<RegistryKey>& out) {
  return open_in(paths(), hive, subkey, access, out);
}

// Unlike open_key, this can create keys in the machine hive. The key is stored without values,
// which is enough for open_in to find it and its parents.
std::uint32_t LinuxRegistry::admin_create_key(RegHive hive, std::u16string_view subkey) {
  const auto p = paths();
  const std::string path = normalize_path(text::utf16_to_utf8(subkey));
  WriteLock lock(lock_file_for(p.store_file));
  if (!lock.held()) return errno_to_win32(errno);
  auto doc = load_store(p.store_file);
  if (!doc) return kRegistryCorrupt;
  // An existing key, in whatever spelling, is left as it is and the file is not rewritten.
  if (doc->find(hive, key_id(path))) return win32::kSuccess;
  doc->keys.push_back({hive, path, {}, json::Json::object(), {}});
  return write_file_durably(p.store_file, serialize_store(*doc)) ? win32::kSuccess : kRegistryIoFailed;
}

std::uint32_t LinuxRegistry::admin_set_value(RegHive hive, std::u16string_view subkey, std::u16string_view name,
                                             RegType type, std::vector<std::uint8_t> data) {
  const auto p = paths();
  const std::string path = normalize_path(text::utf16_to_utf8(subkey));
  // open_in serves this path from the autostart folders, so a value put in the store under it
  // would not be seen by anyone opening the key.
  if (key_id(path) == kRunKey) return win32::kInvalidParameter;
  WriteLock lock(lock_file_for(p.store_file));
  if (!lock.held()) return errno_to_win32(errno);
  auto doc = load_store(p.store_file);
  if (!doc) return kRegistryCorrupt;
  StoredKey* k = doc->find(hive, key_id(path));
  if (!k) {
    doc->keys.push_back({hive, path, {}, json::Json::object(), {}});
    k = &doc->keys.back();
  }
  auto it = std::find_if(k->values.begin(), k->values.end(), [&](const auto& v) { return names_equal(v.name, name); });
  // The same replace-or-append rule as StoreKey::set_value: a replaced value keeps its name, place
  // and extras, and a new one gets empty extras to keep the vectors parallel.
  if (it != k->values.end()) {
    it->type = static_cast<std::uint32_t>(type);
    it->data = std::move(data);
  } else {
    k->values.push_back({std::u16string(name), static_cast<std::uint32_t>(type), std::move(data)});
    k->value_extras.resize(k->values.size(), json::Json::object());
  }
  return write_file_durably(p.store_file, serialize_store(*doc)) ? win32::kSuccess : kRegistryIoFailed;
}

// The filters match the targets this code writes: the store file and the .desktop entries of the
// user. The system autostart folder is left out because nothing here writes to it.
void remove_stale_registry_temporaries() {
  const auto p = default_linux_registry_paths();
  remove_stale_temporaries(p.store_file.parent_path(),
                           [](std::string_view target) { return target == "registry.json"; });
  remove_stale_temporaries(p.user_autostart_dir,
                           [](std::string_view target) { return target.ends_with(".desktop"); });
}

Registry& default_registry() {
  // Built on the first call, which C++ makes safe between threads, and without fixed paths, so it
  // follows the environment.
  static LinuxRegistry registry;
  return registry;
}

}  // namespace zov::platform
