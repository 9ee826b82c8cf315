#include "platform/data_dir.hpp"

#include "platform/env.hpp"

namespace zov::platform {

std::filesystem::path zov_data_dir() {
  // The value is UTF-8: a narrow path would read it in the ANSI code page on
  // Windows and miss a profile folder with Hangul in its name.
  if (auto local = env_var("LOCALAPPDATA"))
    return std::filesystem::path(std::u8string(local->begin(), local->end())) / "ZOV_AVODUZ";
  return fallback_data_dir();
}

}  // namespace zov::platform
