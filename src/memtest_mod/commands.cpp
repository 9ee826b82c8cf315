#include "memtest_mod/commands.hpp"

namespace zov::memtest {

void register_commands(cmd::Registry& reg, std::shared_ptr<MemTestControl> control) {
  // The start waits for nothing but the system's memory figure; it still runs
  // as a task so the window never does.
  reg.add<StartMemoryTestArgs>("start_memory_test", cmd::Task, "메모리 테스트 시작 오류: {}",
                               [control](const StartMemoryTestArgs& a) { return begin_memory_test(*control, a.config); });
  reg.add("stop_memory_test", cmd::Now, "", [control] { return stop_memory_test(*control); });
  reg.add("get_memory_test_status", cmd::Now, "", [control] { return get_memory_test_status(*control); });
}

}  // namespace zov::memtest
