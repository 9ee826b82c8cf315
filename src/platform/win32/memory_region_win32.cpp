// Memory regions on Windows: VirtualAlloc reserves and commits in one call
// (the commit charge is taken at once) and every page is touched so the block
// is resident before a test measures it; VirtualFree releases the whole
// reservation.
#include <windows.h>

#include <string>

#include "platform/memory_region.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {
namespace {

constexpr std::size_t kCancelCheckBytes = std::size_t{2} << 20;

class VirtualAllocator final : public RegionAllocator {
 public:
  Result<CommittedBlock> commit(std::size_t bytes, const std::atomic<bool>& cancel) override {
    if (bytes == 0) return fail(win32util::error_text(ERROR_INVALID_PARAMETER));
    void* base = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (base == nullptr) return fail(win32util::last_error_text());
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const std::size_t step = si.dwPageSize > 0 ? si.dwPageSize : 4096;
    auto* bytes_at = static_cast<volatile unsigned char*>(base);
    for (std::size_t at = 0; at < bytes; at += step) {
      if (at % kCancelCheckBytes == 0 && cancel.load(std::memory_order_relaxed)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return fail(std::string(kCommitCancelled));
      }
      bytes_at[at] = 0;
    }
    return CommittedBlock{base, bytes};
  }
  void release(CommittedBlock block) override {
    if (block.base != nullptr) VirtualFree(block.base, 0, MEM_RELEASE);
  }
};

}  // namespace

RegionAllocator& system_region_allocator() {
  // Never destroyed: a test still running when the process exits keeps using it.
  static auto* allocator = new VirtualAllocator();
  return *allocator;
}

// A job object's memory limit is not read: the committed block is charged
// at once, so exceeding it fails the allocation instead of ending the process.
std::optional<std::uint64_t> memory_limit_headroom() { return std::nullopt; }

}  // namespace zov::platform
