#include <mutex>

#include "platform/env.hpp"

namespace zov::platform {

namespace {
std::mutex g_mu;
std::optional<std::filesystem::path> g_root;
}  // namespace

void set_system_drive_for_tests(std::optional<std::filesystem::path> root) {
  std::lock_guard lock(g_mu);
  g_root = std::move(root);
}

std::optional<std::filesystem::path> system_drive_for_tests() {
  std::lock_guard lock(g_mu);
  return g_root;
}

}  // namespace zov::platform
