// System information on Windows: GetSystemTimes for the machine's CPU usage,
// GlobalMemoryStatusEx, the CPU brand from the processor itself, the process
// table from one NtQuerySystemInformation call (every process with its
// creation time, CPU times, working set and image name, without opening any
// of them), the logical drives, the tick count and the DNS host name. A
// process is known by its pid and its creation time, so a reused pid is a new
// process. Each processor's clock now comes from CallNtPowerInformation.
#include <windows.h>

#include <cpuid.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "platform/process_table.hpp"
#include "platform/sysinfo.hpp"
#include "platform/win32/win32_util.hpp"

// powrprof's entry point (its header is not needed for one function; the
// level enumeration comes with windows.h).
extern "C" LONG WINAPI CallNtPowerInformation(POWER_INFORMATION_LEVEL level, PVOID input, ULONG input_length,
                                              PVOID output, ULONG output_length);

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

// One entry of CallNtPowerInformation(ProcessorInformation): Windows
// documents the layout but no header declares it.
struct ProcessorPowerInformation {
  ULONG number;
  ULONG max_mhz;
  ULONG current_mhz;
  ULONG mhz_limit;
  ULONG max_idle_state;
  ULONG current_idle_state;
};

// Each processor's clock now (lower while it is throttled or saving power),
// in processor order; empty when Windows does not tell.
std::vector<std::uint64_t> current_mhz(unsigned n) {
  if (n == 0) return {};
  std::vector<ProcessorPowerInformation> info(n);
  const auto bytes = static_cast<ULONG>(info.size() * sizeof(ProcessorPowerInformation));
  if (CallNtPowerInformation(ProcessorInformation, nullptr, 0, info.data(), bytes) != 0) return {};
  std::vector<std::uint64_t> out(n, 0);
  for (unsigned i = 0; i < n; ++i) out[i] = info[i].current_mhz;
  return out;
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

// The entries of NtQuerySystemInformation's process class, as far as this
// table reads them (the layout Windows has kept since Vista). Each process
// entry is followed by one thread entry per thread.
struct NtCountedText {
  USHORT length;  // in bytes
  USHORT maximum_length;
  PWSTR buffer;
};

struct NtProcessEntry {
  ULONG next_entry_offset;  // 0 on the last entry
  ULONG thread_count;
  LARGE_INTEGER working_set_private;
  ULONG hard_fault_count;
  ULONG thread_count_high_watermark;
  ULONGLONG cycle_time;
  LARGE_INTEGER create_time;  // 100 ns since 1601, as GetProcessTimes gives it
  LARGE_INTEGER user_time;    // 100 ns
  LARGE_INTEGER kernel_time;  // 100 ns
  NtCountedText image_name;   // the executable's file name; none for pid 0
  LONG base_priority;
  HANDLE unique_process_id;
  HANDLE inherited_from_unique_process_id;
  ULONG handle_count;
  ULONG session_id;
  ULONG_PTR unique_process_key;
  SIZE_T peak_virtual_size;
  SIZE_T virtual_size;
  ULONG page_fault_count;
  SIZE_T peak_working_set_size;
  SIZE_T working_set_size;
  SIZE_T quota_peak_paged_pool_usage;
  SIZE_T quota_paged_pool_usage;
  SIZE_T quota_peak_non_paged_pool_usage;
  SIZE_T quota_non_paged_pool_usage;
  SIZE_T pagefile_usage;
  SIZE_T peak_pagefile_usage;
  SIZE_T private_page_count;
  LARGE_INTEGER read_operation_count;
  LARGE_INTEGER write_operation_count;
  LARGE_INTEGER other_operation_count;
  LARGE_INTEGER read_transfer_count;
  LARGE_INTEGER write_transfer_count;
  LARGE_INTEGER other_transfer_count;
};

struct NtThreadEntry {
  LARGE_INTEGER kernel_time;
  LARGE_INTEGER user_time;
  LARGE_INTEGER create_time;
  ULONG wait_time;
  PVOID start_address;
  HANDLE client_process;
  HANDLE client_thread;
  LONG priority;
  LONG base_priority;
  ULONG context_switches;
  ULONG thread_state;
  ULONG wait_reason;
};

#ifdef _WIN64
static_assert(offsetof(NtProcessEntry, create_time) == 32);
static_assert(offsetof(NtProcessEntry, image_name) == 56);
static_assert(offsetof(NtProcessEntry, unique_process_id) == 80);
static_assert(offsetof(NtProcessEntry, working_set_size) == 144);
static_assert(sizeof(NtProcessEntry) == 256);
static_assert(sizeof(NtThreadEntry) == 80);
#endif

using NtQuerySystemInformationFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemProcessInformation = 5;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004L);

