#include "platform/env.hpp"
#include "platform/gpu_tool.hpp"

namespace zov::platform {

std::vector<std::filesystem::path> nvidia_smi_candidates() {
  std::vector<std::filesystem::path> out;
  const auto path = env_var("PATH");
  if (!path) return out;
  std::string_view rest(*path);
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // An empty or relative entry would mean the working folder: never search it.
    if (!dir.empty() && dir.front() == '/') out.push_back(std::filesystem::path(std::string(dir)) / "nvidia-smi");
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

}  // namespace zov::platform
