// The commands of the reliability history and the crash dump analysis.
#pragma once

#include <string>

#include "common/command.hpp"

namespace zov::logs {

struct DumpFileArgs {
  std::string path;
  static constexpr auto fields() {
    using R = DumpFileArgs;
    return rec::table("DumpFileArgs", rec::field("path", &R::path));
  }
};

// get_reliability_history and analyze_dump_file. Both keep no state.
void register_failure_commands(cmd::Registry& reg);

}  // namespace zov::logs
