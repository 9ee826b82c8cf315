#include "cleaner_mod/commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cleaner_mod/deletes.hpp"
#include "cleaner_mod/disk_tools.hpp"

namespace zov::cleaner {
namespace {

struct CleanExecutionArgs {
  std::vector<std::string> rule_ids;
  bool dry_run = false;
  // The quoted keys are the names used in the message and the pointers say which member each one
  // fills, so renaming a member is free but renaming a key breaks the callers.
  static constexpr auto fields() {
    using R = CleanExecutionArgs;
    return rec::table("CleanExecutionArgs", rec::field("ruleIds", &R::rule_ids), rec::field("dryRun", &R::dry_run));
  }
};

struct DirectoryScanArgs {
  std::string path;
  std::uint64_t limit = 0;
  static constexpr auto fields() {
    using R = DirectoryScanArgs;
    return rec::table("DirectoryScanArgs", rec::field("path", &R::path), rec::field("limit", &R::limit));
  }
};

struct LargeFilesArgs {
  std::uint64_t min_mb = 0;
  static constexpr auto fields() {
    using R = LargeFilesArgs;
    return rec::table("LargeFilesArgs", rec::field("minMb", &R::min_mb));
  }
};

struct DuplicateScanArgs {
  std::string path;
  std::uint64_t min_mb = 0;
  static constexpr auto fields() {
    using R = DuplicateScanArgs;
    return rec::table("DuplicateScanArgs", rec::field("path", &R::path), rec::field("minMb", &R::min_mb));
  }
};

// An absent permanent flag is treated as false, so deleting for good has to be asked for
// explicitly.
struct DeleteSingleArgs {
  std::string path;
  std::optional<bool> permanent;
  static constexpr auto fields() {
    using R = DeleteSingleArgs;
    return rec::table("DeleteSingleArgs", rec::field("path", &R::path), rec::field("permanent", &R::permanent));
  }
};

// There is no permanent flag here: a batch can go to the recycle bin and nowhere else.
struct TrashMultipleArgs {
  std::vector<std::string> paths;
  static constexpr auto fields() {
    using R = TrashMultipleArgs;
    return rec::table("TrashMultipleArgs", rec::field("paths", &R::paths));
  }
};

}  // namespace

void register_commands(cmd::Registry& reg, std::shared_ptr<DiskJobs> jobs) {
  reg.add("get_cleaner_snapshot", cmd::Now, "", [jobs] { return get_cleaner_snapshot(*jobs); });

  reg.add("start_cleaner_scan", cmd::Now, "", [jobs]() -> Result<Unit> { return start_cleaner_scan(jobs); });
  reg.add<CleanExecutionArgs>("start_clean_execution", cmd::Now, "", [jobs](const CleanExecutionArgs& a) -> Result<Unit> {
    return start_clean_execution(jobs, a.rule_ids, a.dry_run);
  });

  reg.add<DirectoryScanArgs>("start_directory_scan", cmd::Now, "", [jobs](const DirectoryScanArgs& a) -> Result<Unit> {
    return start_directory_scan(jobs, a.path, a.limit);
  });
  reg.add<LargeFilesArgs>("start_large_files_scan", cmd::Now, "", [jobs](const LargeFilesArgs& a) -> Result<Unit> {
    return start_large_files_scan(jobs, a.min_mb);
  });
  reg.add<DuplicateScanArgs>("start_duplicate_scan", cmd::Now, "", [jobs](const DuplicateScanArgs& a) -> Result<Unit> {
    return start_duplicate_scan(jobs, a.path, a.min_mb);
  });
  reg.add<DeleteSingleArgs>("delete_single_path", cmd::Task, "삭제 작업 오류: {}",
                            [jobs](const DeleteSingleArgs& a) -> Result<std::uint64_t> {
                              auto exact = path_of_request(a.path);
                              if (!exact) return fail(exact.error());
                              auto freed = delete_path(exact.value(), a.path, a.permanent.value_or(false));
                              if (freed) forget_deleted_path(*jobs, platform::fs::exact_path_text(exact.value()));
                              return freed;
                            });
  reg.add<TrashMultipleArgs>("trash_multiple_paths", cmd::Task, "휴지통 이동 오류: {}",
                             [jobs](const TrashMultipleArgs& a) {
                               std::vector<std::pair<platform::fs::Path, std::string>> exact;
                               std::vector<std::string> refused;
                               for (const auto& p : a.paths) {
                                 auto e = path_of_request(p);
                                 if (e) exact.emplace_back(e.value(), p);
                                 else refused.push_back(fmt::format("{}: {}", p, e.error()));
                               }
                               TrashBatchResult r = trash_paths(exact);
                               for (auto& m : refused)
                                 if (r.messages.size() < 10) r.messages.push_back(std::move(m));
                               for (const auto& [path, shown] : exact)
                                 forget_deleted_path(*jobs, platform::fs::exact_path_text(path));
                               return r;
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
