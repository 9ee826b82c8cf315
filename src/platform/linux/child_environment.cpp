/*
 * Keeps a record of what each overridden variable held before its first override, and builds from
 * it the environment block handed to child processes. set_own_variable updates the record and the
 * live environment under one mutex, and the ChildEnvironment constructor reads both under the same
 * mutex, so it cannot see one changed without the other. The object owns the strings its pointer
 * array refers to, so it has to outlive the spawn call that uses get().
 */
#include "platform/linux/child_environment.hpp"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

extern char** environ;

namespace zov::platform::linux_detail {
namespace {

std::mutex& own_mutex() {
  static std::mutex mu;
  return mu;
}

// Name -> the value inherited before we set it (none: it was unset).
std::map<std::string, std::optional<std::string>>& inherited_values() {
  static std::map<std::string, std::optional<std::string>> values;
  return values;
}

}  // namespace

bool set_own_variable(const char* name, const char* value) {
  std::lock_guard lock(own_mutex());
  auto& values = inherited_values();
  // A second override of the same name must not record again, or our own earlier value would pass
  // for the inherited one.
  if (values.find(name) == values.end()) {
    const char* old = std::getenv(name);
    values.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  return ::setenv(name, value, 1) == 0;
}

ChildEnvironment::ChildEnvironment() {
  std::lock_guard lock(own_mutex());
  const auto& values = inherited_values();
  if (values.empty()) return;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name = eq ? std::string(*e, static_cast<std::size_t>(eq - *e)) : std::string(*e);
    if (values.find(name) == values.end()) entries_.emplace_back(*e);
  }
  for (const auto& [name, value] : values)
    if (value) entries_.push_back(name + "=" + *value);
  // Pointers are taken once entries_ is complete: a later push_back could reallocate the vector
  // and leave them dangling.
  for (auto& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

char** ChildEnvironment::get() { return pointers_.empty() ? environ : pointers_.data(); }

}  // namespace zov::platform::linux_detail
