// The commands of the disk tools on the process's disk jobs
// (AppState::disk_jobs).
#pragma once

#include <memory>

#include "cleaner_mod/disk_jobs.hpp"
#include "common/command.hpp"

namespace zov::cleaner {

// get_cleaner_snapshot, the rule scan and clean, the folder explorer, the
// large-file and duplicate finders, the deletes and the five cancel commands.
void register_commands(cmd::Registry& reg, std::shared_ptr<DiskJobs> jobs);

}  // namespace zov::cleaner