NtQuerySystemInformationFn nt_query_system_information() {
  static const NtQuerySystemInformationFn fn = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<NtQuerySystemInformationFn>(
                       reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")))
                 : nullptr;
  }();
  return fn;
}

// The process list into `buf` (kept between refreshes, grown as needed).
// False when the system refuses it.
bool query_processes(std::vector<std::uint64_t>& buf) {
  const auto query = nt_query_system_information();
  if (!query) return false;
  if (buf.empty()) buf.resize(64 * 1024 / sizeof(std::uint64_t));
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG needed = 0;
    const ULONG size = static_cast<ULONG>(std::min<std::size_t>(buf.size() * sizeof(std::uint64_t), 0x7FFFFFF0u));
    const LONG status = query(kSystemProcessInformation, buf.data(), size, &needed);
    if (status >= 0) return true;
    if (status != kStatusInfoLengthMismatch) return false;
    // More processes than room: grow with a margin for those starting meanwhile.
    const std::size_t want = std::max<std::size_t>(needed, size) + 64 * 1024;
    buf.resize((want + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
  }
  return false;
}

// One process of the list.
struct ListedProcess {
  std::uint32_t pid = 0;
  std::uint64_t created = 0;
  std::uint64_t cpu_time = 0;  // kernel + user, 100 ns
  std::uint64_t working_set = 0;
  std::uint32_t parent = 0;  // as recorded when it started: may have ended since
  std::wstring_view image;   // into the query buffer
};

ListedProcess listed(const NtProcessEntry& e) {
  ListedProcess p;
  p.pid = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(e.unique_process_id));
  p.created = static_cast<std::uint64_t>(e.create_time.QuadPart);
  p.cpu_time = static_cast<std::uint64_t>(e.kernel_time.QuadPart) + static_cast<std::uint64_t>(e.user_time.QuadPart);
  // The process's own times count its ended threads too, so they are never
  // below the sum of its live threads; a system that leaves them empty (Wine)
  // still has the threads'.
  std::uint64_t threads = 0;
  const auto* t = reinterpret_cast<const NtThreadEntry*>(&e + 1);
  for (ULONG i = 0; i < e.thread_count; ++i)
    threads += static_cast<std::uint64_t>(t[i].kernel_time.QuadPart) + static_cast<std::uint64_t>(t[i].user_time.QuadPart);
  p.cpu_time = std::max(p.cpu_time, threads);
  p.working_set = e.working_set_size;
  p.parent = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(e.inherited_from_unique_process_id));
  if (e.image_name.buffer && e.image_name.length > 0) p.image = std::wstring_view(e.image_name.buffer, e.image_name.length / sizeof(wchar_t));
  return p;
}

// Walks the list in the buffer; `each` gets every entry.
template <class F>
void for_each_listed(const std::vector<std::uint64_t>& buf, F&& each) {
  const auto* base = reinterpret_cast<const std::byte*>(buf.data());
  const std::size_t size = buf.size() * sizeof(std::uint64_t);
  std::size_t at = 0;
  while (at + sizeof(NtProcessEntry) <= size) {
    const auto* e = reinterpret_cast<const NtProcessEntry*>(base + at);
    if (at + sizeof(NtProcessEntry) + static_cast<std::size_t>(e->thread_count) * sizeof(NtThreadEntry) > size) break;
    each(*e);
    if (e->next_entry_offset == 0) break;
    at += e->next_entry_offset;
  }
}

