/*
 * Checks the shared region allocator from outside, by comparing the resident size of the whole
 * process around each commit and release. Bounds such as 90 of 96 MiB leave slack, since the rest
 * of the process also gains and loses memory.
 */
#include "platform/memory_region.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "platform/sysinfo.hpp"

namespace zov::platform {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::uint64_t resident_bytes() {
  SystemInfo info;
  info.refresh_processes();
  const auto* self = info.process(current_pid());
  // A process that isn't found reads as 0 bytes, so the growth check fails instead of passing by
  // accident.
  return self ? self->memory_bytes : 0;
}

TEST(SystemRegionAllocator, CommitsZeroedResidentMemoryAndGivesItBack) {
  RegionAllocator& a = system_region_allocator();
  const std::uint64_t before = resident_bytes();
  auto block = a.commit(96 * kMiB);
  ASSERT_TRUE(block.ok()) << block.error();
  ASSERT_NE(block->base, nullptr);
  EXPECT_EQ(block->bytes, 96 * kMiB);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block->base) % 4096, 0u);
  // Resident before anything but the allocator wrote to it.
  const std::uint64_t during = resident_bytes();
  EXPECT_GT(during, before + 90 * kMiB);

  auto* words = static_cast<std::uint64_t*>(block->base);
  const std::size_t n = block->bytes / 8;
  std::uint64_t any = 0;
  // 511 words are 4088 bytes, just under a 4096-byte page, so no page is skipped.
  for (std::size_t i = 0; i < n; i += 511) any |= words[i];
  EXPECT_EQ(any, 0u);
  words[0] = 1;
  words[n - 1] = 2;
  EXPECT_EQ(words[0] + words[n - 1], 3u);

  a.release(block.value());
  // The margin is added on the left because an unsigned subtraction could wrap.
  EXPECT_LT(resident_bytes() + 90 * kMiB, during);
  a.release(CommittedBlock{});  // a null block is ignored
}

// A stop asked for while the pages are touched ends the commit there and
// gives the block back.
TEST(SystemRegionAllocator, ACancelledCommitFailsAndKeepsNothing) {
  const std::atomic<bool> cancel{true};
  const std::uint64_t before = resident_bytes();
  auto block = system_region_allocator().commit(512 * kMiB, cancel);
  ASSERT_FALSE(block.ok());
  EXPECT_EQ(block.error(), kCommitCancelled);
  EXPECT_LT(resident_bytes(), before + 64 * kMiB);
}

TEST(SystemRegionAllocator, AnImpossibleSizeFailsWithTheSystemsText) {
  // This is the largest multiple of 4096 that fits in size_t, so rounding up to 4096 can't wrap it
  // to a small size.
  auto block = system_region_allocator().commit(~std::size_t{0} - 4095);
  ASSERT_FALSE(block.ok());
  EXPECT_FALSE(block.error().empty());
  EXPECT_FALSE(system_region_allocator().commit(0).ok());
}

}  // namespace
}  // namespace zov::platform
