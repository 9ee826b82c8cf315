/*
 * Binds two command names to the reliability-history reader and the dump inspector, each
 * registered as a Task with its own error text.
 */
#include "logs_mod/failure_commands.hpp"

#include "logs_mod/dump_analysis.hpp"
#include "logs_mod/reliability.hpp"

namespace zov::logs {

void register_failure_commands(cmd::Registry& reg) {
  reg.add("get_reliability_history", cmd::Task, "신뢰성 지수 조회 오류: {}", [] { return read_reliability_history(); });

  reg.add<DumpFileArgs>("analyze_dump_file", cmd::Task, "덤프 분석 오류: {}",
                        [](const DumpFileArgs& a) { return inspect_dump_file(a.path); });
}

}  // namespace zov::logs
