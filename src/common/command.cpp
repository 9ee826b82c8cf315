/*
 * Keeps declared commands in one name-keyed map behind a mutex. Each Registry method here holds
 * the lock for its whole body and answers with copies or moved-out commands, so no reference into
 * the map outlives the lock.
 */
#include "common/command.hpp"

namespace zov::cmd {

std::optional<Command> Registry::put(Command c) {
  std::lock_guard lock(mu_);
  std::optional<Command> previous;
  if (auto it = commands_.find(c.name); it != commands_.end()) previous = std::move(it->second);
  // Copied first: c is moved from in the same call that needs its name as the key.
  std::string name = c.name;
  commands_.insert_or_assign(std::move(name), std::move(c));
  return previous;
}

std::optional<Command> Registry::remove(std::string_view name) {
  std::lock_guard lock(mu_);
  auto it = commands_.find(name);
  if (it == commands_.end()) return std::nullopt;
  std::optional<Command> previous = std::move(it->second);
  commands_.erase(it);
  return previous;
}

std::optional<Command> Registry::find(std::string_view name) const {
  std::lock_guard lock(mu_);
  auto it = commands_.find(name);
  if (it == commands_.end()) return std::nullopt;
  return it->second;
}

std::vector<Command> Registry::all() const {
  std::lock_guard lock(mu_);
  std::vector<Command> out;
  out.reserve(commands_.size());
  for (const auto& [name, c] : commands_) out.push_back(c);
  return out;
}

Registry& registry() {
  static auto* r = new Registry();  // lives until exit, like the bodies it holds
  return *r;
}

}  // namespace zov::cmd
