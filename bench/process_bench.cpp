// The process list and the live telemetry on this machine, with several
// hundred extra processes running (children started here, killed at the end).
//   process_bench [--children=N] [benchmark flags]
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "monitor/processes.hpp"
#include "monitor/telemetry.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "platform/sysinfo.hpp"
#include "proc_floor.hpp"

namespace {

using namespace zov;

// Reported beside the median of the repetitions: the fastest one.
double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// The floor: every /proc/<pid>/stat read once (bench/proc_floor.hpp).
void BM_BareProcStatLoop(benchmark::State& state) {
  for (auto _ : state) {
    const long bytes = zov::bench::bare_stat_loop();
    if (bytes < 0) {
      state.SkipWithError("no /proc");
      return;
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_BareProcStatLoop)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// The table itself, as every list refreshes it.
void BM_RefreshProcesses(benchmark::State& state) {
  platform::SystemInfo info;
  info.refresh_processes();
  for (auto _ : state) {
    info.refresh_processes();
    benchmark::DoNotOptimize(info.processes().data());
  }
}
BENCHMARK(BM_RefreshProcesses)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// ps as a peer, started and waited for by the same clock (its output drained
// through a pipe).
void BM_Ps(benchmark::State& state) {
  for (auto _ : state) {
    auto run = platform::process_launcher().run_captured("ps", {"-eo", "pid,comm,pcpu,rss", "--sort=-rss"},
                                                         std::chrono::seconds(10));
    if (!run || run->exit_code != 0) {
      state.SkipWithError("ps failed");
      return;
    }
    benchmark::DoNotOptimize(run->stdout_text.size());
  }
}
BENCHMARK(BM_Ps)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// The list as the page polls it: the same handle every time, so only new
// processes have their names resolved.
void BM_TopProcesses_Polled(benchmark::State& state) {
  auto shared = monitor::new_shared_system_info();
  monitor::top_processes(*shared, "memory", 25);
  for (auto _ : state) benchmark::DoNotOptimize(monitor::top_processes(*shared, "memory", 25));
}
BENCHMARK(BM_TopProcesses_Polled)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// A first list on a new handle: every name resolved, as a one-off tool would.
void BM_TopProcesses_FreshHandle(benchmark::State& state) {
  for (auto _ : state) {
    auto shared = monitor::new_shared_system_info();
    benchmark::DoNotOptimize(monitor::top_processes(*shared, "cpu", 25));
  }
}
BENCHMARK(BM_TopProcesses_FreshHandle)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

void BM_LiveTelemetry(benchmark::State& state) {
  auto shared = monitor::new_shared_system_info();
  for (auto _ : state) benchmark::DoNotOptimize(monitor::get_live_telemetry(*shared));
}
BENCHMARK(BM_LiveTelemetry)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char** argv) {
  int children = 400;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--children=", 11) == 0) children = std::atoi(argv[i] + 11);
    else args.push_back(argv[i]);
  }
  std::vector<platform::ChildProcess> extra;
  extra.reserve(static_cast<std::size_t>(children));
  for (int i = 0; i < children; ++i) {
    auto c = platform::ChildProcess::start("/bin/sleep", {"600"});
    if (!c.ok()) {
      std::fprintf(stderr, "cannot start sleep: %s\n", c.error().c_str());
      return 1;
    }
    extra.push_back(std::move(c.value()));
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;  // the children are killed and reaped as `extra` goes
}
