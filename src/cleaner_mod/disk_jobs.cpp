/*
 * Runs the rule scan and the clean on detached worker threads and keeps the progress record of a
 * job slot. A start function refuses while its slot's record says running; otherwise it takes a
 * ticket from begin and gives it to start_worker with the body to run. The worker reports through
 * set_step with the ticket's generation, puts its results in the shared DiskJobs and ends with
 * finish. get_cleaner_snapshot copies the records and results for the poller.
 */
#include "cleaner_mod/disk_jobs.hpp"

#include <algorithm>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "platform/thread_priority.hpp"

namespace zov::cleaner {
namespace {

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

JobSlot::JobSlot(std::string kind) : kind_(std::move(kind)) { progress_.kind = kind_; }

bool JobSlot::current(const JobTicket& ticket) const {
  return generation() == ticket.generation && !ticket.cancel->load(std::memory_order_relaxed);
}

JobTicket JobSlot::begin(const std::string& title, std::uint64_t total) {
  JobTicket t;
  // fetch_add returns the value before the increment, so the first run gets generation 1 and 0
  // belongs to no run. Raising it comes first, so the old run's reports already fail their test
  // while the fields below are being replaced.
  t.generation = generation_.fetch_add(1, std::memory_order_acq_rel) + 1;
  t.cancel = std::make_shared<Cancel>(false);
  t.files = std::make_shared<Counter>(0);
  t.bytes = std::make_shared<Counter>(0);
  {
    std::lock_guard lock(cancel_mu_);
    // The old flag has to be set before the pointer is replaced: afterwards cancel() reaches only
    // the new run's flag.
    if (cancel_flag_) cancel_flag_->store(true);
    cancel_flag_ = t.cancel;
  }
  {
    std::lock_guard lock(counters_mu_);
    files_ = t.files;
    bytes_ = t.bytes;
  }
  {
    std::lock_guard lock(started_mu_);
    started_at_ = Clock::now();
  }
  std::lock_guard lock(progress_mu_);
  progress_ = JobProgress{};
  progress_.kind = kind_;
  progress_.title = title;
  progress_.total = total;
  progress_.running = true;
  return t;
}

void JobSlot::set_current_path(std::uint64_t generation, std::string text) {
  if (generation != this->generation()) return;
  std::lock_guard lock(progress_mu_);
  progress_.current_path = std::move(text);
}

void JobSlot::set_step(std::uint64_t generation, std::uint64_t completed, std::uint64_t total, std::string text) {
  if (generation != this->generation()) return;
  std::lock_guard lock(progress_mu_);
  progress_.completed = completed;
  progress_.total = total;
  progress_.current_path = std::move(text);
}

void JobSlot::finish(std::uint64_t generation, std::uint64_t completed, std::uint64_t total, bool cancelled,
                     std::optional<std::string> error) {
  if (generation != this->generation()) return;
  double elapsed = 0;
  {
    std::lock_guard lock(started_mu_);
    if (started_at_) elapsed = seconds_since(*started_at_);
  }
  std::uint64_t files = 0, bytes = 0;
  {
    std::lock_guard lock(counters_mu_);
    if (files_) files = files_->load();
    if (bytes_) bytes = bytes_->load();
  }
  std::lock_guard lock(progress_mu_);
  progress_.running = false;
  progress_.cancelled = cancelled;
  progress_.completed = completed;
  progress_.total = total;
  progress_.files_processed = files;
  progress_.bytes_processed = bytes;
  progress_.elapsed_seconds = elapsed;
  progress_.error = std::move(error);
  progress_.current_path.clear();
}

void JobSlot::cancel() {
  {
    std::lock_guard lock(cancel_mu_);
    if (cancel_flag_) cancel_flag_->store(true);
  }
  std::lock_guard lock(progress_mu_);
  // The record stays running until the worker notices the flag and calls finish; a cancel after
  // the end leaves the finished record as it was.
  if (progress_.running) progress_.cancelled = true;
}

JobProgress JobSlot::snapshot() const {
  JobProgress copy;
  {
    std::lock_guard lock(progress_mu_);
    copy = progress_;
  }
  // A finished record already holds the final figures from finish; reading the clock again would
  // make its elapsed time grow with each poll.
  if (!copy.running) return copy;
  {
    std::lock_guard lock(counters_mu_);
    if (files_) copy.files_processed = files_->load();
    if (bytes_) copy.bytes_processed = bytes_->load();
  }
  std::lock_guard lock(started_mu_);
  if (started_at_) copy.elapsed_seconds = seconds_since(*started_at_);
  return copy;
}

std::shared_ptr<DiskJobs> new_disk_jobs() {
  // Kept alive for the whole process on purpose (see the header).
  static auto* keep = new std::vector<std::shared_ptr<DiskJobs>>();
  auto jobs = std::make_shared<DiskJobs>();
  keep->push_back(jobs);
  return jobs;
}

// The parts are read one after another, not at one moment: during a scan the progress may say 3
// rules done while the list read after it already holds 4. Job records come before results, so a
// rule job seen as ended has its last results in the same snapshot, unless a new run has begun
// meanwhile.
CleanerSnapshot get_cleaner_snapshot(const DiskJobs& jobs) {
  CleanerSnapshot s;
  s.scan_job = jobs.scan_job.snapshot();
  s.explore_job = jobs.explore_job.snapshot();
  s.clean_job = jobs.clean_job.snapshot();
  s.large_files_job = jobs.large_files_job.snapshot();
  s.duplicates_job = jobs.duplicates_job.snapshot();
  s.rules = jobs.rules.get();
  s.explore_path = jobs.explore_path.get();
  s.dir_entries = jobs.dir_entries.get();
  s.large_files = jobs.large_files.get();
  s.duplicate_groups = jobs.duplicate_groups.get();
  s.clean_result = jobs.clean_result.get();
  return s;
}

// ctx is built from the member ticket, not from t, which is moved from by then; this works because
// ticket is declared before ctx. The path callback keeps a reference to slot, so the slot must
// outlive the run.
SlotRun::SlotRun(JobSlot& slot, JobTicket t)
    : ticket(std::move(t)),
      ctx{*ticket.cancel, *ticket.files, *ticket.bytes,
          [&slot, gen = ticket.generation](const std::string& path) { slot.set_current_path(gen, path); }} {}

std::vector<RuleDef> select_rules_by_id(const std::vector<RuleDef>& rules, const std::vector<std::string>& ids) {
  // As a set, an id requested twice selects its rule once, and an id without a rule selects
  // nothing.
  const std::set<std::string> wanted(ids.begin(), ids.end());
  std::vector<RuleDef> out;
  for (const auto& r : rules)
    if (wanted.count(r.id)) out.push_back(r);
  return out;
}

Status start_worker(JobSlot& slot, const JobTicket& ticket, std::uint64_t total, std::function<void()> body) {
  try {
    // The thread holds slot by reference, so body must keep the slot's owner alive, as the callers
    // here do by capturing the jobs pointer. The catch blocks are needed because an exception that
    // leaves a thread function ends the process.
    std::thread([&slot, ticket, total, body = std::move(body)] {
      try {
        platform::lower_current_thread_priority();
        body();
      } catch (const std::exception& e) {
        slot.finish(ticket.generation, 0, total, ticket.cancel->load(), fmt::format("작업 오류: {}", e.what()));
      } catch (...) {
        slot.finish(ticket.generation, 0, total, ticket.cancel->load(), std::string("작업 오류: 알 수 없는 예외"));
      }
    }).detach();
  } catch (const std::exception& e) {
    const std::string text = fmt::format("작업 스레드 시작 실패: {}", e.what());
    // begin has already marked the slot as running; without this call it would stay so and later
    // starts would be refused.
    slot.finish(ticket.generation, 0, total, false, text);
    return fail(text);
  }
  return ok_status();
}

namespace {

void sort_by_size(std::vector<CleanRule>& rules) {
  std::stable_sort(rules.begin(), rules.end(),
                   [](const CleanRule& a, const CleanRule& b) { return a.reclaimable_bytes > b.reclaimable_bytes; });
}

void rule_scan_thread(const std::shared_ptr<DiskJobs>& jobs, const std::vector<RuleDef>& rules, JobTicket ticket,
                      std::uint64_t total) {
  JobSlot& slot = jobs->scan_job;
  SlotRun run(slot, ticket);
  std::vector<CleanRule> done;
  done.reserve(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (!slot.current(ticket)) break;
    slot.set_step(ticket.generation, i, total, rules[i].name);
    done.push_back(evaluate_rule(rules[i], run.ctx));
    if (slot.generation() == ticket.generation) {
      // Sorting a copy keeps done in rule order, so ties come out the same in each published list.
      // Only the generation is tested, so a cancelled run still publishes the rule it was on.
      auto copy = done;
      sort_by_size(copy);
      jobs->rules.set(std::move(copy));
      slot.set_step(ticket.generation, i + 1, total, rules[i].name);
    }
  }
  slot.finish(ticket.generation, done.size(), total, ticket.cancel->load(), std::nullopt);
}

void clean_execution_thread(const std::shared_ptr<DiskJobs>& jobs, const std::vector<RuleDef>& rules,
                            JobTicket ticket, std::uint64_t total, bool dry_run) {
  JobSlot& slot = jobs->clean_job;
  SlotRun run(slot, ticket);
  auto last_report = Clock::now();
  CleanResult result;
  result.dry_run = dry_run;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (!slot.current(ticket)) break;
    slot.set_step(ticket.generation, i, total, rules[i].name);
    CleanOutcome o;
    if (dry_run) {
      // What the clean will have to skip, the preview shows as skipped.
      DeleteTally unread;
      run.ctx.unread = &unread;
      const CleanRule r = evaluate_rule(rules[i], run.ctx);
      // unread is local to this branch, so the context's pointer to it is cleared before it goes
      // out of scope.
      run.ctx.unread = nullptr;
      o.id = rules[i].id;
      o.name = rules[i].name;
      o.deleted_items = r.target_item_count;
      o.freed_bytes = r.reclaimable_bytes;
      o.skipped_locked = unread.skipped;
      o.errors = std::move(unread.messages);
    } else {
      o = execute_rule(rules[i], run.ctx, last_report);
    }
    result.total_freed_bytes += o.freed_bytes;
    result.total_deleted_items += o.deleted_items;
    result.total_skipped_locked += o.skipped_locked;
    result.outcomes.push_back(std::move(o));
    slot.set_step(ticket.generation, i + 1, total, dry_run ? rules[i].name : std::string());
  }
  // Counted before the move below takes outcomes away.
  const std::uint64_t completed = result.outcomes.size();
  if (slot.generation() == ticket.generation) jobs->clean_result.set(std::move(result));
  slot.finish(ticket.generation, completed, total, ticket.cancel->load(), std::nullopt);
}

}  // namespace

Status start_cleaner_scan(const std::shared_ptr<DiskJobs>& jobs) {
  if (jobs->scan_job.snapshot().running) return fail("이미 규칙 스캔이 실행 중입니다.");
  // Shared, because the body goes into a std::function, whose copies then share this one list.
  auto rules = std::make_shared<std::vector<RuleDef>>(load_rules());
  const std::uint64_t total = rules->size();
  JobTicket ticket = jobs->scan_job.begin("규칙 기반 용량 스캔", total);
  jobs->rules.set({});
  return start_worker(jobs->scan_job, ticket, total,
                      [jobs, rules, ticket, total] { rule_scan_thread(jobs, *rules, ticket, total); });
}

Status start_clean_execution(const std::shared_ptr<DiskJobs>& jobs, const std::vector<std::string>& rule_ids,
                             bool dry_run) {
  if (jobs->clean_job.snapshot().running) return fail("이미 정리 작업이 실행 중입니다.");
  // The rules are loaded afresh and picked by id, so the clean runs on the definitions of this
  // moment, not those of the last scan. When no id matches, total is 0 and the worker stores a
  // result without outcomes.
  auto selected = std::make_shared<std::vector<RuleDef>>(select_rules_by_id(load_rules(), rule_ids));
  const std::uint64_t total = selected->size();
  const std::string title =
      dry_run ? fmt::format("Dry-Run 미리보기 ({}개 규칙)", total) : fmt::format("디스크 정리 ({}개 규칙)", total);
  JobTicket ticket = jobs->clean_job.begin(title, total);
  return start_worker(jobs->clean_job, ticket, total, [jobs, selected, ticket, total, dry_run] {
    clean_execution_thread(jobs, *selected, ticket, total, dry_run);
  });
}

}  // namespace zov::cleaner
