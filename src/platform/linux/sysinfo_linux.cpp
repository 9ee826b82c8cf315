// SystemInfo over /proc, /sys and the mount table. Process CPU usage is
// measured against the machine's own tick count in /proc/stat (ticks of all
// processors divided by their number), so a refresh never depends on the wall
// clock and fake trees give exact figures.
//
// A handle refreshed every second keeps its files open: /proc itself, the
// machine-wide files and each process's stat file, read again from the start
// each time. A kept /proc/<pid>/stat stays tied to the process it was opened
// for: once that process is gone its reads fail, so a pid handed to a new
// process is opened afresh and seen as new.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

std::optional<MachineTicks> parse_machine_ticks(std::string_view s) {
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
  std::uint32_t ppid = 0;        // the parent (the adopting one once the first has ended)
  std::uint64_t ticks = 0;       // utime + stime
  std::uint64_t start_time = 0;  // since boot, in ticks: tells a reused pid apart
  std::uint64_t rss_pages = 0;
  std::uint64_t flags = 0;       // the kernel's PF_* flags of the task
  std::uint64_t threads = 0;
};

// A kernel thread: no memory of its own, no other threads, a name only it
// (or the kernel, while it runs for it) changes.
constexpr std::uint64_t kKernelThreadFlag = 0x00200000;  // PF_KTHREAD

