// Fixture trees for the rule engine's and the disk tools' tests: files of
// chosen sizes and ages in a temporary folder, a rule over them, and the wait
// for a background job to finish.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cleaner_mod/disk_jobs.hpp"
#include "cleaner_mod/engine.hpp"
#include "support/scratch.hpp"

namespace zov::cleaner::testing {

namespace sfs = std::filesystem;
namespace pfs = platform::fs;

inline void make_file(const sfs::path& p, std::size_t size) {
  if (p.has_parent_path()) sfs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << std::string(size, 'z');
}

// Sets the last-write time to `days` days before now (negative: in the future).
inline void age(const sfs::path& p, double days) {
  const auto now = sfs::file_time_type::clock::now();
  sfs::last_write_time(p, now - std::chrono::duration_cast<sfs::file_time_type::duration>(
                                    std::chrono::duration<double>(days * 86400.0)));
}

inline RuleDef rule_on(const sfs::path& folder, std::string action) {
  RuleDef r;
  r.id = "t_" + action;
  r.name = "테스트 " + action;
  r.category = "테스트";
  r.path = platform::fs::path_text(folder);
  r.action = std::move(action);
  r.safety = "safe";
  r.description = "d";
  return r;
}

struct Job {
  Cancel cancel{false};
  Counter files{0};
  Counter bytes{0};
  RunContext ctx{cancel, files, bytes};
  Clock::time_point last = Clock::now();

  CleanRule evaluate(const RuleDef& r) { return evaluate_rule(r, ctx); }
  CleanOutcome execute(const RuleDef& r) { return execute_rule(r, ctx, last); }
};

// Polls until the slot's run has finished (bounded: a hung worker fails).
inline bool wait_idle(const JobSlot& slot) {
  for (int i = 0; i < 6000; ++i) {
    if (!slot.snapshot().running) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The working folder set to `dir` for a scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const sfs::path& dir) : old_(sfs::current_path()) { sfs::current_path(dir); }
  ~ScopedCwd() { sfs::current_path(old_); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  sfs::path old_;
};

class EngineTree : public ::testing::Test {
 protected:
  sfs::path at(const std::string& rel) const { return tmp_.path() / sfs::path(rel).make_preferred(); }
  void file(const std::string& rel, std::size_t size) { make_file(at(rel), size); }
  void dir(const std::string& rel) { sfs::create_directories(at(rel)); }
  bool exists(const std::string& rel) const {
    std::error_code ec;
    return sfs::exists(sfs::symlink_status(at(rel), ec));
  }
  test::TempDir tmp_;
};

}  // namespace zov::cleaner::testing
