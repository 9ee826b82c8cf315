// Memory regions on Linux: anonymous private mappings (huge pages advised),
// touched page by page so that each page is really backed; munmap gives them
// back.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/cgroup_memory.hpp"
#include "platform/linux/os_error.hpp"
#include "platform/linux/proc_text.hpp"
#include "platform/memory_region.hpp"

namespace zov::platform {
namespace {

constexpr std::size_t kCancelCheckBytes = std::size_t{2} << 20;

class MmapAllocator final : public RegionAllocator {
 public:
  Result<CommittedBlock> commit(std::size_t bytes, const std::atomic<bool>& cancel) override {
    if (bytes == 0) return fail(linux_impl::os_error_text(EINVAL));
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return fail(linux_impl::os_error_text(errno));
    // Huge pages where the system allows them: a test that visits its words
    // out of order would otherwise miss the TLB on nearly every word. Only
    // advice; a refusal leaves ordinary pages.
    madvise(base, bytes, MADV_HUGEPAGE);
    // Every page is faulted in now rather than during a measured phase.
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t step = page > 0 ? static_cast<std::size_t>(page) : 4096;
    auto* bytes_at = static_cast<volatile unsigned char*>(base);
    for (std::size_t at = 0; at < bytes; at += step) {
      if (at % kCancelCheckBytes == 0 && cancel.load(std::memory_order_relaxed)) {
        munmap(base, bytes);
        return fail(std::string(kCommitCancelled));
      }
      bytes_at[at] = 0;
    }
    return CommittedBlock{base, bytes};
  }
  void release(CommittedBlock block) override {
    if (block.base != nullptr) munmap(block.base, block.bytes);
  }
};

}  // namespace

RegionAllocator& system_region_allocator() {
  // Never destroyed: a test still running when the process exits keeps using it.
  static auto* allocator = new MmapAllocator();
  return *allocator;
}

std::optional<std::uint64_t> memory_limit_headroom() {
  return linux_detail::cgroup_memory_headroom("/proc/self/cgroup", "/sys/fs/cgroup");
}

namespace linux_detail {

std::optional<std::uint64_t> cgroup_memory_headroom(const std::string& self_cgroup, const std::string& mount) {
  const auto membership = read_text_file(self_cgroup);
  if (!membership) return std::nullopt;
  // The v2 line is "0::/path".
  std::string group;
  LineReader lines(*membership);
  std::string_view line;
  bool found = false;
  while (lines.next(line)) {
    if (line.substr(0, 3) == "0::") {
      group = std::string(line.substr(3));
      found = true;
      break;
    }
  }
  if (!found || group.empty() || group.front() != '/') return std::nullopt;

  std::optional<std::uint64_t> headroom;
  for (;;) {
    const std::string dir = mount + (group == "/" ? std::string() : group);
    const auto max_text = read_text_file(dir + "/memory.max");
    const auto current_text = read_text_file(dir + "/memory.current");
    if (max_text && current_text) {
      std::size_t p = 0, q = 0;
      const auto max = parse_u64(next_field(*max_text, p));  // "max" reads as none
      const auto current = parse_u64(next_field(*current_text, q));
      if (max && current) {
        const std::uint64_t room = *max > *current ? *max - *current : 0;
        headroom = headroom ? std::min(*headroom, room) : room;
      }
    }
    if (group == "/") break;
    const auto slash = group.rfind('/');
    group = slash == 0 ? std::string("/") : group.substr(0, slash);
  }
  return headroom;
}

}  // namespace linux_detail
}  // namespace zov::platform
