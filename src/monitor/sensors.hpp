// The one-second sensor sample: CPU, memory, the ACPI thermal zone, the GPU
// (nvidia-smi, else WMI for its name and utilisation) and the busiest
// process, and the readers of each sensor. Nothing here fails: a sensor that
// cannot be read is an absent value.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"
#include "common/time_util.hpp"
#include "platform/sysinfo.hpp"
#include "platform/wmi.hpp"

namespace zov::monitor {

struct LiveSensorSample {
  std::string timestamp;  // local "%Y-%m-%d %H:%M:%S"
  std::int64_t timestamp_ms = 0;
  float cpu_usage_pct = 0.0f;
  std::uint64_t cpu_freq_mhz = 0;
  float mem_used_pct = 0.0f;
  std::uint64_t mem_used_mb = 0;
  std::optional<float> thermal_zone_c;
  std::optional<std::string> gpu_name;
  std::optional<float> gpu_temp_c;
  std::optional<float> gpu_power_w;
  std::optional<float> gpu_power_limit_w;
  std::optional<float> gpu_util_pct;
  std::optional<float> gpu_fan_pct;
  std::string top_process;

  bool operator==(const LiveSensorSample&) const = default;

  static constexpr auto fields() {
    using R = LiveSensorSample;
    return rec::table("LiveSensorSample", rec::field("timestamp", &R::timestamp),
                      rec::field("timestampMs", &R::timestamp_ms), rec::field("cpuUsagePct", &R::cpu_usage_pct),
                      rec::field("cpuFreqMhz", &R::cpu_freq_mhz), rec::field("memUsedPct", &R::mem_used_pct),
                      rec::field("memUsedMb", &R::mem_used_mb), rec::field("thermalZoneC", &R::thermal_zone_c),
                      rec::field("gpuName", &R::gpu_name), rec::field("gpuTempC", &R::gpu_temp_c),
                      rec::field("gpuPowerW", &R::gpu_power_w), rec::field("gpuPowerLimitW", &R::gpu_power_limit_w),
                      rec::field("gpuUtilPct", &R::gpu_util_pct), rec::field("gpuFanPct", &R::gpu_fan_pct),
                      rec::field("topProcess", &R::top_process));
  }
};

// One GPU reading, in memory only.
struct GpuSample {
  std::string name;  // never empty
  std::optional<float> temperature_c;
  std::optional<float> power_draw_w;
  std::optional<float> power_limit_w;
  std::optional<float> utilization_pct;
  std::optional<float> fan_pct;
  bool operator==(const GpuSample&) const = default;
};

// The two arguments of every nvidia-smi GPU query.
inline constexpr std::string_view kGpuQueryArg =
    "--query-gpu=name,temperature.gpu,power.draw,power.limit,utilization.gpu,fan.speed";
inline constexpr std::string_view kGpuFormatArg = "--format=csv,noheader,nounits";
// How long one snapshot query may take before nvidia-smi is killed (a hung
// GPU driver is what this tool diagnoses; it must not hang the tool).
inline constexpr std::chrono::milliseconds kGpuQueryTimeout{5000};
// The priming wait of the first snapshot on a fresh handle.
inline constexpr std::chrono::milliseconds kPrimingWait{180};

// The sampling handle: a system-information handle behind its lock and
// whether the first snapshot still owes its priming wait.
struct SamplingHandle {
  explicit SamplingHandle(platform::SystemInfo handle = {});
  std::mutex mu;
  platform::SystemInfo system;
  std::atomic<bool> cpu_primed{false};
  // The priming wait; tests replace it to see it without waiting.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The record's compact JSON line. CPU and memory figures that are not finite
// are written as 0 so that every line reads back.
std::string serialize_live_sensor_sample(const LiveSensorSample& s);
// Strict reader of one line: keys 1-6 and 14 required, 7-13 optional, a
// duplicate key refused, the array form read by position.
Result<LiveSensorSample> deserialize_live_sensor_sample(std::string_view line);

// One field of nvidia-smi's CSV: none when empty, "n/a", "not supported",
// holding "[" (any case) or not a decimal number.
std::optional<float> parse_gpu_csv_value(std::string_view field);
// One CSV line of six fields (more are ignored); none with fewer or an empty name.
std::optional<GpuSample> parse_nvidia_smi_line(std::string_view line);
// The first line of nvidia-smi's output that parses (CR LF or LF lines).
std::optional<GpuSample> first_gpu_line(std::string_view output);

// ×10, rounded half away from zero, ÷10, in 32-bit arithmetic.
float round1_f32(float v);
// Kelvin readings → the largest in 0 < °C < 140, rounded to one decimal.
std::optional<float> thermal_c_from_kelvin(const std::vector<double>& kelvin);
// Utilisation readings → the largest in 0..100, rounded to one decimal.
std::optional<float> gpu_util_from_values(const std::vector<double>& values);
// The first name not containing "microsoft basic display" (any case).
std::optional<std::string> pick_gpu_name(const std::vector<std::string>& names);
// The busiest process as "{} ({:.0f}% · {} MB)", or "-".
std::string top_process_text(const std::vector<platform::ProcessEntry>& processes, std::size_t logical_cpus);
// used ÷ total × 1000 rounded, ÷ 10 (double), as f32; 0 when total is 0.
float mem_used_pct(std::uint64_t total, std::uint64_t available);

// Remembered per process: nvidia-smi's path and the WMI GPU name.
std::optional<std::filesystem::path> locate_nvidia_smi();
std::optional<std::string> query_gpu_name();
std::vector<std::string> collect_gpu_names(const std::vector<platform::WmiRow>& rows);
// Forgets both remembered values (tests only).
void reset_sensor_caches_for_tests();

// Measures the GPU now: nvidia-smi once (bounded), else the WMI fallback.
std::optional<GpuSample> sample_gpu();
// The thermal zone in °C now.
std::optional<float> read_thermal_zone_c();

// Builds one sample on the handle (no slow input or output).
LiveSensorSample build_sensor_sample(SamplingHandle& handle, bool prime, std::optional<GpuSample> gpu,
                                     std::optional<float> thermal_c,
                                     const timeutil::Clock& clock = timeutil::system_clock());

}  // namespace zov::monitor
