// The black box recorder's per-sample work on this machine: one sensor
// sample built on the recorder's handle, written as a line, flushed and
// forced to the disk, kept in the ring, and the trim every 60 samples. The
// loop runs 10,000 samples back to back (no one-second pause); the counters
// compare the CPU time of the first and the last thousand samples, so growth
// over the run shows. The trim is also measured alone.
//   blackbox_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "monitor/blackbox_files.hpp"
#include "monitor/sensors.hpp"

namespace {

using namespace zov;
namespace fs = std::filesystem;

fs::path scratch(const char* name) {
  fs::path p = fs::temp_directory_path() / (std::string("zov-bench-") + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

double cpu_ms() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// A session log on a new file; null, with the benchmark skipped, when the file cannot be made.
std::unique_ptr<monitor::SessionLog> open_log(benchmark::State& state, const fs::path& file) {
  auto opened = platform::SyncedFile::open(file, platform::SyncedFile::Mode::CreateNew);
  if (!opened) {
    state.SkipWithError(opened.error().c_str());
    return nullptr;
  }
  return std::make_unique<monitor::SessionLog>(file, std::move(opened).value());
}

// The reading a working nvidia-smi would give.
monitor::GpuSample bench_gpu() { return {"Bench GPU", 60.0f, 120.0f, 250.0f, 50.0f, 40.0f}; }

void BM_RecorderSample(benchmark::State& state) {
  const fs::path dir = scratch("sample");
  const fs::path file = dir / "bb_bench.jsonl";
  auto log = open_log(state, file);
  if (!log) return;
  monitor::SamplingHandle handle;
  const std::optional<monitor::GpuSample> gpu = bench_gpu();
  std::size_t n = 0;
  double chunk_start = cpu_ms(), first_chunk = 0, last_chunk = 0;
  for (auto _ : state) {
    auto sample = monitor::build_sensor_sample(handle, false, gpu, 45.0f);
    log->append(monitor::serialize_live_sensor_sample(sample));
    if (++n % 1000 == 0) {
      const double now = cpu_ms();
      if (n == 1000) first_chunk = now - chunk_start;
      last_chunk = now - chunk_start;
      chunk_start = now;
    }
  }
  state.counters["first1000_cpu_ms_per_sample"] = first_chunk / 1000.0;
  state.counters["last1000_cpu_ms_per_sample"] = last_chunk / 1000.0;
  state.counters["lines_in_file"] = static_cast<double>(log->lines_in_file());
  fs::remove_all(dir);
}
BENCHMARK(BM_RecorderSample)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// The recorder's own cadence: one sample a second, so every sample finds the
// machine as a second of other work left it (the loop above is back to back).
void BM_RecorderSampleEverySecond(benchmark::State& state) {
  const fs::path dir = scratch("second");
  const fs::path file = dir / "bb_bench.jsonl";
  auto log = open_log(state, file);
  if (!log) return;
  monitor::SamplingHandle handle;
  const std::optional<monitor::GpuSample> gpu = bench_gpu();
  double cpu_total = 0;
  std::size_t n = 0;
  for (auto _ : state) {
    const double start = cpu_ms();
    auto sample = monitor::build_sensor_sample(handle, false, gpu, 45.0f);
    log->append(monitor::serialize_live_sensor_sample(sample));
    cpu_total += cpu_ms() - start;
    ++n;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  state.counters["cpu_ms_per_sample"] = n ? cpu_total / static_cast<double>(n) : 0.0;
  state.counters["processes"] = static_cast<double>(handle.system.processes().size());
  fs::remove_all(dir);
}
BENCHMARK(BM_RecorderSampleEverySecond)->Iterations(60)->Unit(benchmark::kMillisecond);

// The two halves of a sample on their own: building it, and writing it.
void BM_BuildSampleOnly(benchmark::State& state) {
  monitor::SamplingHandle handle;
  for (auto _ : state) benchmark::DoNotOptimize(monitor::build_sensor_sample(handle, false, std::nullopt, 45.0f));
  state.counters["processes"] = static_cast<double>(handle.system.processes().size());
}
BENCHMARK(BM_BuildSampleOnly)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Where the build's time goes: the process table against the rest.
void BM_RefreshProcessesOnly(benchmark::State& state) {
  platform::SystemInfo info;
  for (auto _ : state) info.refresh_processes();
  state.counters["processes"] = static_cast<double>(info.processes().size());
}
BENCHMARK(BM_RefreshProcessesOnly)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_RefreshCpuAndMemoryOnly(benchmark::State& state) {
  platform::SystemInfo info;
  for (auto _ : state) {
    info.refresh_cpu_usage();
    info.refresh_cpu_list(true);
    info.refresh_memory();
  }
}
BENCHMARK(BM_RefreshCpuAndMemoryOnly)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_WriteLineOnly(benchmark::State& state) {
  const fs::path dir = scratch("write");
  const fs::path file = dir / "bb_bench.jsonl";
  auto log = open_log(state, file);
  if (!log) return;
  monitor::SamplingHandle handle;
  const std::string line =
      monitor::serialize_live_sensor_sample(monitor::build_sensor_sample(handle, false, std::nullopt, 45.0f));
  for (auto _ : state) log->append(line);
  fs::remove_all(dir);
}
BENCHMARK(BM_WriteLineOnly)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// One trim: 600 sample lines through the sibling file, synced, moved over.
void BM_Trim(benchmark::State& state) {
  const fs::path dir = scratch("trim");
  const fs::path file = dir / "bb_bench.jsonl";
  monitor::SamplingHandle handle;
  std::deque<std::string> ring;
  for (int i = 0; i < 600; ++i)
    ring.push_back(monitor::serialize_live_sensor_sample(monitor::build_sensor_sample(handle, false, std::nullopt, 45.0f)));
  for (auto _ : state) {
    auto st = monitor::rewrite_session_atomically(file, ring, false);
    if (!st) state.SkipWithError(st.error().c_str());
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
  fs::remove_all(dir);
}
BENCHMARK(BM_Trim)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
