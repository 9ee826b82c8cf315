/*
 * Builds one live reading of CPU, memory, busiest process, GPU and temperature, and turns readings
 * into text lines and back. sample_gpu and read_thermal_zone_c work without the system handle;
 * their results are passed to build_sensor_sample, which holds the handle's lock for the system
 * figures alone. The nvidia-smi path and the WMI adapter name are looked up once and shared by the
 * whole process. Small parsing and picking functions between them drop implausible or unreadable
 * values.
 */
#include "monitor/sensors.hpp"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "common/json_read.hpp"
#include "common/text.hpp"
#include "platform/env.hpp"
#include "platform/gpu_tool.hpp"
#include "platform/process.hpp"
#include "win_native/win_native.hpp"

namespace zov::monitor {
namespace {

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Remembered once per process; several threads asking at once wait for the
// one that computes. Tests forget the answer.
template <class T>
class Remembered {
 public:
  template <class F>
  const std::optional<T>& get(F compute) {
    // The lock is held while compute runs, which is what makes other callers wait instead of
    // computing too. If compute throws, known_ stays false and the next call tries again.
    std::lock_guard lock(mu_);
    if (!known_) {
      value_ = compute();
      known_ = true;
    }
    return value_;
  }
  void forget() {
    std::lock_guard lock(mu_);
    known_ = false;
    value_.reset();
  }

