// The memory limit of this process's control group (cgroup v2): what may
// still be committed before memory.max is reached, at the tightest level of
// the group and its ancestors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zov::platform::linux_detail {

// `self_cgroup` is /proc/self/cgroup, `mount` the cgroup v2 mount
// (/sys/fs/cgroup); tests point both at a fake tree. None when the process is
// in no v2 group or no level sets a limit.
std::optional<std::uint64_t> cgroup_memory_headroom(const std::string& self_cgroup, const std::string& mount);

}  // namespace zov::platform::linux_detail
