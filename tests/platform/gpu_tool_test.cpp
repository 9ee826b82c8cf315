// Where the GPU tool is looked for: the PATH folders that are full paths,
// never one that names a folder of the working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/env.hpp"
#include "platform/gpu_tool.hpp"
#include "support/scratch.hpp"

namespace zov::platform {
namespace {

std::vector<std::string> candidates() {
  std::vector<std::string> out;
  for (const auto& p : nvidia_smi_candidates()) out.push_back(path_to_text(p));
  return out;
}

TEST(NvidiaSmiCandidates, RelativePathEntriesAreNeverSearched) {
#ifdef _WIN32
  test::ScopedEnv path("PATH", std::string(".;tools;C:tools;\\rooted;..\\up;;C:\\NV;\"C:\\Program Files\\X\";"
                                           "\\\\server\\share\\bin"));
  EXPECT_EQ(candidates(), (std::vector<std::string>{"C:\\Windows\\System32\\nvidia-smi.exe",
                                                    "C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe",
                                                    "C:\\NV\\nvidia-smi.exe", "C:\\Program Files\\X\\nvidia-smi.exe",
                                                    "\\\\server\\share\\bin\\nvidia-smi.exe"}));
#else
  test::ScopedEnv path("PATH", std::string(":.:bin:./tools:../up:/opt/nv/bin::/usr/bin:"));
  EXPECT_EQ(candidates(), (std::vector<std::string>{"/opt/nv/bin/nvidia-smi", "/usr/bin/nvidia-smi"}));
#endif
}

}  // namespace
}  // namespace zov::platform