bool stat_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Digits only: anything else, nothing, or more than 64 bits reads as 0.
std::uint64_t stat_number(const char* p, const char* end) {
  std::uint64_t v = 0;
  if (p == end) return 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return 0;
    const auto d = static_cast<std::uint64_t>(*p - '0');
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

// The longest name the kernel writes in a stat line (a workqueue worker's
// "kworker/..." with its queue).
constexpr std::size_t kLongestStatName = 64;

bool parse_stat(std::string_view s, StatLine& out) {
  // "pid (comm) S ppid ..." where comm may itself hold spaces and parentheses:
  // it ends at the last ')' that can still belong to it (no later field has one).
  std::size_t open = s.find('(');
  if (open == std::string_view::npos) return false;
  std::size_t close = s.substr(0, std::min(s.size(), open + kLongestStatName + 2)).rfind(')');
  if (close == std::string_view::npos || close < open) close = s.rfind(')');
  if (close == std::string_view::npos || close < open) return false;
  out.comm = s.substr(open + 1, close - open - 1);
  const char* p = s.data() + close + 1;
  const char* const end = s.data() + s.size();
  // Fields are numbered from 1 (pid); after comm comes field 3 (state).
  std::uint64_t utime = 0, stime = 0;
  for (int field = 3; field <= 24; ++field) {
    while (p < end && stat_blank(*p)) ++p;
    if (p >= end) return false;
    const char* start = p;
    // The kernel parts its fields with single spaces and ends the line.
    const void* space = std::memchr(p, ' ', static_cast<std::size_t>(end - start));
    p = space ? static_cast<const char*>(space) : end;
    while (p > start && stat_blank(p[-1])) --p;
    if (start == p) return false;
    switch (field) {
      case 3: out.state = *start; break;
      case 4: out.ppid = static_cast<std::uint32_t>(std::min<std::uint64_t>(stat_number(start, p), UINT32_MAX)); break;
      case 9: out.flags = stat_number(start, p); break;
      case 14: utime = stat_number(start, p); break;
      case 15: stime = stat_number(start, p); break;
      case 20: out.threads = stat_number(start, p); break;
      case 22: out.start_time = stat_number(start, p); break;
      case 24: out.rss_pages = stat_number(start, p); break;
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
// long as it agrees with comm (a program may rename itself in argv). A
// kernel thread has neither (and a workqueue worker's long name is whole in
// comm), so it is not looked for: a first list meets a hundred of them.
std::string resolve_name(int proc_fd, std::uint32_t pid, std::string_view comm, bool kernel_thread) {
  if (comm.size() < 15) return std::string(comm);
  if (kernel_thread) return text::to_valid_utf8(comm);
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

constexpr long kProcSuperMagic = 0x9fa0;

// A file of a tree that is not the kernel's (a fake tree in tests) can be
// deleted and written again under the same name while it is held open: the
// descriptor then still reads the old text. The kernel's own files never
// need this look.
bool replaced_file(int fd, bool live_proc) {
  if (live_proc) return false;
  struct stat st {};
  return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

// Reads a kernel file from its start (a small one hands over its whole text
// in the first read). -1 when it cannot be read.
long pread_small(int fd, char* buf, std::size_t cap) {
  std::size_t total = 0;
  while (total < cap) {
    const ssize_t n = ::pread(fd, buf + total, cap - total, static_cast<off_t>(total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    if (total < cap) break;
  }
  return static_cast<long>(total);
}

// The descriptors all handles together keep on per-process files: a quarter
// of the program's limit (at most 4096), so a machine with very many
// processes cannot use up the descriptors the rest of the program needs.
// The processes beyond it have their file opened at each refresh instead.
std::atomic<long> g_held_in_use{0};
std::atomic<long> g_full_listings{0};
std::atomic<long> g_held_budget{-1};

long held_budget() {
  long b = g_held_budget.load(std::memory_order_relaxed);
  if (b >= 0) return b;
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) {
    b = 256;
  } else if (rl.rlim_cur == RLIM_INFINITY) {
    b = 4096;
  } else {
    b = static_cast<long>(std::min<rlim_t>(rl.rlim_cur / 4, 4096));
  }
  long unset = -1;
  g_held_budget.compare_exchange_strong(unset, b, std::memory_order_relaxed);
  return g_held_budget.load(std::memory_order_relaxed);
}

// Room for the held files and for everything else the program opens.
constexpr long kDescriptorsBesidesHeld = 1024;

// Growing a process's descriptor table while it has other threads waits for
// the kernel's grace period (15 to 45 ms each time, and the table doubles
// from 64 entries): a first process list in a program that had started its
// thread pool stalled on each doubling for far longer than its reading took.
// The table never shrinks, so it is grown once to its full size here, while
// the program is still starting (before main, with no other thread), by
// placing one descriptor at its top and closing it again.
long reserve_descriptor_table() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
  long want = held_budget() + kDescriptorsBesidesHeld;
  if (rl.rlim_cur != RLIM_INFINITY) want = std::min<long>(want, static_cast<long>(rl.rlim_cur));
  if (want <= 64) return 0;  // the table a process starts with
  int source = ::fcntl(0, F_GETFD) >= 0 ? 0 : -1;
  UniqueFd opened;
  if (source < 0) {
    opened.reset(::open("/", O_PATH | O_CLOEXEC));
    source = opened.get();
  }
  if (source < 0) return 0;
  const int top = ::fcntl(source, F_DUPFD_CLOEXEC, static_cast<int>(want - 1));
  if (top < 0) return 0;
  ::close(top);
  return want;
}

const long g_reserved_descriptors = reserve_descriptor_table();

// A descriptor counted against that budget.
class HeldFd {
 public:
  HeldFd() = default;
  // Opens `relative` under `dir` when the budget has room; empty otherwise
  // (errno EMFILE) or when the open fails (errno from the open).
  static HeldFd open_at(int dir, const char* relative) {
    long n = g_held_in_use.load(std::memory_order_relaxed);
    const long budget = held_budget();
    do {
      if (n >= budget) {
        errno = EMFILE;
        return HeldFd();
      }
    } while (!g_held_in_use.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
    HeldFd h;
    h.fd_.reset(::openat(dir, relative, O_RDONLY | O_CLOEXEC));
    if (!h.fd_) g_held_in_use.fetch_sub(1, std::memory_order_relaxed);
    return h;
  }
  HeldFd(HeldFd&& other) noexcept : fd_(std::move(other.fd_)) {}
  HeldFd& operator=(HeldFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::move(other.fd_);
    }
    return *this;
  }
  HeldFd(const HeldFd&) = delete;
  HeldFd& operator=(const HeldFd&) = delete;
  ~HeldFd() { reset(); }

  int get() const { return fd_.get(); }
  explicit operator bool() const { return static_cast<bool>(fd_); }
  void reset() {
    if (fd_) {
      fd_.reset();
      g_held_in_use.fetch_sub(1, std::memory_order_relaxed);
    }
  }

 private:
  UniqueFd fd_;
};

// One machine-wide kernel file kept open, read whole into a buffer that is
// kept too.
class HeldFile {
 public:
  // The text, valid until the next read; none when the file cannot be read.
  std::optional<std::string_view> read(const std::filesystem::path& path, bool live_proc, std::size_t limit) {
    if (fd_ && replaced_file(fd_.get(), live_proc)) fd_.reset();
    if (!fd_) fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_) return std::nullopt;
    std::size_t total = 0;
    if (buf_.size() < 8192) buf_.resize(8192);
    while (total < limit) {
      if (total == buf_.size()) buf_.resize(std::min(buf_.size() * 2, limit));
      const ssize_t n = ::pread(fd_.get(), buf_.data() + total, buf_.size() - total, static_cast<off_t>(total));
      if (n < 0) {
        if (errno == EINTR) continue;
        fd_.reset();  // opened afresh next time
        return std::nullopt;
      }
      if (n == 0) break;
      total += static_cast<std::size_t>(n);
    }
    return std::string_view(buf_.data(), total);
  }
  void close() { fd_.reset(); }

 private:
  UniqueFd fd_;
  std::string buf_;
};

// The run time the scheduler counts for one task, in nanoseconds: the first
// figure of /proc/<pid>/schedstat. 0 when unreadable, and when the kernel
// keeps no such count (it then writes "0 0 0").
std::uint64_t schedstat_runtime(const char* buf, long n) {
  if (n <= 0) return 0;
  const char* end = buf + n;
  const char* p = buf;
  while (p < end && *p >= '0' && *p <= '9') ++p;
  return p < end && *p == ' ' ? stat_number(buf, p) : 0;
}

// The resident pages of /proc/<pid>/statm (its second figure); none when
// unreadable.
std::optional<std::uint64_t> statm_resident(const char* buf, long n) {
  if (n <= 0) return std::nullopt;
  std::string_view s(buf, static_cast<std::size_t>(n));
  std::size_t pos = 0;
  next_field(s, pos);
  return parse_u64(next_field(s, pos));
}

// A process's stat file kept open between refreshes.
//
// A process with a single thread (kernel threads included) also keeps its
// schedstat file, which counts the run time of that one thread. While that
// stays the same the process has not run, so nothing the table reads from
// its stat line can have changed: its CPU time grows only by running, a
// second thread or a new name comes only from the process itself (or, for a
// kernel thread, from the kernel while it runs for it), and it cannot end
// without running. Only its memory can change meanwhile (the system may
// reclaim its pages): a kernel thread has none, a user process's is read
// from its statm file. The stat line is then not read again.
struct HeldStat {
  std::uint32_t pid = 0;
  HeldFd fd;
  HeldFd sched;                // single-threaded processes only
  HeldFd statm;                // single-threaded user processes only
  std::uint64_t runtime = 0;   // as of `comm`, `ticks` and `start`; 0: unknown
  bool no_runtime = false;     // the kernel keeps no run time: always read
  // Single-threaded at the last reading (`kernel` when a kernel thread): it
  // keeps schedstat (and statm) from its next sighting on, so that the many
  // processes that live less than a second never open them.
  bool single = false;
  bool kernel = false;
  std::uint64_t start = 0;
  std::uint64_t ticks = 0;
  std::uint32_t ppid = 0;
  std::string comm;            // kept for the refreshes that skip the stat line
};

}  // namespace

void set_held_file_budget_for_tests(long budget) {
  g_held_budget.store(budget < 0 ? -1 : budget, std::memory_order_relaxed);
}

long held_files_in_use_for_tests() { return g_held_in_use.load(std::memory_order_relaxed); }

long reserved_descriptors_for_tests() { return g_reserved_descriptors; }

long full_pid_listings_for_tests() { return g_full_listings.load(std::memory_order_relaxed); }

struct SystemInfo::Impl {
  SysRoots roots;
  MemoryFigures memory;
  std::vector<CpuEntry> cpus;

  std::optional<MachineTicks> cpu_prev;  // of the whole-machine usage
  float cpu_usage = 0.0f;

  ProcessTable table;
  std::optional<MachineTicks> proc_prev;  // of the process refreshes

  long page_size = ::sysconf(_SC_PAGESIZE);

  // Kept open between refreshes.
  UniqueFd proc_dir;
  bool live_proc = false;  // proc_dir is the kernel's own /proc
  DIR* listing = nullptr;  // over a duplicate of proc_dir
  HeldFile stat_file, meminfo_file, cpuinfo_file;
  std::vector<HeldStat> held, next_held;  // ascending pid order
  std::vector<std::uint32_t> pids;
  std::vector<std::uint32_t> seen_pids;  // of this refresh, for the next one
  HeldFile loadavg_file;
  bool own_pid_namespace = false;
  std::optional<std::uint64_t> last_pid;  // as read before the last listing
  long pid_position_base = -1;            // see list_pids
  int since_full_listing = 0;
  static constexpr int kFullListingEvery = 10;
  bool resumed = false;  // the last listing resumed (no pid can have been reused)
  // Processors counted by the latest /proc/stat reading.
  std::optional<std::uint32_t> tick_cpus;
  // The kernel reports a clock that cannot change (see refresh_cpu_list).
  bool clock_fixed = false;
  // Processes that have not run may be skipped (see HeldStat). Not with
  // processors that run without the scheduler's tick (nohz_full): there a
  // running thread's count can lag behind its CPU time.
  bool idle_skip = true;
  bool idle_skip_known = false;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { close_proc(); }

  UniqueFd open_proc() const { return UniqueFd(::open(roots.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

  // The held /proc directory; -1 when it cannot be opened.
  int proc_fd() {
    if (proc_dir && replaced_file(proc_dir.get(), live_proc)) close_proc();
    if (!proc_dir) {
      proc_dir = open_proc();
      if (!proc_dir) return -1;
      struct statfs fs {};
      live_proc = ::fstatfs(proc_dir.get(), &fs) == 0 && static_cast<long>(fs.f_type) == kProcSuperMagic;
      // /proc/self names this program by its pid in the folder's namespace.
      char self[32];
      const ssize_t n = ::readlinkat(proc_dir.get(), "self", self, sizeof self - 1);
      own_pid_namespace = false;
      if (n > 0) {
        self[n] = '\0';
        auto v = parse_u64(std::string_view(self, static_cast<std::size_t>(n)));
        own_pid_namespace = v && *v == static_cast<std::uint64_t>(::getpid());
      }
    }
    return proc_dir.get();
  }

  void close_proc() {
    if (listing) ::closedir(listing);
    listing = nullptr;
    proc_dir.reset();
    last_pid.reset();
    seen_pids.clear();
    held.clear();
    next_held.clear();
  }

  std::optional<MachineTicks> machine_ticks() {
    proc_fd();  // tells whether the tree is the kernel's
    auto text = stat_file.read(roots.proc / "stat", live_proc, 1 << 16);
    if (!text) return std::nullopt;
    auto ticks = parse_machine_ticks(*text);
    if (ticks) tick_cpus = ticks->cpu_count;
    return ticks;
  }

  // The pids to look at now, ascending, into `pids`. False when the folder
  // cannot be read.
  //
  // Listing all of /proc costs the kernel a walk over every task of the
  // machine. The kernel hands out pids upwards from the one it gave last
  // (the last figure of /proc/loadavg), wrapping round at the top. So while
  // that figure has not wrapped, the processes now are those of the last
  // refresh still there and those listed above the figure read then: the
  // listing resumes there. Every kFullListingEvery refreshes, after a wrap,
  // and wherever this cannot be relied on (another pid namespace, a tree
  // that is not the kernel's), the whole folder is listed.
  bool list_pids(int dir_fd) {
    if (!listing) {
      const int dup_fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
      if (dup_fd < 0) return false;
      listing = ::fdopendir(dup_fd);
      if (!listing) {
        ::close(dup_fd);
        return false;
      }
      last_pid.reset();
    }
    const std::optional<std::uint64_t> now_last = newest_pid();
    const bool resume = now_last && last_pid && *now_last >= *last_pid && pid_position_base > 0 &&
                        since_full_listing + 1 < kFullListingEvery;
    resumed = resume;
    if (resume) {
      pids.swap(seen_pids);  // the processes of the last refresh still there
      ++since_full_listing;
      if (*now_last > *last_pid) {
        ::seekdir(listing, static_cast<long>(*last_pid + 1) + pid_position_base);
        while (dirent* e = ::readdir(listing)) {
          if (!all_digits(e->d_name)) continue;
          auto v = parse_u64(e->d_name);
          if (!v || *v > UINT32_MAX) continue;
          const auto pid = static_cast<std::uint32_t>(*v);
          if (pids.empty() || pid > pids.back()) {
            pids.push_back(pid);
          } else {
            auto at = std::lower_bound(pids.begin(), pids.end(), pid);
            if (*at != pid) pids.insert(at, pid);
          }
        }
      }
    } else {
      pids.clear();
      ::rewinddir(listing);
      // Each entry tells where the listing goes on: at the next pid's
      // position, that pid plus a base that must be the same for every pid
      // (otherwise the listing never resumes part-way).
      long base = -1;
      long previous_off = -1;
      bool consistent = true;
      while (dirent* e = ::readdir(listing)) {
        if (!all_digits(e->d_name)) continue;
        auto v = parse_u64(e->d_name);
        if (!v || *v > UINT32_MAX) continue;
        pids.push_back(static_cast<std::uint32_t>(*v));
        if (previous_off >= 0) {
          const long b = previous_off - static_cast<long>(*v);
          if (base < 0) base = b;
          consistent = consistent && b == base && b > 0;
        }
        previous_off = static_cast<long>(e->d_off);
      }
      // The kernel lists them in ascending order already; sort only if not.
      if (!std::is_sorted(pids.begin(), pids.end())) std::sort(pids.begin(), pids.end());
      pid_position_base = consistent && base > 0 ? base : -1;
      since_full_listing = 0;
      g_full_listings.fetch_add(1, std::memory_order_relaxed);
    }
    last_pid = now_last;
    seen_pids.clear();
    return true;
  }

  // Whether a parent is still there during a refresh: one listed below the
  // child has been read already in this refresh, one above it is listed.
  bool parent_still_seen(std::uint32_t ppid, std::uint32_t child) const {
    if (ppid <= 1) return true;
    return ppid < child ? std::binary_search(seen_pids.begin(), seen_pids.end(), ppid)
                        : std::binary_search(pids.begin(), pids.end(), ppid);
  }

  // The pid the kernel handed out last, when the listing may resume above it.
  std::optional<std::uint64_t> newest_pid() {
    if (!live_proc || !own_pid_namespace) return std::nullopt;
    auto text = loadavg_file.read(roots.proc / "loadavg", live_proc, 256);
    if (!text) return std::nullopt;
    std::size_t pos = 0;
    std::string_view field;
    for (int i = 0; i < 5; ++i) field = next_field(*text, pos);
    return parse_u64(field);
  }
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
  impl_->proc_fd();
  if (auto text = impl_->meminfo_file.read(impl_->roots.proc / "meminfo", impl_->live_proc, 1 << 16)) {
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
  Impl& m = *impl_;
  // Without a frequency driver (no cpufreq) and without the processor's
  // own measure of its running clock (the x86 "aperfmperf" flag) the kernel
  // reports the fixed nominal clock: the list is read again only when the
  // number of processors in /proc/stat changes.
  if (with_frequency && m.clock_fixed && m.tick_cpus && *m.tick_cpus == m.cpus.size()) return;
  // Filled in place: a refresh every second keeps the entries and their brands.
  std::vector<CpuEntry>& cpus = m.cpus;
  std::size_t count = 0;
  bool measured_clock = false;
  m.proc_fd();
  if (auto text = m.cpuinfo_file.read(m.roots.proc / "cpuinfo", m.live_proc, 1 << 22)) {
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
        if (count == cpus.size()) cpus.emplace_back();
        CpuEntry& c = cpus[count++];
        c.brand.clear();
        c.frequency_mhz = 0;
      } else if (count == 0) {
        continue;
      } else if (key == "flags" && with_frequency && !measured_clock) {
        std::size_t pos = 0;
        for (std::string_view f = next_field(value, pos); !f.empty(); f = next_field(value, pos))
          if (f == "aperfmperf") measured_clock = true;
      } else if (key == "model name") {
        std::string& brand = cpus[count - 1].brand;
        if (text::is_valid_utf8(value)) {
          brand.assign(value);
        } else {
          brand = text::to_valid_utf8(value);
        }
      } else if (key == "cpu MHz" && with_frequency) {
        std::string_view v = text::trim_ascii(value);
        auto whole = parse_u64(v.substr(0, v.find('.')));
        if (whole) {
          std::uint64_t mhz = *whole;
          auto dot = v.find('.');
          if (dot != std::string_view::npos && dot + 1 < v.size() && v[dot + 1] >= '5') ++mhz;
          cpus[count - 1].frequency_mhz = mhz;
        }
      }
    }
  }
  cpus.resize(count);
  if (with_frequency && count > 0 && !measured_clock) {
    std::error_code ec;
    m.clock_fixed = !std::filesystem::exists(m.roots.sys / "devices/system/cpu/cpu0/cpufreq", ec) && !ec;
  } else {
    m.clock_fixed = false;
  }
}

const std::vector<CpuEntry>& SystemInfo::cpus() const { return impl_->cpus; }

void SystemInfo::refresh_cpu_usage() {
  auto now = impl_->machine_ticks();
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
  auto now = m.machine_ticks();
  // Ticks that one processor had between the two refreshes.
  double per_cpu_elapsed = 0.0;
  if (now && m.proc_prev && now->total > m.proc_prev->total) {
    double cpus = std::max<std::uint32_t>(now->cpu_count, 1);
    per_cpu_elapsed = static_cast<double>(now->total - m.proc_prev->total) / cpus;
  }
  m.proc_prev = now;

  const int proc_fd = m.proc_fd();
  if (proc_fd < 0 || !m.list_pids(proc_fd)) {
    m.close_proc();
    m.table.clear();
    return;
  }

  const std::uint64_t page = static_cast<std::uint64_t>(m.page_size > 0 ? m.page_size : 4096);
  if (!m.idle_skip_known) {
    m.idle_skip_known = true;
    auto tickless = read_first_line((m.roots.sys / "devices/system/cpu/nohz_full").string());
    m.idle_skip = !tickless || tickless->empty() || *tickless == "(null)";
  }
  auto refresh = m.table.begin_refresh(per_cpu_elapsed, m.pids.size());
  m.next_held.clear();
  std::size_t h = 0;  // into m.held, which is in pid order like m.pids
  char rel[40];
  char buf[1024];
  for (std::uint32_t pid : m.pids) {
    // Held files of pids no longer listed stay behind and are closed below.
    while (h < m.held.size() && m.held[h].pid < pid) ++h;
    HeldStat kept;
    if (h < m.held.size() && m.held[h].pid == pid) kept = std::move(m.held[h++]);
    kept.pid = pid;
    long n = -1;
    std::uint64_t runtime = 0;
    if (kept.single && !kept.sched && kept.fd) {
      std::snprintf(rel, sizeof rel, "%u/schedstat", pid);
      kept.sched = HeldFd::open_at(proc_fd, rel);
      if (kept.sched && !kept.kernel) {
        std::snprintf(rel, sizeof rel, "%u/statm", pid);
        kept.statm = HeldFd::open_at(proc_fd, rel);
        if (!kept.statm) kept.sched.reset();  // no memory to read: no skipping
      }
      // A kernel without these files: this process is always read. (Out of
      // budget: tried again next time.)
      if (!kept.sched && errno != EMFILE) kept.no_runtime = true;
      kept.runtime = 0;  // no baseline yet: the stat line is read below
    }
    if (kept.sched) {
      const long got = pread_small(kept.sched.get(), buf, sizeof buf);
      runtime = schedstat_runtime(buf, got);
      if (got < 0 && m.resumed && m.live_proc) continue;  // ended (see below)
      if (runtime == 0 || replaced_file(kept.sched.get(), m.live_proc)) {
        // Gone (the stat file tells), or the kernel keeps no run time.
        kept.no_runtime = got > 0 && runtime == 0;
        kept.sched.reset();
        runtime = 0;
      } else if (runtime == kept.runtime && kept.fd && (kept.kernel || m.parent_still_seen(kept.ppid, pid))) {
        // (A process whose parent has ended is adopted without running: its
        // stat line is read again to name the new parent.)
        // It has not run: the same sighting as last time, with its memory now.
        std::optional<std::uint64_t> resident = 0;
        if (kept.statm) resident = statm_resident(buf, pread_small(kept.statm.get(), buf, sizeof buf));
        if (resident) {
          ProcessSighting seen{pid, kept.start, kept.ticks, true, *resident * page, kept.comm, kept.ppid};
          refresh.see(seen, [&] { return resolve_name(proc_fd, pid, kept.comm, kept.kernel); });
          m.next_held.push_back(std::move(kept));
          m.seen_pids.push_back(pid);
          continue;
        }
      }
    }
    if (kept.fd) {
      n = pread_small(kept.fd.get(), buf, sizeof buf);
      // A failed read: the process the file was opened for has gone. When
      // the pid was listed again it names another one; a resumed listing
      // carries ended processes over, and no pid was handed out twice since.
      if (n <= 0 || replaced_file(kept.fd.get(), m.live_proc)) {
        if (m.resumed && m.live_proc) continue;
        kept = HeldStat{};
        kept.pid = pid;
        runtime = 0;
        n = -1;
      }
    }
    if (!kept.fd) {
      stat_path(rel, pid);
      kept.fd = HeldFd::open_at(proc_fd, rel);
      n = kept.fd ? pread_small(kept.fd.get(), buf, sizeof buf) : read_small_at(proc_fd, rel, buf, sizeof buf);
    }
    if (n <= 0) continue;  // ended meanwhile
    m.seen_pids.push_back(pid);
    StatLine st;
    const bool parsed = parse_stat(std::string_view(buf, static_cast<std::size_t>(n)), st);
    const bool kernel_thread = parsed && (st.flags & kKernelThreadFlag) != 0;
    kept.single = m.idle_skip && parsed && st.state != 'Z' && kept.fd && (kernel_thread || st.threads == 1) &&
                  !kept.no_runtime;
    if (kept.single && kernel_thread != kept.kernel) {  // a kernel thread that became a program (or back)
      kept.sched.reset();
      kept.statm.reset();
      runtime = 0;
    }
    kept.kernel = kernel_thread;
    if (kept.single) {
      // The run time read before this stat line is its baseline (0 when
      // its files open only at the next sighting).
      kept.runtime = kept.sched ? runtime : 0;
      kept.start = st.start_time;
      kept.ticks = st.ticks;
      kept.ppid = st.ppid;
      kept.comm.assign(st.comm);
    } else {
      kept.sched.reset();
      kept.statm.reset();
      kept.runtime = 0;
    }
    if (kept.fd) m.next_held.push_back(std::move(kept));
    if (!parsed || st.state == 'Z') continue;
    ProcessSighting seen{pid, st.start_time, st.ticks, true, st.rss_pages * page, st.comm, st.ppid};
    refresh.see(seen, [&] { return resolve_name(proc_fd, pid, st.comm, kernel_thread); });
  }
  m.held.swap(m.next_held);
  m.next_held.clear();  // closes the files of the processes that ended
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
  ProcessSighting seen{pid, st.start_time, 0, false, 0, st.comm, st.ppid};
  return m.table.see_one(seen, [&] {
    return resolve_name(proc_fd.get(), pid, st.comm, (st.flags & kKernelThreadFlag) != 0);
  });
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
