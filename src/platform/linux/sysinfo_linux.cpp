// SystemInfo over /proc, /sys and the mount table. Process CPU usage is
// measured against the machine's own tick count in /proc/stat (ticks of all
// processors divided by their number), so a refresh never depends on the wall
// clock and fake trees give exact figures.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include "common/text.hpp"
#include "platform/linux/proc_text.hpp"
#include "platform/linux/sys_roots.hpp"
#include "platform/linux/unique_fd.hpp"
#include "platform/process_table.hpp"
#include "platform/sysinfo.hpp"

namespace zov::platform {

using namespace linux_detail;

namespace {

struct MachineTicks {
  std::uint64_t total = 0;
  std::uint64_t idle = 0;
  std::uint32_t cpu_count = 0;  // "cpuN" lines
};

std::optional<MachineTicks> read_machine_ticks(const std::filesystem::path& proc) {
  auto text = read_text_file((proc / "stat").string(), 1 << 16);
  if (!text) return std::nullopt;
  std::string_view s = *text;
  MachineTicks t;
  bool have_total = false;
  LineReader lines(s);
  std::string_view line;
  while (lines.next(line)) {
    if (line.size() < 3 || line.substr(0, 3) != "cpu") break;  // the cpu lines come first
    if (line.size() > 3 && line[3] >= '0' && line[3] <= '9') {
      ++t.cpu_count;
      continue;
    }
    // user nice system idle iowait irq softirq steal (guest time is already in user)
    std::size_t pos = 3;
    std::uint64_t values[8] = {};
    for (auto& v : values) {
      auto f = next_field(line, pos);
      if (f.empty()) break;
      v = parse_u64(f).value_or(0);
    }
    for (auto v : values) t.total += v;
    t.idle = values[3] + values[4];
    have_total = true;
  }
  if (!have_total) return std::nullopt;
  return t;
}

// One parsed /proc/<pid>/stat.
struct StatLine {
  std::string_view comm;
  char state = '?';              // 'Z': ended, waiting for its parent to reap it
  std::uint64_t ticks = 0;       // utime + stime
  std::uint64_t start_time = 0;  // since boot, in ticks: tells a reused pid apart
  std::uint64_t rss_pages = 0;
};

bool parse_stat(std::string_view s, StatLine& out) {
  // "pid (comm) S ppid ..." where comm may itself hold spaces and parentheses.
  std::size_t open = s.find('(');
  std::size_t close = s.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  out.comm = s.substr(open + 1, close - open - 1);
  std::size_t pos = close + 1;
  // Fields are numbered from 1 (pid); after comm comes field 3 (state).
  std::uint64_t utime = 0, stime = 0;
  for (int field = 3; field <= 24; ++field) {
    std::string_view f = next_field(s, pos);
    if (f.empty()) return false;
    switch (field) {
      case 3: out.state = f[0]; break;
      case 14: utime = parse_u64(f).value_or(0); break;
      case 15: stime = parse_u64(f).value_or(0); break;
      case 22: out.start_time = parse_u64(f).value_or(0); break;
      case 24: out.rss_pages = parse_u64(f).value_or(0); break;
      default: break;
    }
  }
  out.ticks = utime + stime;
  return true;
}

std::string_view base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The kernel keeps only 15 bytes of the executable's name in comm. When comm
// is that long, argv[0] or the executable's path gives the whole name, as
// long as it agrees with comm (a program may rename itself in argv).
std::string resolve_name(int proc_fd, std::uint32_t pid, std::string_view comm) {
  if (comm.size() < 15) return std::string(comm);
  char rel[48];
  char buf[4096];
  std::snprintf(rel, sizeof rel, "%u/cmdline", pid);
  long n = read_small_at(proc_fd, rel, buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = '\0';
    std::string_view argv0(buf, std::strlen(buf));  // up to the first NUL
    std::string_view base = base_name(argv0);
    if (base.size() > comm.size() && base.substr(0, comm.size()) == comm) return text::to_valid_utf8(base);
  }
  std::snprintf(rel, sizeof rel, "%u/exe", pid);
  ssize_t len = ::readlinkat(proc_fd, rel, buf, sizeof buf - 1);
  if (len > 0) {
    std::string_view target(buf, static_cast<std::size_t>(len));
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && target.substr(target.size() - kDeleted.size()) == kDeleted)
      target.remove_suffix(kDeleted.size());
    std::string_view base = base_name(target);
    if (base.size() > comm.size() && base.substr(0, comm.size()) == comm) return text::to_valid_utf8(base);
  }
  return text::to_valid_utf8(comm);
}

bool all_digits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

std::string unescape_mount_field(std::string_view s) {
  // The mount table writes space, tab, line feed and backslash as \ooo.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && is_octal(s[i + 1]) && is_octal(s[i + 2]) && is_octal(s[i + 3])) {
      out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Block-device volumes only: that leaves out every pseudo file system, RAM
// disks (tmpfs) and network shares (whose source is a host, not a device).
// Loop, RAM, zram and optical devices are not fixed or removable disks.
bool is_listed_source(std::string_view source, std::string_view fs_type) {
  if (!starts_with(source, "/dev/")) return false;
  std::string_view dev = source.substr(5);
  for (std::string_view skip : {"loop", "ram", "zram", "sr", "nbd"})
    if (starts_with(dev, skip)) return false;
  if (fs_type == "iso9660" || fs_type == "udf") return false;
  return true;
}

// "<pid>/stat" into `out` (at least 16 bytes), without a formatting call.
void stat_path(char* out, std::uint32_t pid) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + pid % 10);
    pid /= 10;
  } while (pid != 0);
  char* p = out;
  while (n > 0) *p++ = digits[--n];
  std::memcpy(p, "/stat", 6);
}

