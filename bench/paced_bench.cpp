// The work users meet at the pace they meet it: each round runs every
// measured action once, in an order shuffled anew each round (seeded), then
// sleeps until the next tick of the cadence, so that every action finds the
// machine as that much of other work left it (the page polls the process
// list every 3 s and the telemetry every 1.5 s; the black box samples every
// second). Each action is timed the same way: wall time and this thread's
// CPU time (user + system). Prints min and median of both per action, the
// ratio of each to the floor it is held against, and the goal.
//   paced_bench --what=processes|telemetry|blackbox [--interval=SECONDS]
//               [--rounds=N] [--children=N] [--profile]
// --profile runs the headline action alone (no floor, no table), for a
// system-call count (strace -c) or an instruction count (callgrind) of it.
#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "monitor/blackbox_files.hpp"
#include "monitor/processes.hpp"
#include "monitor/sensors.hpp"
#include "monitor/telemetry.hpp"
#include "platform/child_process.hpp"
#include "platform/sysinfo.hpp"
#include "proc_floor.hpp"

namespace {

using namespace zov;
namespace fs = std::filesystem;

// Counts CPU time of the calling thread only, so sleeps and work done by other threads or
// processes add nothing. A reading of 2 s and 500,000 ns gives 2000.5 ms.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The steady clock's zero point is arbitrary, so only the difference of two readings means
// anything.
double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Each round appends one entry to both vectors, so wall[r] and cpu[r] belong to the same call and
// the two stay equally long.
struct Action {
  std::string label;
  std::function<void()> run;
  std::vector<double> wall, cpu;
};

// Dereferences the iterator it finds, so the vector must hold at least one sample.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
// Takes its vector by value because it sorts it, which leaves the caller's samples in round order.
// With the default 20 rounds the result is the mean of v[9] and v[10]; with 21 it would be v[10].
double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The floor: every /proc/<pid>/stat read once (bench/proc_floor.hpp); no
// /proc reads 0 bytes here.
long bare_stat_loop() { return std::max(0L, zov::bench::bare_stat_loop()); }

// The telemetry's floor: /proc/stat and /proc/meminfo opened, read, closed.
long bare_stat_and_meminfo() {
  // Static keeps the 64 KiB off the stack; the function is therefore not reentrant, which is
  // enough for the one thread that calls it.
  static char buf[1 << 16];
  long bytes = 0;
  for (const char* path : {"/proc/stat", "/proc/meminfo"}) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // Reads on until 0 marks the end of the file or a negative result an error; a file longer than
    // the buffer simply takes more than one read.
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) bytes += n;
    close(fd);
  }
  return bytes;
}

// Every action but the recorder's stores its result here. A volatile store has to be carried out,
// so the compiler cannot drop the work as unused.
volatile long g_sink = 0;

