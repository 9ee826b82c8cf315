// The registry of the Linux build: Run keys over the autostart folders,
// everything else the typed store with the system's built-in keys and values.
#include "common/text.hpp"
#include "platform/data_dir.hpp"
#include "platform/default_impls.hpp"
#include "platform/durable_file.hpp"
#include "platform/linux/registry/parts.hpp"

namespace zov::platform {
namespace {

using namespace linux_registry;

// Turns a hive and path into a key object: the Run key becomes a view of an autostart folder, and
// any other path a store key, provided it is built in or recorded in registry.json. Paths are
// normalized and lower-cased into an id before they are compared. Opening never creates a key; the
// two admin methods do, each loading the store, changing it and writing it back under one lock.
// The paths in use are either fixed at construction or worked out from the environment on each
// call.
std::uint32_t open_in(const LinuxRegistryPaths& paths, RegHive hive, std::u16string_view subkey, RegAccess access,
                      std::unique_ptr<RegistryKey>& out) {
  const std::string path = normalize_path(text::utf16_to_utf8(subkey));
  const std::string id = key_id(path);
  // Only this exact key leads to a folder; its parents, and RunOnce, are handled as store keys.
  if (id == kRunKey) {
    if (hive == RegHive::LocalMachine) {
      if (access != RegAccess::Read) return win32::kAccessDenied;
      out = make_autostart_key(paths.system_autostart_dir, lock_file_for(paths.store_file), access);
    } else {
      // The lock is the store's own, so writes to the autostart folder and to registry.json wait
      // for each other.
      out = make_autostart_key(paths.user_autostart_dir, lock_file_for(paths.store_file), access);
    }
    return win32::kSuccess;
  }
  bool exists = builtin_key_exists(hive, id);
  // The store is read only for keys outside the built-in tables, so those open even when
  // registry.json can't be read.
  if (!exists) {
    auto doc = load_store(paths.store_file);
    if (doc)
      for (const auto& k : doc->keys)
        if (k.hive == hive && is_self_or_ancestor(id, key_id(k.path))) exists = true;
  }
  // Existence is tested before access, so a missing HKLM key opened for writing answers "not
  // found", not "access denied".
  if (!exists) return win32::kFileNotFound;
  // A per-user program may read the machine's keys, not change them.
  if (hive == RegHive::LocalMachine && access != RegAccess::Read) return win32::kAccessDenied;
  out = make_store_key(paths, hive, path, access);
  return win32::kSuccess;
}

}  // namespace

LinuxRegistryPaths default_linux_registry_paths() {
  LinuxRegistryPaths p;
  p.store_file = zov_data_dir() / "registry.json";
  fs::path config;
  // A relative or empty XDG_CONFIG_HOME is ignored and the choice falls to HOME.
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

LinuxRegistryPaths LinuxRegistry::paths() const { return fixed_ ? *fixed_ : default_linux_registry_paths(); }

std::uint32_t LinuxRegistry::open_key(RegHive hive, std::u16string_view subkey, RegAccess access,
                                      std::unique_ptr<RegistryKey>& out) {
  return open_in(paths(), hive, subkey, access, out);
}

std::uint32_t LinuxRegistry::admin_create_key(RegHive hive, std::u16string_view subkey) {
  // Taken once, so that the lock, the load and the write all mean the same file even if the
  // environment changes meanwhile.
  const auto p = paths();
  const std::string path = normalize_path(text::utf16_to_utf8(subkey));
  WriteLock lock(lock_file_for(p.store_file));
  if (!lock.held()) return errno_to_win32(errno);
  // Must come after the lock: a document loaded earlier could lack another writer's change, and
  // writing it back would drop that change.
  auto doc = load_store(p.store_file);
  if (!doc) return kRegistryCorrupt;
  if (doc->find(hive, key_id(path))) return win32::kSuccess;
  // Only the key itself is recorded. Its parents exist through is_self_or_ancestor, so storing
  // "A\B" lets "A" be opened too.
  doc->keys.push_back({hive, path, {}, json::Json::object(), {}});
  return write_file_durably(p.store_file, serialize_store(*doc)) ? win32::kSuccess : kRegistryIoFailed;
}

std::uint32_t LinuxRegistry::admin_set_value(RegHive hive, std::u16string_view subkey, std::u16string_view name,
                                             RegType type, std::vector<std::uint8_t> data) {
  const auto p = paths();
  const std::string path = normalize_path(text::utf16_to_utf8(subkey));
  // open_in sends this path to the autostart folder, so a value put in the store here would never
  // be read.
  if (key_id(path) == kRunKey) return win32::kInvalidParameter;
  WriteLock lock(lock_file_for(p.store_file));
  if (!lock.held()) return errno_to_win32(errno);
  auto doc = load_store(p.store_file);
  if (!doc) return kRegistryCorrupt;
  StoredKey* k = doc->find(hive, key_id(path));
  if (!k) {
    doc->keys.push_back({hive, path, {}, json::Json::object(), {}});
    // Fetched after push_back, which may move the keys to new memory; no key is added after this,
    // so the pointer stays good.
    k = &doc->keys.back();
  }
  // A match in any case keeps the name as first written and takes only the new type and data.
  auto it = std::find_if(k->values.begin(), k->values.end(), [&](const auto& v) { return names_equal(v.name, name); });
  if (it != k->values.end()) {
    it->type = static_cast<std::uint32_t>(type);
    it->data = std::move(data);
  } else {
    k->values.push_back({std::u16string(name), static_cast<std::uint32_t>(type), std::move(data)});
    // value_extras runs parallel to values, so a new value needs its own empty object at the same
    // index.
    k->value_extras.resize(k->values.size(), json::Json::object());
  }
  return write_file_durably(p.store_file, serialize_store(*doc)) ? win32::kSuccess : kRegistryIoFailed;
}

// The filters limit the clean-up to temporaries of files this registry writes, as the autostart
// folder is shared with other programs. The system folder is left out because its key opens only
// for reading.
void remove_stale_registry_temporaries() {
  const auto p = default_linux_registry_paths();
  remove_stale_temporaries(p.store_file.parent_path(),
                           [](std::string_view target) { return target == "registry.json"; });
  remove_stale_temporaries(p.user_autostart_dir,
                           [](std::string_view target) { return target.ends_with(".desktop"); });
}

Registry& default_registry() {
  // Built on the first call, which C++ makes thread-safe, and without fixed paths, so it follows
  // the environment.
  static LinuxRegistry registry;
  return registry;
}

}  // namespace zov::platform
