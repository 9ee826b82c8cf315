// Replacing a file so that a power loss leaves the old or the new content,
// never a torn one: write a sibling temporary file, flush it to the disk,
// move it over the target (Windows: MoveFileExW with REPLACE_EXISTING |
// WRITE_THROUGH; elsewhere rename and a sync of the folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace zov::platform {

// Fails with the system's description of the failing step.
Status write_file_durably(const std::filesystem::path& target, std::string_view bytes);

// The temporary's file name: ".<target name>.tmp-<pid>-<n>", unique per
// process and call.
std::string durable_temporary_name(std::string_view target_name, std::uint32_t pid, unsigned n);

struct DurableTemporary {
  std::string target_name;
  std::uint32_t pid = 0;  // of the process that was writing it
};
// The parts of a temporary's file name; none for any other name.
std::optional<DurableTemporary> parse_durable_temporary_name(std::string_view file_name);

// Removes the temporaries in `dir` that a save cut short by a crash left
// behind: those whose target name `ours` accepts and whose writer is no
// longer running (a save in progress elsewhere is left alone). Answers how
// many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& dir,
                                     const std::function<bool(std::string_view target_name)>& ours);

}  // namespace zov::platform
