#include <string_view>

#include <gtest/gtest.h>

#include "child_modes.hpp"

int main(int argc, char** argv) {
  // Copied as nvidia-smi.exe, the executable plays the GPU tool.
  if (zov::wintest::self_exe().filename() == "nvidia-smi.exe") return zov::wintest::fake_nvidia_smi(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]).rfind(zov::wintest::kChildFlag, 0) == 0)
    return zov::wintest::child_main(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