int sys_pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }
int sys_pidfd_send_signal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0u));
}

}  // namespace

struct SystemInfo::Impl {
  SysRoots roots;
  MemoryFigures memory;
  std::vector<CpuEntry> cpus;

  std::optional<MachineTicks> cpu_prev;  // of the whole-machine usage
  float cpu_usage = 0.0f;

  ProcessTable table;
  std::optional<MachineTicks> proc_prev;  // of the process refreshes

  long page_size = ::sysconf(_SC_PAGESIZE);

  UniqueFd open_proc() const { return UniqueFd(::open(roots.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }
};

SystemInfo::SystemInfo() : impl_(std::make_unique<Impl>()) {}
SystemInfo::SystemInfo(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SystemInfo system_info_over(SysRoots roots) {
  auto impl = std::make_unique<SystemInfo::Impl>();
  impl->roots = std::move(roots);
  return SystemInfo(std::move(impl));
}
SystemInfo::~SystemInfo() = default;
SystemInfo::SystemInfo(SystemInfo&&) noexcept = default;
SystemInfo& SystemInfo::operator=(SystemInfo&&) noexcept = default;

void SystemInfo::refresh_memory() {
  MemoryFigures m;
  if (auto text = read_text_file((impl_->roots.proc / "meminfo").string(), 1 << 16)) {
    constexpr std::uint64_t kKiB = 1024;
    m.total_bytes = meminfo_value(*text, "MemTotal").value_or(0) * kKiB;
    if (auto avail = meminfo_value(*text, "MemAvailable")) {
      m.available_bytes = *avail * kKiB;
    } else {  // kernels before 3.14
      m.available_bytes = (meminfo_value(*text, "MemFree").value_or(0) + meminfo_value(*text, "Buffers").value_or(0) +
                           meminfo_value(*text, "Cached").value_or(0)) *
                          kKiB;
    }
    m.available_bytes = std::min(m.available_bytes, m.total_bytes);
    m.swap_total_bytes = meminfo_value(*text, "SwapTotal").value_or(0) * kKiB;
    m.swap_free_bytes = meminfo_value(*text, "SwapFree").value_or(0) * kKiB;
  }
  impl_->memory = m;
}

const MemoryFigures& SystemInfo::memory() const { return impl_->memory; }

void SystemInfo::refresh_cpu_list(bool with_frequency) {
  std::vector<CpuEntry> cpus;
  if (auto text = read_text_file((impl_->roots.proc / "cpuinfo").string(), 1 << 22)) {
    std::string_view s = *text;
    LineReader lines(s);
    std::string_view line;
    while (lines.next(line)) {
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view key = text::trim_ascii(line.substr(0, colon));
      std::string_view value = line.substr(colon + 1);
      if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (key == "processor") {
        cpus.emplace_back();
      } else if (cpus.empty()) {
        continue;
      } else if (key == "model name") {
        cpus.back().brand = text::to_valid_utf8(value);
      } else if (key == "cpu MHz" && with_frequency) {
        std::string_view v = text::trim_ascii(value);
        auto whole = parse_u64(v.substr(0, v.find('.')));
        if (whole) {
          std::uint64_t mhz = *whole;
          auto dot = v.find('.');
          if (dot != std::string_view::npos && dot + 1 < v.size() && v[dot + 1] >= '5') ++mhz;
          cpus.back().frequency_mhz = mhz;
        }
      }
    }
  }
  impl_->cpus = std::move(cpus);
}

const std::vector<CpuEntry>& SystemInfo::cpus() const { return impl_->cpus; }

void SystemInfo::refresh_cpu_usage() {
  auto now = read_machine_ticks(impl_->roots.proc);
  if (!now) return;
  if (impl_->cpu_prev && now->total > impl_->cpu_prev->total) {
    double total = static_cast<double>(now->total - impl_->cpu_prev->total);
    double idle = now->idle >= impl_->cpu_prev->idle ? static_cast<double>(now->idle - impl_->cpu_prev->idle) : 0.0;
    double busy = std::clamp(total - idle, 0.0, total);
    impl_->cpu_usage = static_cast<float>(busy / total * 100.0);
  }
  impl_->cpu_prev = now;
}

float SystemInfo::global_cpu_usage() const { return impl_->cpu_usage; }

void SystemInfo::refresh_processes() {
  Impl& m = *impl_;
  auto now = read_machine_ticks(m.roots.proc);
  // Ticks that one processor had between the two refreshes.
  double per_cpu_elapsed = 0.0;
  if (now && m.proc_prev && now->total > m.proc_prev->total) {
    double cpus = std::max<std::uint32_t>(now->cpu_count, 1);
    per_cpu_elapsed = static_cast<double>(now->total - m.proc_prev->total) / cpus;
  }
  m.proc_prev = now;

  UniqueFd proc_fd = m.open_proc();
  if (!proc_fd) {
    m.table.clear();
    return;
  }
  std::vector<std::uint32_t> pids;
  pids.reserve(m.table.entries().size() + 64);
  if (DIR* dir = ::fdopendir(::dup(proc_fd.get()))) {
    while (dirent* e = ::readdir(dir)) {
      if (!all_digits(e->d_name)) continue;
      auto v = parse_u64(e->d_name);
      if (v && *v <= UINT32_MAX) pids.push_back(static_cast<std::uint32_t>(*v));
    }
    ::closedir(dir);
  }
  // The kernel lists them in ascending order already; sort only if not.
  if (!std::is_sorted(pids.begin(), pids.end())) std::sort(pids.begin(), pids.end());

  const std::uint64_t page = static_cast<std::uint64_t>(m.page_size > 0 ? m.page_size : 4096);
  auto refresh = m.table.begin_refresh(per_cpu_elapsed, pids.size());
  char rel[32];
  char buf[1024];
  for (std::uint32_t pid : pids) {
    stat_path(rel, pid);
    const long n = read_small_at(proc_fd.get(), rel, buf, sizeof buf);
    if (n <= 0) continue;  // ended meanwhile
    StatLine st;
    if (!parse_stat(std::string_view(buf, static_cast<std::size_t>(n)), st) || st.state == 'Z') continue;
    ProcessSighting seen{pid, st.start_time, st.ticks, true, st.rss_pages * page, st.comm};
    refresh.see(seen, [&] { return resolve_name(proc_fd.get(), pid, st.comm); });
  }
}

bool SystemInfo::refresh_process(std::uint32_t pid) {
  Impl& m = *impl_;
  UniqueFd proc_fd = m.open_proc();
  if (!proc_fd) return m.table.drop(pid);
  char rel[32];
  char buf[1024];
  std::snprintf(rel, sizeof rel, "%u/stat", pid);
  const long n = read_small_at(proc_fd.get(), rel, buf, sizeof buf);
  StatLine st;
  if (n <= 0 || !parse_stat(std::string_view(buf, static_cast<std::size_t>(n)), st) || st.state == 'Z')
    return m.table.drop(pid);
  ProcessSighting seen{pid, st.start_time, 0, false, 0, st.comm};
  return m.table.see_one(seen, [&] { return resolve_name(proc_fd.get(), pid, st.comm); });
}

const std::vector<ProcessEntry>& SystemInfo::processes() const { return impl_->table.entries(); }

const ProcessEntry* SystemInfo::process(std::uint32_t pid) const { return impl_->table.find(pid); }

KillOutcome SystemInfo::kill_process(std::uint32_t pid, std::chrono::milliseconds wait) {
  Impl& m = *impl_;
  const auto expected = m.table.start_of(pid);
  if (!expected || pid > static_cast<std::uint32_t>(INT32_MAX)) return KillOutcome::Gone;
  const std::uint64_t expected_start = *expected;

  // The pidfd pins the process itself; checking its start time after opening
  // it proves the pid was not handed to another process since the table saw it.
  UniqueFd pidfd(sys_pidfd_open(static_cast<pid_t>(pid)));
  if (!pidfd) return errno == ESRCH ? KillOutcome::Gone : KillOutcome::Failed;

  char rel[32];
  char buf[1024];
  std::snprintf(rel, sizeof rel, "%u/stat", pid);
  long n = -1;
  if (UniqueFd proc_fd = m.open_proc()) n = read_small_at(proc_fd.get(), rel, buf, sizeof buf);
  StatLine st;
  // A zombie has ended already: only its parent's reap is outstanding.
  if (n <= 0 || !parse_stat(std::string_view(buf, static_cast<std::size_t>(n)), st) || st.start_time != expected_start ||
      st.state == 'Z')
    return KillOutcome::Gone;

  if (sys_pidfd_send_signal(pidfd.get(), SIGKILL) != 0) {
    if (errno == ESRCH) return KillOutcome::Gone;
    if (errno == EPERM) return KillOutcome::Denied;
    return KillOutcome::Failed;
  }

  // The pidfd turns readable once the process has ended; the wait is bounded
  // so that a process stuck in the kernel cannot stall the caller.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd p{pidfd.get(), POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r > 0) return KillOutcome::Ended;
    if (r == 0) return KillOutcome::SignalledRunning;
    if (errno != EINTR) return KillOutcome::SignalledRunning;
  }
}

std::optional<std::uint64_t> SystemInfo::uptime_ms() const {
  auto line = read_first_line((impl_->roots.proc / "uptime").string());
  if (!line) return std::nullopt;
  std::size_t pos = 0;
  std::string_view first = next_field(*line, pos);
  std::string_view whole = first.substr(0, first.find('.'));
  auto secs = parse_u64(whole);
  if (!secs) return std::nullopt;
  std::uint64_t ms = *secs * 1000;
  auto dot = first.find('.');
  if (dot != std::string_view::npos) {
    std::uint64_t scale = 100;
    for (std::size_t k = dot + 1; k < first.size() && scale > 0; ++k, scale /= 10) {
      if (first[k] < '0' || first[k] > '9') break;
      ms += static_cast<std::uint64_t>(first[k] - '0') * scale;
    }
  }
  return ms;
}

std::optional<std::string> SystemInfo::host_name() const {
  auto name = read_first_line((impl_->roots.proc / "sys/kernel/hostname").string());
  if (!name || name->empty()) return std::nullopt;
  return text::to_valid_utf8(*name);
}

std::optional<std::string> SystemInfo::os_name() const {
  auto name = read_first_line((impl_->roots.proc / "sys/kernel/ostype").string());
  if (!name || name->empty()) return std::nullopt;
  return text::to_valid_utf8(*name);
}

std::vector<VolumeEntry> SystemInfo::volumes() const {
  std::vector<VolumeEntry> out;
  auto text = read_text_file(impl_->roots.mounts.string(), 1 << 22);
  if (!text) return out;
  std::set<std::string> seen_sources;
  std::string_view s = *text;
  LineReader lines(s);
  std::string_view line;
  while (lines.next(line)) {
    std::size_t pos = 0;
    std::string source = unescape_mount_field(next_field(line, pos));
    std::string target = unescape_mount_field(next_field(line, pos));
    std::string fs_type = unescape_mount_field(next_field(line, pos));
    if (target.empty() || !is_listed_source(source, fs_type)) continue;
    // The same device seen again is a bind mount (or another subvolume) of a
    // volume already listed.
    if (!seen_sources.insert(source).second) continue;
    struct statvfs vfs {};
    if (::statvfs(target.c_str(), &vfs) != 0) continue;
    VolumeEntry v;
    v.name = text::to_valid_utf8(source);
    v.mount_point = text::to_valid_utf8(target);
    v.file_system = text::to_valid_utf8(fs_type);
    const std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    v.total_bytes = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
    v.available_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * unit;
    out.push_back(std::move(v));
  }
  return out;
}

std::uint32_t current_pid() { return static_cast<std::uint32_t>(::getpid()); }

bool process_exists(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  char path[48];
  std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
  auto text = read_text_file(path, 1024);
  if (!text) return true;  // no /proc to tell: the signal check stands
  StatLine st;
  return !parse_stat(*text, st) || st.state != 'Z';
}

}  // namespace zov::platform