 private:
  std::mutex mu_;
  // Kept apart from value_ because nullopt is an answer too: a search that found nothing is not
  // repeated.
  bool known_ = false;
  std::optional<T> value_;
};

Remembered<std::filesystem::path>& nvidia_smi_path() {
  static Remembered<std::filesystem::path> r;
  return r;
}
Remembered<std::string>& gpu_name_cache() {
  static Remembered<std::string> r;
  return r;
}

// Rows without the column, or with a value that is no number, are left out, so positions in the
// result need not match the rows.
std::vector<double> column_f64(const std::vector<platform::WmiRow>& rows, std::string_view name) {
  std::vector<double> out;
  for (const auto& row : rows) {
    if (const auto* v = win_native::wmi_row_get(row, name))
      if (auto d = win_native::variant_to_f64(*v)) out.push_back(*d);
  }
  return out;
}

// A failed query looks the same as one without rows; for the callers here both mean "no reading".
std::vector<platform::WmiRow> rows_or_none(std::string_view ns, std::string_view wql) {
  auto r = win_native::wmi_query(ns, wql);
  if (!r) return {};
  return std::move(r).value();
}

}  // namespace

SamplingHandle::SamplingHandle(platform::SystemInfo handle)
    : system(std::move(handle)), sleep([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {
  system.refresh_cpu_list(false);
  system.refresh_cpu_usage();
}

std::string serialize_live_sensor_sample(const LiveSensorSample& s) {
  // Cleaned on a copy, leaving the caller's sample as it was. JSON has no form for NaN or
  // infinity, so such values are written as 0.
  LiveSensorSample line = s;
  line.cpu_usage_pct = finite_or_zero(line.cpu_usage_pct);
  line.mem_used_pct = finite_or_zero(line.mem_used_pct);
  return rec::to_text(line);
}

Result<LiveSensorSample> deserialize_live_sensor_sample(std::string_view line) {
  auto v = json::parse(line);
  if (!v) return fail(v.error());
  return rec::read<LiveSensorSample>(v.value());
}

std::optional<float> parse_gpu_csv_value(std::string_view field) {
  const std::string lower = text::ascii_lower(field);
  // nvidia-smi writes words such as "[N/A]" or "[Not Supported]" in place of a missing figure; a
  // bracket alone is enough to refuse the field. Spaces are not trimmed here, so the caller must
  // do it.
  if (lower.empty() || lower.find("n/a") != std::string::npos || lower.find("not supported") != std::string::npos ||
      lower.find('[') != std::string::npos)
    return std::nullopt;
  std::string_view t = lower;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);  // from_chars takes no plus sign
  // A decimal number only: no "inf" or "nan" words.
  const std::string_view digits = !t.empty() && t.front() == '-' ? t.substr(1) : t;
  // from_chars would accept "inf" and "nan", hence the look at the first character after a minus
  // sign.
  if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
    return std::nullopt;
  float value = 0.0f;
  const char* end = t.data() + t.size();
  auto [p, err] = std::from_chars(t.data(), end, value, std::chars_format::general);
  // The whole field must be consumed: "45.5" gives 45.5, but "45 W" stops at the space and gives
  // nothing, as does a number too large for a float.
  if (err != std::errc() || p != end) return std::nullopt;
  return value;
}

std::optional<GpuSample> parse_nvidia_smi_line(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const auto comma = line.find(',', start);
    // Empty fields are kept, since the figures are known by position alone.
    fields.push_back(text::trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                   : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // A line needs a name and at least six fields; further ones are ignored. An unreadable figure
  // leaves only itself unset: "X, 45, 120.5, 200, 30, [N/A]" is accepted without a fan value.
  if (fields.size() < 6 || fields[0].empty()) return std::nullopt;
  GpuSample g;
  g.name = std::string(fields[0]);
  g.temperature_c = parse_gpu_csv_value(fields[1]);
  g.power_draw_w = parse_gpu_csv_value(fields[2]);
  g.power_limit_w = parse_gpu_csv_value(fields[3]);
  g.utilization_pct = parse_gpu_csv_value(fields[4]);
  g.fan_pct = parse_gpu_csv_value(fields[5]);
  return g;
}

std::optional<GpuSample> first_gpu_line(std::string_view output) {
  // The views below point into this string, so it must outlive the loop; the returned sample holds
  // its own copy of the name.
  const std::string text = text::to_valid_utf8(output);
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank and malformed lines are passed over, and the first usable one wins, so with several
    // GPUs only the first listed is reported.
    if (auto g = parse_nvidia_smi_line(line)) return g;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return std::nullopt;
}

float round1_f32(float v) { return std::round(v * 10.0f) / 10.0f; }

// The hottest plausible zone, in Celsius to one decimal: 300.15 and 318.15 K give 45.0. Both
// bounds are exclusive, so a zone at 273.15 K or below counts as no reading. The negated test also
// drops NaN, which fails both comparisons.
std::optional<float> thermal_c_from_kelvin(const std::vector<double>& kelvin) {
  std::optional<float> best;
  for (double k : kelvin) {
    const float c = static_cast<float>(k - 273.15);
    if (!(c > 0.0f && c < 140.0f)) continue;
    if (!best || c > *best) best = c;
  }
  if (!best) return std::nullopt;
  return round1_f32(*best);
}

// The highest single value, not a sum: 12, 87 and 250 give 87, since 250 is out of range. Unlike
// the temperature limits these are inclusive, because 0 percent is a valid load.
std::optional<float> gpu_util_from_values(const std::vector<double>& values) {
  std::optional<float> best;
  for (double d : values) {
    const float u = static_cast<float>(d);
    if (!(u >= 0.0f && u <= 100.0f)) continue;
    if (!best || u > *best) best = u;
  }
  if (!best) return std::nullopt;
  return round1_f32(*best);
}

// Passes over Windows' generic display driver; if nothing else is listed there is no name.
std::optional<std::string> pick_gpu_name(const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (text::unicode_lower(n).find("microsoft basic display") == std::string::npos) return n;
  return std::nullopt;
}

std::vector<std::string> collect_gpu_names(const std::vector<platform::WmiRow>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows)
    if (const auto* v = win_native::wmi_row_get(row, "Name"))
      if (auto s = win_native::variant_to_string(*v)) names.push_back(*s);
  return names;
}

namespace {

bool ascii_only(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The second argument must already be lower case: only the first is folded, so a capital in the
// second could never match.
bool ascii_iequal(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower_char(a[i]) != lower[i]) return false;
  return true;
}

bool ascii_icontains(std::string_view s, std::string_view lower) {
  if (lower.size() > s.size()) return false;
  for (std::size_t i = 0; i + lower.size() <= s.size(); ++i)
    if (ascii_iequal(s.substr(i, lower.size()), lower)) return true;
  return false;
}

// The idle pseudo-processes. A name of plain ASCII is compared in place
// (every process, every second); any other name is lower-cased in full.
bool is_idle_process(std::string_view name) {
  if (ascii_only(name)) return ascii_icontains(name, "system idle") || ascii_iequal(name, "idle");
  const std::string lower = text::unicode_lower(name);
  return lower.find("system idle") != std::string::npos || lower == "idle";
}

}  // namespace

// Picks the process with the highest mix of CPU and memory, where 1 percent of the machine weighs
// as much as 10000 MB. With 8 logical CPUs, a usage of 40 and 500 MB give a share of 5 and a score
// of 5 + 500 = 505, shown as "5% · 500 MB". An idle process of 20000 MB scores only 200.
std::string top_process_text(const std::vector<platform::ProcessEntry>& processes, std::size_t logical_cpus) {
  const double cpus = static_cast<double>(std::max<std::size_t>(logical_cpus, 1));
  const platform::ProcessEntry* top = nullptr;
  double top_share = 0.0;
  std::uint64_t top_mb = 0;
  // Below the score of an idle process with under 1 MB, which is 0, so such a process can still be
  // chosen. On equal scores the earlier one stays.
  double best = -1.0;
  for (const auto& p : processes) {
    if (p.pid < 5) continue;
    if (is_idle_process(p.name)) continue;
    const double share = std::min(static_cast<double>(finite_or_zero(p.cpu_usage)) / cpus, 100.0);
    const std::uint64_t mb = p.memory_bytes / 1048576;
    const double score = static_cast<double>(mb) / 100.0 + share * 100.0;
    if (score > best) {
      best = score;
      top = &p;
      top_share = share;
      top_mb = mb;
    }
  }
  if (!top) return "-";
  return fmt::format("{} ({:.0f}% · {} MB)", top->name, top_share, top_mb);
}

float mem_used_pct(std::uint64_t total, std::uint64_t available) {
  if (total == 0) return 0.0f;
  // Available memory above the total would wrap the unsigned subtraction to a huge number, so it
  // counts as nothing used. With 16000 in total and 6000 available the result is 62.5.
  const std::uint64_t used = available >= total ? 0 : total - available;
  return static_cast<float>(std::round(static_cast<double>(used) / static_cast<double>(total) * 1000.0) / 10.0);
}

std::optional<std::filesystem::path> locate_nvidia_smi() {
  return nvidia_smi_path().get([]() -> std::optional<std::filesystem::path> {
    for (const auto& p : platform::nvidia_smi_candidates()) {
      std::error_code ec;
      // The error_code form does not throw on a path that cannot be examined; the next candidate
      // is tried instead.
      if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
  });
}

std::optional<std::string> query_gpu_name() {
  // A failed query is remembered as "no name" as well, so WMI is asked once per process.
  return gpu_name_cache().get([]() -> std::optional<std::string> {
    auto rows = win_native::wmi_query("ROOT\\CIMV2", "SELECT Name FROM Win32_VideoController");
    if (!rows) return std::nullopt;
    return pick_gpu_name(collect_gpu_names(rows.value()));
  });
}

void reset_sensor_caches_for_tests() {
  nvidia_smi_path().forget();
  gpu_name_cache().forget();
}

std::optional<GpuSample> sample_gpu() {
  // nvidia-smi comes first because it gives the full set of figures. If it is absent, fails, exits
  // non-zero or prints no usable line, WMI supplies the name and load only, and temperature, power
  // and fan stay unset.
  if (auto exe = locate_nvidia_smi()) {
    auto run = platform::process_launcher().run_captured(
        platform::path_to_text(*exe), {std::string(kGpuQueryArg), std::string(kGpuFormatArg)}, kGpuQueryTimeout);
    if (run && run.value().exit_code == 0)
      if (auto g = first_gpu_line(run.value().stdout_text)) return g;
  }
  auto name = query_gpu_name();
  if (!name) return std::nullopt;
  GpuSample g;
  g.name = *name;
  g.utilization_pct = gpu_util_from_values(column_f64(
      rows_or_none("ROOT\\CIMV2", "SELECT UtilizationPercentage FROM Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine"),
      "UtilizationPercentage"));
  return g;
}

std::optional<float> read_thermal_zone_c() {
  if (auto c = thermal_c_from_kelvin(column_f64(
          rows_or_none("ROOT\\CIMV2", "SELECT Temperature FROM Win32_PerfFormattedData_Counters_ThermalZoneInformation"),
          "Temperature")))
    return c;
  // Firmware that publishes no performance counter still has the ACPI class,
  // in tenths of a Kelvin.
  std::vector<double> tenths =
      column_f64(rows_or_none("ROOT\\WMI", "SELECT CurrentTemperature FROM MSAcpi_ThermalZoneTemperature"),
                 "CurrentTemperature");
  // Brought to whole Kelvin first, since the conversion expects them: 3182 becomes 318.2 K, about
  // 45 °C. Undivided, the value would fall outside the accepted range.
  for (double& t : tenths) t /= 10.0;
  return thermal_c_from_kelvin(tenths);
}

LiveSensorSample build_sensor_sample(SamplingHandle& handle, bool prime, std::optional<GpuSample> gpu,
                                     std::optional<float> thermal_c, const timeutil::Clock& clock) {
  LiveSensorSample s;
  {
    std::unique_lock lock(handle.mu);
    // The flag is set whether or not prime was asked for, so a later call with prime finds it set
    // and does not wait.
    const bool was_primed = handle.cpu_primed.exchange(true);
    // CPU load is measured between two readings. This takes the first, and the refresh after the
    // block takes the second. The lock is released during the wait so that other users of the
    // handle are not held up.
    if (prime && !was_primed) {
      handle.system.refresh_cpu_usage();
      handle.system.refresh_cpu_list(true);
      lock.unlock();
      handle.sleep(kPrimingWait);
      lock.lock();
    }
    auto& sys = handle.system;
    sys.refresh_cpu_usage();
    sys.refresh_cpu_list(true);
    sys.refresh_memory();
    sys.refresh_processes();

    s.cpu_usage_pct = round1_f32(finite_or_zero(sys.global_cpu_usage()));
    const auto& cpus = sys.cpus();
    // The plain average over the logical CPUs, cut to whole MHz: 3600 and 4201 give 3900. The
    // check keeps an empty list from dividing by zero.
    if (!cpus.empty()) {
      std::uint64_t sum = 0;
      for (const auto& c : cpus) sum += c.frequency_mhz;
      s.cpu_freq_mhz = sum / cpus.size();
    }
    const auto& mem = sys.memory();
    s.mem_used_pct = mem_used_pct(mem.total_bytes, mem.available_bytes);
    const std::uint64_t used = mem.available_bytes >= mem.total_bytes ? 0 : mem.total_bytes - mem.available_bytes;
    s.mem_used_mb = used / 1048576;
    s.top_process = top_process_text(sys.processes(), cpus.size());
  }
  const auto now = clock.now();
  s.timestamp = timeutil::format_local(now, timeutil::kDateTime);
  s.timestamp_ms = timeutil::unix_millis(clock.now());
  if (gpu) {
    s.gpu_name = gpu->name;
    s.gpu_temp_c = gpu->temperature_c;
    s.gpu_power_w = gpu->power_draw_w;
    s.gpu_power_limit_w = gpu->power_limit_w;
    s.gpu_util_pct = gpu->utilization_pct;
    s.gpu_fan_pct = gpu->fan_pct;
  } else {
    // Without a GPU sample the adapter can still be named. The handle's lock is already released
    // here, so a first, slow WMI lookup does not block its other users.
    s.gpu_name = query_gpu_name();
  }
  s.thermal_zone_c = thermal_c;
  return s;
}

}  // namespace zov::monitor
