#include "platform/data_dir.hpp"

#include "platform/env.hpp"

namespace zov::platform {

std::filesystem::path zov_data_dir() {
  if (auto local = env_var("LOCALAPPDATA")) return std::filesystem::path(*local) / "ZOV_AVODUZ";
  return fallback_data_dir();
}

}  // namespace zov::platform
