// System information: CPUs with usage and frequency, memory, uptime, host and
// OS names, the logical drives, and a process table with per-process CPU and
// memory and forced termination. A `SystemInfo` is a handle that remembers its
// previous measurements; each caller owns its own (there is no global one).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zov::platform {

struct CpuEntry {
  std::string brand;              // as the system reports it, untrimmed
  std::uint64_t frequency_mhz = 0;  // 0 when not loaded or unknown
};

struct MemoryFigures {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  std::uint64_t swap_total_bytes = 0;
  std::uint64_t swap_free_bytes = 0;
};

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::string name;  // the executable file name
  // Percent of one logical processor since the previous process refresh in
  // which this process was seen; 0 on the first sighting.
  float cpu_usage = 0.0f;
  std::uint64_t memory_bytes = 0;  // resident set
  // The live process that started it (or, on Linux, adopted it); 0 when none
  // is known. A Windows parent that has ended is not named, nor is a later
  // process that was handed its pid.
  std::uint32_t parent_pid = 0;
};

// One mounted volume: fixed and removable only (no pseudo, network, RAM,
// optical or loop file systems; a device mounted twice is listed once).
struct VolumeEntry {
  std::string name;         // the source device, e.g. "/dev/vda1"
  std::string mount_point;  // e.g. "/"
  std::string file_system;  // e.g. "ext4"
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;  // for unprivileged users
};

enum class KillOutcome {
  Ended,             // the process has ended
  SignalledRunning,  // the kill is delivered and irrevocable, but the process had not ended within the wait
  Gone,              // no such process any more (or its pid now names another process)
  Denied,            // not allowed to signal it
  Failed,            // the system refused for another reason
};

class SystemInfo {
 public:
  SystemInfo();
  // The implementation's own state; its factories (a Linux handle over fake
  // /proc and /sys trees for tests) build a handle from one.
  struct Impl;
  explicit SystemInfo(std::unique_ptr<Impl> impl);
  ~SystemInfo();
  SystemInfo(SystemInfo&&) noexcept;
  SystemInfo& operator=(SystemInfo&&) noexcept;
  SystemInfo(const SystemInfo&) = delete;
  SystemInfo& operator=(const SystemInfo&) = delete;

  // Memory and swap.
  void refresh_memory();
  const MemoryFigures& memory() const;

  // The logical processors (brand, and frequency when asked for).
  void refresh_cpu_list(bool with_frequency);
  const std::vector<CpuEntry>& cpus() const;

  // Whole-machine usage in percent (0..100) between this refresh and the
  // previous one; 0 until two measurements exist. A refresh that finds no
  // time elapsed keeps the previous figure.
  void refresh_cpu_usage();
  float global_cpu_usage() const;

  // Every process: ended ones removed, new ones added, CPU and memory measured.
  void refresh_processes();
  // One pid, presence and name only: added when new, removed when ended.
  // Answers whether it is present.
  bool refresh_process(std::uint32_t pid);
  // The table in ascending pid order.
  const std::vector<ProcessEntry>& processes() const;
  const ProcessEntry* process(std::uint32_t pid) const;

  // Forced termination of a process of the table: the kill is aimed at the
  // very process the table saw (a pid reused since then is not touched), and
  // its end is awaited for at most `wait`. A pid not in the table is Gone.
  KillOutcome kill_process(std::uint32_t pid, std::chrono::milliseconds wait);

  // Milliseconds since the system started; none when unreadable.
  std::optional<std::uint64_t> uptime_ms() const;
  std::optional<std::string> host_name() const;
  std::optional<std::string> os_name() const;
  // Read afresh on every call, in the mount table's order.
  std::vector<VolumeEntry> volumes() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// The id of this process.
std::uint32_t current_pid();
// Whether a running process has this id (a zombie counts as ended).
bool process_exists(std::uint32_t pid);

}  // namespace zov::platform
