// The typed store: "registry.json" in the data folder, read afresh on every
// call, rewritten through a durable replace under the write lock, and never
// rewritten when it does not read exactly.
#include <algorithm>
#include <charconv>

#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "common/text.hpp"
#include "platform/durable_file.hpp"
#include "platform/linux/registry/parts.hpp"

namespace zov::platform::linux_registry {

namespace fs = std::filesystem;

namespace {

// Joins bytes in pairs, low byte first, so 41 00 becomes the unit 0x0041. An odd last byte has no
// partner and is dropped; canonical_sz_text turns odd lengths away before it calls this.
std::u16string utf16_units(const std::vector<std::uint8_t>& b) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2)
    out.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
  return out;
}

// Text of REG_SZ data when it is exactly well-formed UTF-16 with one final NUL.
std::optional<std::string> canonical_sz_text(const std::vector<std::uint8_t>& b) {
  if (b.size() < 2 || b.size() % 2 != 0) return std::nullopt;
  auto u = utf16_units(b);
  // The size check above leaves at least one unit, so back() has something to read.
  if (u.back() != 0) return std::nullopt;
  u.pop_back();
  // Data with a NUL in the middle gets no text form; serialize_store then writes it as hex, which
  // keeps the units after that NUL.
  if (u.find(char16_t(0)) != std::u16string::npos) return std::nullopt;
  auto s = text::utf16_to_utf8(u);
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
  if (s.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    std::uint8_t v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
    // from_chars stops at the first character that is not a hex digit and still reports success:
    // "4g" gives 4 with the pointer one character along. Comparing the pointer with the end of the
    // pair is what refuses such input.
    if (r.ec != std::errc() || r.ptr != s.data() + i + 2) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

struct TypeName {
  RegType type;
  const char* name;
};
constexpr TypeName kTypeNames[] = {
    {RegType::None, "REG_NONE"},   {RegType::Sz, "REG_SZ"},           {RegType::ExpandSz, "REG_EXPAND_SZ"},
    {RegType::Binary, "REG_BINARY"}, {RegType::Dword, "REG_DWORD"},   {RegType::MultiSz, "REG_MULTI_SZ"},
    {RegType::Qword, "REG_QWORD"},
};

// A stored value's type may be any number; the known ones have names.
const char* type_name(std::uint32_t code) {
  for (const auto& t : kTypeNames)
    if (type_code(t.type) == code) return t.name;
  return nullptr;
}

std::optional<std::uint32_t> type_from_name(std::string_view n) {
  for (const auto& t : kTypeNames)
    if (n == t.name) return type_code(t.type);
  return std::nullopt;
}

bool is(std::uint32_t code, RegType t) { return code == type_code(t); }
bool is_text(std::uint32_t code) { return is(code, RegType::Sz) || is(code, RegType::ExpandSz); }

const char* hive_name(RegHive h) { return h == RegHive::CurrentUser ? "HKCU" : "HKLM"; }

// A parsed value back as JSON, for the members kept unread.
json::Json to_json_value(const json::Value& v) {
  using K = json::Value::Kind;
  switch (v.kind) {
    case K::Null: return nullptr;
    case K::Bool: return v.boolean;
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
      for (const auto& [key, member] : v.members) o[key] = to_json_value(member);
      return o;
    }
  }
  return nullptr;
}

// Every member of `object` is one of `known` (each at most once), or kept in
// `extra`. False on a duplicate: which one counts would be a guess.
bool split_members(const json::Value& object, std::initializer_list<std::string_view> known, json::Json& extra) {
  // The views point at the names held by `object`, which outlives this call, so nothing is copied
  // for the check.
  std::vector<std::string_view> seen;
  for (const auto& [key, member] : object.members) {
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return false;
    seen.push_back(key);
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    extra[key] = to_json_value(member);
  }
  return true;
}

// The store exactly as written, or none: a document whose meaning would
// change on the way back (no "keys", a number too wide for its type, a
// representation that does not match the type) is not a store to rewrite.
}  // namespace

