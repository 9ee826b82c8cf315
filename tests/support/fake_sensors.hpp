// Sensor sources without hardware for the black box: every built sample
// carries a running number in timestampMs (so tests can check that lines are
// contiguous), the injected clock's time and fixed CPU and memory figures.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/time_util.hpp"
#include "monitor/blackbox_recorder.hpp"

namespace zov::test {

struct FakeSensors {
  std::mutex mu;
  std::optional<monitor::GpuSample> gpu;
  std::optional<float> thermal;
  std::optional<std::filesystem::path> nvidia_smi;
  float cpu = 12.5f;
  std::atomic<std::int64_t> next{1};
  std::atomic<int> gpu_reads{0};
  std::atomic<int> thermal_reads{0};
  std::atomic<int> builds{0};
  std::atomic<int> primed_builds{0};
};

inline monitor::SensorSources fake_sources(std::shared_ptr<FakeSensors> f, const timeutil::Clock& clock) {
  monitor::SensorSources s;
  s.sample_gpu = [f] {
    f->gpu_reads++;
    std::lock_guard lock(f->mu);
    return f->gpu;
  };
  s.read_thermal = [f] {
    f->thermal_reads++;
    std::lock_guard lock(f->mu);
    return f->thermal;
  };
  s.locate_nvidia_smi = [f] {
    std::lock_guard lock(f->mu);
    return f->nvidia_smi;
  };
  s.build = [f](monitor::SamplingHandle& h, bool prime, std::optional<monitor::GpuSample> gpu,
                std::optional<float> thermal, const timeutil::Clock& c) {
    h.cpu_primed.store(true);
    f->builds++;
    if (prime) f->primed_builds++;
    monitor::LiveSensorSample x;
    x.timestamp = timeutil::format_local(c.now(), timeutil::kDateTime);
    x.timestamp_ms = f->next.fetch_add(1);
    {
      std::lock_guard lock(f->mu);
      x.cpu_usage_pct = f->cpu;
    }
    x.cpu_freq_mhz = 2400;
    x.mem_used_pct = 40.0f;
    x.mem_used_mb = 4096;
    x.thermal_zone_c = thermal;
    if (gpu) {
      x.gpu_name = gpu->name;
      x.gpu_temp_c = gpu->temperature_c;
      x.gpu_power_w = gpu->power_draw_w;
      x.gpu_power_limit_w = gpu->power_limit_w;
      x.gpu_util_pct = gpu->utilization_pct;
      x.gpu_fan_pct = gpu->fan_pct;
    }
    x.top_process = "fake (1% · 10 MB)";
    return x;
  };
  s.clock = &clock;
  return s;
}

// A pace that reaches a trim within a fraction of a second.
inline monitor::RecorderTiming fast_timing() {
  monitor::RecorderTiming t;
  t.tick = std::chrono::milliseconds(1);
  t.ticks_per_sample = 1;
  t.thermal_tick = std::chrono::milliseconds(1);
  t.thermal_ticks_per_reading = 5;
  return t;
}

// Waits for a condition that other threads bring about, at most `limit`: a
// bound against a hang, generous for a loaded machine (under Wine a sample
// written and flushed every millisecond may come at a fraction of that pace).
template <class F>
bool eventually(F f, std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return f();
}

}  // namespace zov::test
