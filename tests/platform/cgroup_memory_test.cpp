/*
 * Checks how much memory a process may still take under its cgroup v2 limits, using a fake tree of
 * files in place of /proc and the cgroup mount. The headroom is limit minus use at each level, and
 * the smallest result wins.
 */
#include "platform/linux/cgroup_memory.hpp"

#include <gtest/gtest.h>

#include "support/fake_tree.hpp"

namespace zov::platform::linux_detail {
namespace {

using zov::test::FakeTree;

std::optional<std::uint64_t> headroom(const FakeTree& t) {
  return cgroup_memory_headroom(t.path("proc/self/cgroup").string(), t.path("cgroup").string());
}

TEST(CgroupMemoryHeadroom, TheTightestLevelOfTheGroupAndItsAncestorsCounts) {
  FakeTree t;
  t.write("proc/self/cgroup", "0::/user.slice/app.scope\n");
  t.write("cgroup/user.slice/app.scope/memory.max", "max\n");
  t.write("cgroup/user.slice/app.scope/memory.current", "1000\n");
  t.write("cgroup/user.slice/memory.max", "5000\n");
  t.write("cgroup/user.slice/memory.current", "3000\n");
  // The inner group has no limit, so its parent decides: 5000 - 3000 = 2000.
  EXPECT_EQ(headroom(t), 2000u);
  t.write("cgroup/user.slice/app.scope/memory.max", "1500\n");
  // Now the inner group is tighter, with 1500 - 1000 = 500 against 2000.
  EXPECT_EQ(headroom(t), 500u);
  // Use above the limit gives 0, not an unsigned wrap-around of 1500 - 1600.
  t.write("cgroup/user.slice/app.scope/memory.current", "1600\n");
  EXPECT_EQ(headroom(t), 0u);  // over its limit already
}

TEST(CgroupMemoryHeadroom, NoLimitNoGroupOrNoV2LineIsNone) {
  FakeTree t;
  EXPECT_EQ(headroom(t), std::nullopt);  // no /proc/self/cgroup
  t.write("proc/self/cgroup", "4:memory:/x\n1:cpu:/\n");
  EXPECT_EQ(headroom(t), std::nullopt);  // v1 only
  t.write("proc/self/cgroup", "0::/\n");
  EXPECT_EQ(headroom(t), std::nullopt);  // the root has no memory.max
  t.write("proc/self/cgroup", "0::/a\n");
  t.write("cgroup/a/memory.max", "max\n");
  t.write("cgroup/a/memory.current", "123\n");
  EXPECT_EQ(headroom(t), std::nullopt);
  // A limit that is not a number counts as no limit.
  t.write("cgroup/a/memory.max", "garbage\n");
  EXPECT_EQ(headroom(t), std::nullopt);
}

}  // namespace
}  // namespace zov::platform::linux_detail
