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

// This executable, for starting it as a child.
std::filesystem::path self_exe();

}  // namespace zov::wintest
