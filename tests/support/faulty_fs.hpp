// A file system that passes every call to the real one, except the failures
// a test plants (operation X on a path fails with error E) and, when asked,
// listings in reverse order. Installed as the process's file system for the
// scope of the object; the previous one comes back afterwards.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/fs.hpp"

namespace zov::test {

namespace pfs = zov::platform::fs;

// ListEntry: the entry reads as an error in its folder's listing.
enum class FsOp { Stat, OpenDir, List, ListEntry, StatChild, RemoveFile, RemoveDir, ClearReadonly };

class FaultyFs final : public pfs::FileSystem {
 public:
  FaultyFs() : inner_(pfs::file_system()), previous_(pfs::set_file_system_for_tests(this)) {}
  ~FaultyFs() override { pfs::set_file_system_for_tests(previous_); }
  FaultyFs(const FaultyFs&) = delete;
  FaultyFs& operator=(const FaultyFs&) = delete;

  // `op` on `path` (compared as text after the path is made generic) fails with `code`.
  void fail(FsOp op, const pfs::Path& path, int code) {
    std::lock_guard lock(mu_);
    faults_[{op, key(path)}] = code;
  }
  void reverse_listings(bool on) { reverse_ = on; }
  int hits() const { return hits_; }

  pfs::FsResult<pfs::FileMeta> stat(const pfs::Path& p, pfs::Follow f) override {
    if (auto e = fault(FsOp::Stat, p)) return *e;
    return inner_.stat(p, f);
  }
  pfs::FsResult<std::unique_ptr<pfs::Dir>> open_dir(const pfs::Path& p) override {
    if (auto e = fault(FsOp::OpenDir, p)) return *e;
    return inner_.open_dir(p);
  }
  pfs::FsResult<std::unique_ptr<pfs::Dir>> open_child(pfs::Dir& d, const pfs::Path& n) override {
    if (auto e = fault(FsOp::OpenDir, d.path() / n)) return *e;
    return inner_.open_child(d, n);
  }
  pfs::FsResult<std::vector<pfs::DirEntry>> list(pfs::Dir& d) override {
    if (auto e = fault(FsOp::List, d.path())) return *e;
    auto r = inner_.list(d);
    if (!r) return r;
    for (auto& entry : r.value()) {
      if (auto e = fault(FsOp::ListEntry, d.path() / entry.name)) {
        entry.meta.reset();
        entry.error = *e;
      }
    }
    if (reverse_) std::reverse(r.value().begin(), r.value().end());
    return r;
  }
  pfs::FsResult<pfs::FileMeta> stat_child(pfs::Dir& d, const pfs::Path& n) override {
    if (auto e = fault(FsOp::StatChild, d.path() / n)) return *e;
    return inner_.stat_child(d, n);
  }
  pfs::FsStatus remove_child_file(pfs::Dir& d, const pfs::Path& n) override {
    if (auto e = outside(d)) return *e;
    if (auto e = fault(FsOp::RemoveFile, d.path() / n)) return *e;
    return inner_.remove_child_file(d, n);
  }
  pfs::FsStatus remove_child_dir(pfs::Dir& d, const pfs::Path& n) override {
    if (auto e = outside(d)) return *e;
    if (auto e = fault(FsOp::RemoveDir, d.path() / n)) return *e;
    return inner_.remove_child_dir(d, n);
  }
  pfs::FsStatus clear_readonly_child(pfs::Dir& d, const pfs::Path& n) override {
    if (auto e = outside(d)) return *e;
    if (auto e = fault(FsOp::ClearReadonly, d.path() / n)) return *e;
    return inner_.clear_readonly_child(d, n);
  }
  pfs::FsResult<pfs::Reached> reach(const pfs::Path& p) override {
    auto r = inner_.reach(p);
    if (after_reach_) std::exchange(after_reach_, {})();
    return r;
  }
  pfs::FsStatus rename_child(pfs::Dir& from, const pfs::Path& n, pfs::Dir& to, const pfs::Path& nn) override {
    if (auto e = outside(from)) return *e;
    return inner_.rename_child(from, n, to, nn);
  }
  pfs::FsStatus remove_reached(pfs::Reached& r) override {
    if (auto e = outside(*r.parent)) return *e;
    return inner_.remove_reached(r);
  }

  // Every change outside `root` (and `also`) is refused and counted: a test
  // whose code under test went wrong still cannot touch the machine.
  void confine_changes_to(const pfs::Path& root, const pfs::Path& also = {}) {
    confined_ = {key(root), also.empty() ? std::string() : key(also)};
  }
  int violations() const { return violations_; }

  // Runs once, right after the next path has been resolved and before
  // anything is judged or done with it: a second party's move in that gap.
  void after_next_reach(std::function<void()> f) { after_reach_ = std::move(f); }

 private:
  static std::string key(const pfs::Path& p) {
    std::string s = pfs::path_text(p.lexically_normal());
    if (s.starts_with("\\\\?\\")) s.erase(0, 4);
    std::replace(s.begin(), s.end(), '\\', '/');
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  std::optional<pfs::FsError> outside(pfs::Dir& d) {
    if (confined_.first.empty()) return std::nullopt;
    const std::string k = key(d.path());
    for (const auto& root : {confined_.first, confined_.second})
      if (!root.empty() && (k == root || k.starts_with(root + "/"))) return std::nullopt;
    std::lock_guard lock(mu_);
    ++violations_;
    return pfs::FsError{1, pfs::os_error_text(1)};
  }
  std::optional<pfs::FsError> fault(FsOp op, const pfs::Path& p) {
    std::lock_guard lock(mu_);
    auto it = faults_.find({op, key(p)});
    if (it == faults_.end()) return std::nullopt;
    ++hits_;
    return pfs::FsError{it->second, pfs::os_error_text(it->second)};
  }

  pfs::FileSystem& inner_;
  pfs::FileSystem* previous_;  // the replacement displaced, put back at the end
  std::mutex mu_;
  std::map<std::pair<FsOp, std::string>, int> faults_;
  bool reverse_ = false;
  std::function<void()> after_reach_;
  std::pair<std::string, std::string> confined_;
  int violations_ = 0;
  int hits_ = 0;
};

}  // namespace zov::test