// The display name: the file name of the image (pid 0, which has none, is
// the idle process).
std::string display_name(std::uint32_t pid, std::wstring_view image) {
  if (image.empty()) return pid == 0 ? std::string("[System Process]") : std::string();
  const auto slash = image.find_last_of(L"\\/");
  if (slash != std::wstring_view::npos) image.remove_prefix(slash + 1);
  return narrow(image.data(), image.size());
}

std::string_view name_key_of(std::wstring_view image) {
  return std::string_view(reinterpret_cast<const char*>(image.data()), image.size() * sizeof(wchar_t));
}

}  // namespace

struct SystemInfo::Impl {
  MemoryFigures memory;
  std::vector<CpuEntry> cpus;
  std::optional<std::string> brand;      // read once
  std::vector<std::uint64_t> nominal_mhz;  // by processor, read once each

  std::optional<MachineTimes> cpu_prev;
  float cpu_usage = 0.0f;

  ProcessTable table;
  std::optional<std::chrono::steady_clock::time_point> proc_prev;

  // Kept between refreshes: the query's buffer and the entries in pid order.
  std::vector<std::uint64_t> listing;
  std::vector<ListedProcess> sorted;

  // The current list, in ascending pid order, into `sorted`.
  bool list_processes() {
    sorted.clear();
    if (!query_processes(listing)) return false;
    for_each_listed(listing, [&](const NtProcessEntry& e) { sorted.push_back(listed(e)); });
    std::sort(sorted.begin(), sorted.end(), [](const ListedProcess& a, const ListedProcess& b) { return a.pid < b.pid; });
    // Windows keeps the creator's pid after the creator has ended, and may
    // give that pid to a later process: a parent counts only while a process
    // that started no later than its child holds the pid.
    for (auto& p : sorted) {
      if (p.parent == 0 || p.parent == p.pid) {
        p.parent = 0;
        continue;
      }
      const auto it = std::lower_bound(sorted.begin(), sorted.end(), p.parent,
                                       [](const ListedProcess& e, std::uint32_t pid) { return e.pid < pid; });
      if (it == sorted.end() || it->pid != p.parent || it->created > p.created) p.parent = 0;
    }
    return true;
  }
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
  Impl& m = *impl_;
  const unsigned n = logical_processors();
  // The brand and the nominal clocks Windows recorded at boot do not change
  // while it runs: read once, and again only for a processor not seen before.
  if (!m.brand) m.brand = cpu_brand();
  // The clock now, asked for at every refresh so that a throttled processor
  // shows; the nominal clock where Windows gives no current one.
  std::vector<std::uint64_t> now;
  if (with_frequency) {
    while (m.nominal_mhz.size() < n) m.nominal_mhz.push_back(cpu_mhz(static_cast<unsigned>(m.nominal_mhz.size())));
    now = current_mhz(n);
  }
  m.cpus.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    if (m.cpus[i].brand != *m.brand) m.cpus[i].brand = *m.brand;
    const std::uint64_t current = i < now.size() ? now[i] : 0;
    m.cpus[i].frequency_mhz = !with_frequency ? 0 : current > 0 ? current : m.nominal_mhz[i];
  }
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

  if (!m.list_processes()) {
    m.table.clear();
    return;
  }
  auto refresh = m.table.begin_refresh(elapsed_100ns, m.sorted.size());
  for (const auto& p : m.sorted) {
    const ProcessSighting seen{p.pid, p.created, p.cpu_time, true, p.working_set, name_key_of(p.image), p.parent};
    refresh.see(seen, [&] { return display_name(p.pid, p.image); });
  }
}

bool SystemInfo::refresh_process(std::uint32_t pid) {
  Impl& m = *impl_;
  if (!m.list_processes()) return m.table.drop(pid);
  const auto it = std::lower_bound(m.sorted.begin(), m.sorted.end(), pid,
                                   [](const ListedProcess& e, std::uint32_t p) { return e.pid < p; });
  if (it == m.sorted.end() || it->pid != pid) return m.table.drop(pid);
  const ProcessSighting seen{pid, it->created, 0, false, 0, name_key_of(it->image), it->parent};
  return m.table.see_one(seen, [&] { return display_name(it->pid, it->image); });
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