std::optional<StoreDoc> parse_store(std::string_view text) {
  using K = json::Value::Kind;
  auto parsed = json::parse(text);
  if (!parsed || parsed->kind != K::Object) return std::nullopt;
  StoreDoc doc;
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
    key.path = normalize_path(path->string);
    if (const auto* values = k.find("values")) {
      if (values->kind != K::Array) return std::nullopt;
      for (const auto& v : values->items) {
        if (v.kind != K::Object) return std::nullopt;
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
        if ((t != nullptr) + (n != nullptr) + (h != nullptr) != 1) return std::nullopt;
        if (t) {
          if (t->kind != K::String || !is_text(sv.type)) return std::nullopt;
          sv.data = reg_sz_bytes(t->string);
        } else if (n) {
          if (n->kind != K::PosInt) return std::nullopt;
          if (is(sv.type, RegType::Dword) && n->pos_int <= 0xFFFFFFFFu) sv.data = le_bytes(n->pos_int, 4);
          else if (is(sv.type, RegType::Qword)) sv.data = le_bytes(n->pos_int, 8);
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
      if (is_text(v.type)) sz = canonical_sz_text(v.data);
      if (sz) jv["text"] = *sz;
      else if (is(v.type, RegType::Dword) && v.data.size() == 4) jv["number"] = from_le(v.data);
      else if (is(v.type, RegType::Qword) && v.data.size() == 8) jv["number"] = from_le(v.data);
      else jv["hex"] = to_hex(v.data);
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

std::optional<StoreDoc> load_store(const fs::path& file) {
  std::error_code ec;
  // A missing file is an empty store, not an error, so that the first write can create it. An
  // empty StoreDoc lets modify() go on, while nullopt makes it stop.
  if (!fs::exists(file, ec)) return StoreDoc{};
  auto text = read_file(file);
  if (!text) return std::nullopt;
  return parse_store(*text);
}

namespace {

class StoreKey final : public RegistryKey {
 public:
  StoreKey(LinuxRegistryPaths paths, RegHive hive, std::string path, RegAccess access)
      : paths_(std::move(paths)), hive_(hive), path_(std::move(path)), id_(key_id(path_)), access_(access) {}

  std::uint32_t query_value(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                            std::uint32_t* data_size) override {
    // Access is compared for equality, so a key opened for SetValue cannot be read through the
    // same object, nor one opened for Read be changed.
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
        k = &doc.keys.back();
      }
      for (auto& v : k->values) {
        if (names_equal(v.name, name)) {
          v.type = type_code(type);
          v.data = std::move(bytes);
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
      // The extras go with their value. If B were removed from A, B, C in `values` alone, C would
      // move to index 1 and be written with the unknown members of B.
      if (at < k->value_extras.size()) k->value_extras.erase(k->value_extras.begin() + static_cast<std::ptrdiff_t>(at));
      k->values.erase(it);
      return win32::kSuccess;
    });
  }

  std::uint32_t enum_value(std::uint32_t index, char16_t* name, std::uint32_t* name_len, std::uint32_t* type,
                           std::uint8_t* data, std::uint32_t* data_size) override {
    if (access_ != RegAccess::Read) return win32::kAccessDenied;
    // The list is built afresh for this call, so an index refers to the values as they are now. A
    // value added or deleted between two calls can shift the ones after it.
    return answer_enum(effective_values(), index, name, name_len, type, data, data_size);
  }

 private:
  // What the system supplies, each replaced by a stored value of the same
  // name, followed by the other stored values in the order they were made.
  std::vector<StoredValue> effective_values() const {
    auto values = builtin_values(hive_, id_, paths_);
    auto doc = load_store(paths_.store_file);
    // With an unreadable store, reads still answer from the built-in values, while modify()
    // refuses to write.
    if (!doc) return values;
    if (StoredKey* k = doc->find(hive_, id_)) {
      for (auto& sv : k->values) {
        auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return names_equal(v.name, sv.name); });
        if (it != values.end()) *it = std::move(sv);
        else values.push_back(std::move(sv));
      }
    }
    return values;
  }

  // Runs `change` on a freshly loaded document and saves the result. The lock covers load, change
  // and write; without that, two writers could load the same state and the later one would undo
  // the earlier. A code other than success from `change` is returned as it is and leaves the file
  // untouched.
  template <class F>
  std::uint32_t modify(F&& change) {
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
  // Must stay declared after path_: members are initialised in declaration order, and the
  // constructor computes this from path_.
  std::string id_;
  RegAccess access_;
};

}  // namespace

// Expects a path that is already normalized. StoreKey derives its id by lowering the case and does
// not remove empty segments.
std::unique_ptr<RegistryKey> make_store_key(LinuxRegistryPaths paths, RegHive hive, std::string path, RegAccess access) {
  return std::make_unique<StoreKey>(std::move(paths), hive, std::move(path), access);
}

}  // namespace zov::platform::linux_registry