// Returns the text after "NAME=" from the first argument that matches, or the fallback. For
// "--interval=2" the name is 10 characters long, the character at index 10 is '=', and "2" comes
// back. Testing that character keeps a longer option with the same beginning from matching.
std::string arg_value(int argc, char** argv, const char* name, const char* fallback) {
  const std::size_t len = std::strlen(name);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], name, len) == 0 && argv[i][len] == '=') return argv[i] + len + 1;
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = arg_value(argc, argv, "--what", "processes");
  const double default_interval = what == "processes" ? 3.0 : what == "telemetry" ? 1.5 : 1.0;
  // atof gives 0 for text that is not a number, so a missing, malformed, zero or negative interval
  // falls back to the default of the chosen mode.
  const double interval = std::atof(arg_value(argc, argv, "--interval", "0").c_str()) > 0
                              ? std::atof(arg_value(argc, argv, "--interval", "0").c_str())
                              : default_interval;
  const int rounds = std::atoi(arg_value(argc, argv, "--rounds", "20").c_str());
  const int children = std::atoi(arg_value(argc, argv, "--children", "0").c_str());
  bool profile = false;
  for (int i = 1; i < argc; ++i) profile = profile || std::strcmp(argv[i], "--profile") == 0;

  // Sleeping children lengthen the process table that the /proc walks go through while using next
  // to no CPU themselves. The vector holds their handles until main returns.
  std::vector<platform::ChildProcess> extra;
  for (int i = 0; i < children; ++i) {
    auto c = platform::ChildProcess::start("/bin/sleep", {"3600"});
    if (!c.ok()) {
      std::fprintf(stderr, "cannot start sleep: %s\n", c.error().c_str());
      return 1;
    }
    extra.push_back(std::move(c.value()));
  }

  // The order of insertion matters: index 0 must be the floor and index 1 the headline action,
  // because the profile loop and the verdict pick them by position.
  std::vector<Action> actions;
  std::string floor_label;
  std::string headline;
  double goal_ratio = 1.0;
  // Stays empty where only the ratio to the floor counts; the black box mode alone sets it.
  std::optional<double> goal_cpu_ms;

  auto shared = monitor::new_shared_system_info();
  monitor::SamplingHandle sampling;
  const fs::path dir = fs::temp_directory_path() / "zov-bench-paced";
  std::unique_ptr<monitor::SessionLog> log;

  if (what == "processes") {
    floor_label = "bare /proc/<pid>/stat loop";
    headline = "top 50 by CPU, the page's handle";
    goal_ratio = 1.1;
    // An untimed first call, so that round one already meets a handle that has been used, as later
    // rounds do.
    monitor::top_processes(*shared, "cpu", 50);
    actions.push_back({floor_label, [] { g_sink = bare_stat_loop(); }, {}, {}});
    actions.push_back({headline, [&] { g_sink = static_cast<long>(monitor::top_processes(*shared, "cpu", 50).size()); },
                       {}, {}});
    // Creating the handle is part of the timed work here, so this row shows what is paid when
    // nothing is kept between calls.
    actions.push_back({"top 50 by CPU, a fresh handle", [] {
                         auto fresh = monitor::new_shared_system_info();
                         g_sink = static_cast<long>(monitor::top_processes(*fresh, "cpu", 50).size());
                       }, {}, {}});
  } else if (what == "telemetry") {
    floor_label = "bare /proc/stat + /proc/meminfo read";
    headline = "get_live_telemetry";
    goal_ratio = 0;  // no goal: the read's floor beside what the page's chart costs
    actions.push_back({floor_label, [] { g_sink = bare_stat_and_meminfo(); }, {}, {}});
    actions.push_back({headline, [&] { g_sink = static_cast<long>(monitor::get_live_telemetry(*shared).timestamp_ms); },
                       {}, {}});
  } else if (what == "blackbox") {
    floor_label = "bare /proc/<pid>/stat loop";
    headline = "recorder sample (build, write, sync)";
    goal_ratio = 1.0;
    goal_cpu_ms = 1.0;
    // The log file is opened with CreateNew, so whatever an earlier run left in this fixed
    // directory is cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "bb_bench.jsonl";
    auto opened = platform::SyncedFile::open(file, platform::SyncedFile::Mode::CreateNew);
    if (!opened) {
      std::fprintf(stderr, "cannot create %s: %s\n", file.c_str(), opened.error().c_str());
      return 1;
    }
    log = std::make_unique<monitor::SessionLog>(file, std::move(opened).value());
    const monitor::GpuSample gpu{"Bench GPU", 60.0f, 120.0f, 250.0f, 50.0f, 40.0f};
    monitor::build_sensor_sample(sampling, false, gpu, 45.0f);
    actions.push_back({floor_label, [] { g_sink = bare_stat_loop(); }, {}, {}});
    actions.push_back({headline, [&] {
                         auto sample = monitor::build_sensor_sample(sampling, false, gpu, 45.0f);
                         log->append(monitor::serialize_live_sensor_sample(sample));
                       }, {}, {}});
  } else {
    std::fprintf(stderr, "--what must be processes, telemetry or blackbox\n");
    return 2;
  }

  // Counts the /proc entries whose name starts with a digit, the extra children included since
  // they are already running. The count stays 0 if /proc cannot be opened.
  std::size_t processes = 0;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) processes += e->d_name[0] >= '0' && e->d_name[0] <= '9';
    closedir(d);
  }
  std::printf("%s at a %.1f s cadence, %d rounds, %zu processes, load before: ", what.c_str(), interval, rounds,
              processes);
  // The cut command writes to the same stdout from its own process, so the buffered text must go
  // out first or the load figures would appear ahead of their label.
  std::fflush(stdout);
  std::system("cut -d' ' -f1-3 /proc/loadavg");

  if (profile) {
    auto tick = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
      // The tick advances from the previous tick, not from the end of the call, so the time an
      // action takes does not stretch the cadence.
      tick += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(interval));
      std::this_thread::sleep_until(tick);
      actions[1].run();
    }
    // Also reached in the modes that made neither log nor directory: resetting a null pointer and
    // removing a missing path both do nothing.
    log.reset();
    fs::remove_all(dir);
    return 0;
  }

  // The fixed seed repeats the same sequence of orders from run to run, which keeps runs
  // comparable.
  std::mt19937 rng(19);
  std::vector<std::size_t> order(actions.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto next_tick = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    // With a 3 s interval and a round that takes 0.4 s, the sleep lasts 2.6 s. A round that
    // overruns its interval makes the next sleep return at once until the schedule is caught up.
    next_tick += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(interval));
    std::this_thread::sleep_until(next_tick);
    // Shuffling spreads the cost of being first after the sleep over the actions, so that no
    // action bears it by its position in the list.
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t i : order) {
      Action& a = actions[i];
      // The CPU readings are nested inside the wall readings: wall starts first and stops last, so
      // the CPU interval lies within the wall interval.
      const double w0 = wall_ms(), c0 = thread_cpu_ms();
      a.run();
      const double c1 = thread_cpu_ms(), w1 = wall_ms();
      a.wall.push_back(w1 - w0);
      a.cpu.push_back(c1 - c0);
    }
  }

  std::printf("\n%-40s %10s %10s %10s %10s\n", "ms per call", "wall min", "wall med", "CPU min", "CPU med");
  for (const Action& a : actions)
    std::printf("%-40s %10.3f %10.3f %10.3f %10.3f\n", a.label.c_str(), min_of(a.wall), median_of(a.wall),
                min_of(a.cpu), median_of(a.cpu));
  const Action& floor = actions.front();
  std::printf("\nagainst the %s (min / median):\n", floor_label.c_str());
  for (std::size_t i = 1; i < actions.size(); ++i) {
    const Action& a = actions[i];
    std::printf("  %-38s wall %.2fx / %.2fx   CPU %.2fx / %.2fx\n", a.label.c_str(), min_of(a.wall) / min_of(floor.wall),
                median_of(a.wall) / median_of(floor.wall), min_of(a.cpu) / min_of(floor.cpu),
                median_of(a.cpu) / median_of(floor.cpu));
  }
  const Action& head = actions[1];
  // The verdict uses CPU minimums, the figures least disturbed by other work. For processes, 3.2
  // ms against a floor of 3.0 ms is 1.07x and meets the 1.10x goal; 3.6 ms is 1.20x and misses it.
  const double ratio = min_of(head.cpu) / min_of(floor.cpu);
  // Only the telemetry mode sets a ratio of 0. It opened no log and made no directory, so this
  // early return has nothing to clean up.
  if (goal_ratio <= 0) {
    std::printf("\n%s: %.3f ms CPU, %.2fx the floor (min); no goal is set for it\n", head.label.c_str(),
                min_of(head.cpu), ratio);
    std::printf("load after: ");
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    return 0;
  }
  const bool ratio_met = ratio <= goal_ratio;
  std::printf("\ngoal: %s CPU <= %.2fx the floor", head.label.c_str(), goal_ratio);
  if (goal_cpu_ms) std::printf(" or <= %.1f ms", *goal_cpu_ms);
  // The left operand guards the dereference: without a millisecond goal this is false and the
  // ratio alone decides.
  const bool ms_met = goal_cpu_ms && min_of(head.cpu) <= *goal_cpu_ms;
  std::printf(" (judged on the minimum): %.3f ms, %.2fx -> %s\n", min_of(head.cpu), ratio,
              ratio_met || ms_met ? "met" : "NOT MET");
  // The line above is met by either goal, so the absolute one is reported again on its own. The
  // dereference relies on this mode having set the goal.
  if (what == "blackbox")
    std::printf("  per-sample CPU goal of %.1f ms: %s (median %.3f ms)\n", *goal_cpu_ms, ms_met ? "met" : "not met",
                median_of(head.cpu));
  std::printf("load after: ");
  std::fflush(stdout);
  std::system("cut -d' ' -f1-3 /proc/loadavg");
  // Drops the log before its directory is deleted. The exit code below is 0 whether or not the
  // goal was met; the verdict is only printed.
  log.reset();
  fs::remove_all(dir);
  return 0;
}
