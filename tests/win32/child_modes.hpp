// The test executable doubles as the child program of the process tests:
// started as `<exe> --zov-child=<mode> ...` it plays one part and exits.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zov::wintest {

inline constexpr const char* kChildFlag = "--zov-child=";

// Runs the child part named by argv[1]; answers the exit code.
int child_main(int argc, char** argv);

// nvidia-smi's part: one CSV line of GPU values and exit 0, or with "-l" a
// line every 20 ms until it is ended (at most a minute).
int fake_nvidia_smi(int argc, char** argv);

// This executable, for starting it as a child.
std::filesystem::path self_exe();

}  // namespace zov::wintest
