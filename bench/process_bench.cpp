// The process list and the live telemetry on this machine, with several
// hundred extra processes running (children started here, killed at the end).
//   process_bench [--children=N] [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "monitor/processes.hpp"
#include "monitor/telemetry.hpp"
#include "platform/child_process.hpp"

namespace {

using namespace zov;

// The list as the page polls it: the same handle every time, so only new
// processes have their names resolved.
void BM_TopProcesses_Polled(benchmark::State& state) {
  auto shared = monitor::new_shared_system_info();
  monitor::top_processes(*shared, "memory", 25);
  for (auto _ : state) benchmark::DoNotOptimize(monitor::top_processes(*shared, "memory", 25));
  state.counters["processes"] = static_cast<double>(shared->info.processes().size());
}
BENCHMARK(BM_TopProcesses_Polled)->Unit(benchmark::kMicrosecond);

// A first list on a new handle: every name resolved, as a one-off tool would.
void BM_TopProcesses_FreshHandle(benchmark::State& state) {
  for (auto _ : state) {
    auto shared = monitor::new_shared_system_info();
    benchmark::DoNotOptimize(monitor::top_processes(*shared, "cpu", 25));
  }
}
BENCHMARK(BM_TopProcesses_FreshHandle)->Unit(benchmark::kMicrosecond);

void BM_LiveTelemetry(benchmark::State& state) {
  auto shared = monitor::new_shared_system_info();
  for (auto _ : state) benchmark::DoNotOptimize(monitor::get_live_telemetry(*shared));
}
BENCHMARK(BM_LiveTelemetry)->Unit(benchmark::kMicrosecond);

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
