#include "cleaner_mod/commands.hpp"

#include <string>
#include <vector>

namespace zov::cleaner {
namespace {

struct CleanExecutionArgs {
  std::vector<std::string> rule_ids;
  bool dry_run = false;
  static constexpr auto fields() {
    using R = CleanExecutionArgs;
    return rec::table("CleanExecutionArgs", rec::field("ruleIds", &R::rule_ids), rec::field("dryRun", &R::dry_run));
  }
};

}  // namespace

void register_commands(cmd::Registry& reg, std::shared_ptr<DiskJobs> jobs) {
  reg.add("get_cleaner_snapshot", cmd::Now, "", [jobs] { return get_cleaner_snapshot(*jobs); });

  reg.add("start_cleaner_scan", cmd::Now, "", [jobs]() -> Result<Unit> { return start_cleaner_scan(jobs); });
  reg.add<CleanExecutionArgs>("start_clean_execution", cmd::Now, "", [jobs](const CleanExecutionArgs& a) -> Result<Unit> {
    return start_clean_execution(jobs, a.rule_ids, a.dry_run);
  });

  const struct {
    const char* name;
    JobSlot DiskJobs::*slot;
  } cancels[] = {
      {"cancel_cleaner_scan", &DiskJobs::scan_job},
      {"cancel_directory_scan", &DiskJobs::explore_job},
      {"cancel_clean_execution", &DiskJobs::clean_job},
      {"cancel_large_files_scan", &DiskJobs::large_files_job},
      {"cancel_duplicate_scan", &DiskJobs::duplicates_job},
  };
  for (const auto& c : cancels) {
    reg.add(c.name, cmd::Now, "", [jobs, slot = c.slot] {
      ((*jobs).*slot).cancel();
      return Unit{};
    });
  }
}

}  // namespace zov::cleaner
