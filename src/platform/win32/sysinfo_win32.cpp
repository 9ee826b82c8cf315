// System information on Windows: GetSystemTimes for the machine's CPU usage,
// GlobalMemoryStatusEx, the CPU brand from the processor itself, a Toolhelp
// snapshot for the process table with each process's times and working set,
// the logical drives, the tick count and the DNS host name. A process is
// known by its pid and its creation time, so a reused pid is a new process.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cpuid.h>

#include <algorithm>
#include <cstring>

#include "common/text.hpp"
#include "platform/process_table.hpp"
#include "platform/sysinfo.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {

using win32util::Handle;
using win32util::narrow;

namespace {

std::uint64_t ft64(const FILETIME& ft) {
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

struct MachineTimes {
  std::uint64_t idle = 0, kernel = 0, user = 0;  // 100 ns units; kernel includes idle
};

std::optional<MachineTimes> machine_times() {
  FILETIME idle, kernel, user;
  if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
  return MachineTimes{ft64(idle), ft64(kernel), ft64(user)};
}

std::string cpu_brand() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000004u) return std::string();
  char brand[49] = {};
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    unsigned r[4] = {};
    __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
    std::memcpy(brand + leaf * 16, r, 16);
  }
  return std::string(brand);  // up to the first NUL
}

// The processor's nominal clock as Windows records it at boot.
std::uint64_t cpu_mhz(unsigned index) {
  const std::wstring key = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\" + std::to_wstring(index);
  DWORD mhz = 0;
  DWORD size = sizeof(mhz);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"~MHz", RRF_RT_REG_DWORD, nullptr, &mhz, &size) != ERROR_SUCCESS)
    return 0;
  return mhz;
}

unsigned logical_processors() {
  const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (n > 0) return n;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  return si.dwNumberOfProcessors;
}

struct ProcessFacts {
  std::uint64_t created = 0;   // 0 when the process could not be opened
  std::uint64_t cpu_time = 0;  // kernel + user, 100 ns
  std::uint64_t working_set = 0;
  bool timed = false;
};

ProcessFacts process_facts(std::uint32_t pid, bool with_usage) {
  ProcessFacts f;
  Handle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!h) return f;
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(h.get(), &created, &exited, &kernel, &user)) {
    f.created = ft64(created);
    f.cpu_time = ft64(kernel) + ft64(user);
    f.timed = true;
  }
  if (with_usage) {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof(pmc);
    if (GetProcessMemoryInfo(h.get(), &pmc, sizeof(pmc))) f.working_set = pmc.WorkingSetSize;
  }
  return f;
}

struct SnapshotEntry {
  std::uint32_t pid;
  std::string name;
};

std::vector<SnapshotEntry> snapshot_processes() {
  std::vector<SnapshotEntry> out;
  Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return out;
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof(pe);
  for (BOOL more = Process32FirstW(snap.get(), &pe); more; more = Process32NextW(snap.get(), &pe))
    out.push_back({pe.th32ProcessID, narrow(pe.szExeFile, wcsnlen(pe.szExeFile, MAX_PATH))});
  std::sort(out.begin(), out.end(), [](const SnapshotEntry& a, const SnapshotEntry& b) { return a.pid < b.pid; });
  return out;
}

}  // namespace

struct SystemInfo::Impl {
  MemoryFigures memory;
  std::vector<CpuEntry> cpus;

  std::optional<MachineTimes> cpu_prev;
  float cpu_usage = 0.0f;

  ProcessTable table;
  std::optional<std::chrono::steady_clock::time_point> proc_prev;
};

