// The RAM test's commands: start_memory_test {config}, stop_memory_test and
// get_memory_test_status, answered from the control they capture.
#pragma once

#include <memory>

#include "common/command.hpp"
#include "memtest_mod/control.hpp"

namespace zov::memtest {

struct StartMemoryTestArgs {
  MemTestConfig config;
  static constexpr auto fields() {
    using R = StartMemoryTestArgs;
    return rec::table("StartMemoryTestArgs", rec::field("config", &R::config));
  }
};

void register_commands(cmd::Registry& reg, std::shared_ptr<MemTestControl> control);

}  // namespace zov::memtest