SystemInfo::SystemInfo() : impl_(std::make_unique<Impl>()) {}
SystemInfo::SystemInfo(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SystemInfo::~SystemInfo() = default;
SystemInfo::SystemInfo(SystemInfo&&) noexcept = default;
SystemInfo& SystemInfo::operator=(SystemInfo&&) noexcept = default;

void SystemInfo::refresh_memory() {
  MEMORYSTATUSEX ms{};
  ms.dwLength = sizeof(ms);
  MemoryFigures m;
  if (GlobalMemoryStatusEx(&ms)) {
    m.total_bytes = ms.ullTotalPhys;
    m.available_bytes = ms.ullAvailPhys;
    // The commit limit counts physical memory and the page files together.
    m.swap_total_bytes = ms.ullTotalPageFile > ms.ullTotalPhys ? ms.ullTotalPageFile - ms.ullTotalPhys : 0;
    m.swap_free_bytes = ms.ullAvailPageFile > ms.ullAvailPhys ? ms.ullAvailPageFile - ms.ullAvailPhys : 0;
    m.swap_free_bytes = std::min(m.swap_free_bytes, m.swap_total_bytes);
  }
  impl_->memory = m;
}

const MemoryFigures& SystemInfo::memory() const { return impl_->memory; }

void SystemInfo::refresh_cpu_list(bool with_frequency) {
  const unsigned n = logical_processors();
  const std::string brand = cpu_brand();
  std::vector<CpuEntry> cpus(n);
  for (unsigned i = 0; i < n; ++i) {
    cpus[i].brand = brand;
    if (with_frequency) cpus[i].frequency_mhz = cpu_mhz(i);
  }
  impl_->cpus = std::move(cpus);
}

const std::vector<CpuEntry>& SystemInfo::cpus() const { return impl_->cpus; }

void SystemInfo::refresh_cpu_usage() {
  const auto now = machine_times();
  if (!now) return;
  Impl& m = *impl_;
  if (m.cpu_prev) {
    const auto& p = *m.cpu_prev;
    const std::uint64_t total = (now->kernel - p.kernel) + (now->user - p.user);
    const std::uint64_t idle = now->idle - p.idle;
    if (now->kernel < p.kernel || now->user < p.user || now->idle < p.idle) {
      // The counters went backwards; start again from here.
    } else if (total > 0) {
      const double busy = total > idle ? static_cast<double>(total - idle) : 0.0;
      m.cpu_usage = static_cast<float>(std::clamp(busy / static_cast<double>(total) * 100.0, 0.0, 100.0));
    } else {
      return;  // no time elapsed: keep the previous figure and baseline
    }
  }
  m.cpu_prev = now;
}

float SystemInfo::global_cpu_usage() const { return impl_->cpu_usage; }

void SystemInfo::refresh_processes() {
  Impl& m = *impl_;
  const auto now = std::chrono::steady_clock::now();
  // Process times count each processor's time; the wall clock is one processor's.
  double elapsed_100ns = 0.0;
  if (m.proc_prev)
    elapsed_100ns = std::chrono::duration<double, std::ratio<1, 10'000'000>>(now - *m.proc_prev).count();
  m.proc_prev = now;

  const auto snap = snapshot_processes();
  auto refresh = m.table.begin_refresh(elapsed_100ns, snap.size());
  for (const auto& s : snap) {
    const ProcessFacts f = process_facts(s.pid, true);
    const ProcessSighting seen{s.pid, f.created, f.cpu_time, f.timed, f.working_set, s.name};
    refresh.see(seen, [&] { return s.name; });
  }
}

bool SystemInfo::refresh_process(std::uint32_t pid) {
  Impl& m = *impl_;
  const auto snap = snapshot_processes();
  const auto it = std::lower_bound(snap.begin(), snap.end(), pid,
                                   [](const SnapshotEntry& e, std::uint32_t p) { return e.pid < p; });
  if (it == snap.end() || it->pid != pid) return m.table.drop(pid);
  const ProcessFacts f = process_facts(pid, false);
  const ProcessSighting seen{pid, f.created, 0, false, 0, it->name};
  return m.table.see_one(seen, [&] { return it->name; });
}

const std::vector<ProcessEntry>& SystemInfo::processes() const { return impl_->table.entries(); }

const ProcessEntry* SystemInfo::process(std::uint32_t pid) const { return impl_->table.find(pid); }

KillOutcome SystemInfo::kill_process(std::uint32_t pid, std::chrono::milliseconds wait) {
  Impl& m = *impl_;
  const auto seen_start = m.table.start_of(pid);
  if (!seen_start) return KillOutcome::Gone;
  const std::uint64_t expected_created = *seen_start;

  // The handle pins the process object; its creation time proves the pid was
  // not handed to another process since the table saw it.
  Handle h(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!h) {
    const DWORD err = GetLastError();
    if (err == ERROR_INVALID_PARAMETER) return KillOutcome::Gone;
    if (err == ERROR_ACCESS_DENIED) return KillOutcome::Denied;
    return KillOutcome::Failed;
  }
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(h.get(), &created, &exited, &kernel, &user)) return KillOutcome::Failed;
  if (expected_created != 0 && ft64(created) != expected_created) return KillOutcome::Gone;
  if (WaitForSingleObject(h.get(), 0) == WAIT_OBJECT_0) return KillOutcome::Gone;  // already ended

  if (!TerminateProcess(h.get(), 1)) {
    const DWORD err = GetLastError();
    // A process that is already exiting refuses the termination.
    if (WaitForSingleObject(h.get(), 0) == WAIT_OBJECT_0) return KillOutcome::Ended;
    return err == ERROR_ACCESS_DENIED ? KillOutcome::Denied : KillOutcome::Failed;
  }
  const auto ms = std::clamp<long long>(wait.count(), 0, 0x7FFFFFFE);
  return WaitForSingleObject(h.get(), static_cast<DWORD>(ms)) == WAIT_OBJECT_0 ? KillOutcome::Ended
                                                                             : KillOutcome::SignalledRunning;
}

std::optional<std::uint64_t> SystemInfo::uptime_ms() const { return GetTickCount64(); }

std::optional<std::string> SystemInfo::host_name() const {
  DWORD size = 0;
  GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
  if (size == 0) return std::nullopt;
  std::wstring buf(size, L'\0');
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf.data(), &size) || size == 0) return std::nullopt;
  return narrow(buf.data(), size);
}

std::optional<std::string> SystemInfo::os_name() const { return std::string("Windows"); }

std::vector<VolumeEntry> SystemInfo::volumes() const {
  std::vector<VolumeEntry> out;
  std::vector<wchar_t> roots(256);
  DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
  if (n > roots.size()) {
    roots.resize(n + 1);
    n = GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
  }
  if (n == 0 || n > roots.size()) return out;
  // A card reader without a card must not bring up a "no disk" dialog.
  DWORD old_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  for (const wchar_t* root = roots.data(); *root; root += wcslen(root) + 1) {
    const UINT type = GetDriveTypeW(root);
    if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;
    ULARGE_INTEGER avail{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(root, &avail, &total, &free)) continue;  // no medium
    wchar_t label[MAX_PATH + 1] = {};
    wchar_t fs[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, fs, MAX_PATH + 1)) {
      label[0] = L'\0';
      fs[0] = L'\0';
    }
    VolumeEntry v;
    v.name = narrow(label, wcslen(label));
    v.mount_point = narrow(root, wcslen(root));
    v.file_system = narrow(fs, wcslen(fs));
    v.total_bytes = total.QuadPart;
    v.available_bytes = avail.QuadPart;
    out.push_back(std::move(v));
  }
  SetThreadErrorMode(old_mode, nullptr);
  return out;
}

std::uint32_t current_pid() { return GetCurrentProcessId(); }

bool process_exists(std::uint32_t pid) {
  Handle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to open
  return WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace zov::platform
