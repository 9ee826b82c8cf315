// The process table both system-information implementations keep: what a
// refresh saw of each process turned into the entries of `SystemInfo`, with
// CPU usage from the growth of each process's CPU time between two full
// refreshes, new processes added, ended ones dropped, and a pid handed to
// another process (a different start time) treated as a new process.
//
// The system's part is only the sighting: the Linux side reads /proc, the
// Windows side a Toolhelp snapshot and the process times.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sysinfo.hpp"

namespace zov::platform {

// What one look at one process found.
struct ProcessSighting {
  std::uint32_t pid = 0;
  std::uint64_t start = 0;     // when it started, in the system's unit: tells a reused pid apart
  std::uint64_t cpu_time = 0;  // its CPU time so far, in the unit of the refresh's `elapsed`
  bool timed = true;           // cpu_time could be measured
  std::uint64_t memory_bytes = 0;
  // The system's own short name; the display name is resolved again only
  // when this changes (or the process is new).
  std::string_view name_key;
  std::uint32_t parent_pid = 0;
};

class ProcessTable {
 public:
  // One full refresh. `elapsed` is the time one processor had since the
  // previous full refresh, in cpu_time's unit (0 or less: unknown, no usage).
  // Sightings come in ascending pid order; every process not seen is gone.
  class Refresh {
   public:
    // `resolve` gives the display name of a new process (or a renamed one).
    template <class Resolve>
    void see(const ProcessSighting& s, Resolve&& resolve) {
      while (old_ < t_.old_entries_.size() && t_.old_entries_[old_].pid < s.pid) ++old_;
      const bool known = old_ < t_.old_entries_.size() && t_.old_entries_[old_].pid == s.pid &&
                         t_.old_state_[old_].start == s.start;
      if (known) {
        ProcessEntry& was = t_.old_entries_[old_];
        State& st = t_.old_state_[old_];
        float usage = 0.0f;
        if (st.has_baseline && s.timed && elapsed_ > 0.0 && s.cpu_time >= st.cpu_time)
          usage = static_cast<float>(static_cast<double>(s.cpu_time - st.cpu_time) / elapsed_ * 100.0);
        if (st.name_key != s.name_key) {
          was.name = resolve();
          st.name_key.assign(s.name_key);
        }
        was.cpu_usage = usage;
        was.memory_bytes = s.memory_bytes;
        was.parent_pid = s.parent_pid;
        st.cpu_time = s.cpu_time;
        st.has_baseline = s.timed;
        t_.entries_.push_back(std::move(was));
        t_.state_.push_back(std::move(st));
      } else {
        t_.entries_.push_back(ProcessEntry{s.pid, resolve(), 0.0f, s.memory_bytes, s.parent_pid});
        t_.state_.push_back(State{s.start, s.cpu_time, s.timed, std::string(s.name_key)});
      }
    }

    Refresh(const Refresh&) = delete;
    Refresh& operator=(const Refresh&) = delete;
    ~Refresh() {
      t_.old_entries_.clear();
      t_.old_state_.clear();
    }

   private:
    friend class ProcessTable;
    Refresh(ProcessTable& t, double elapsed) : t_(t), elapsed_(elapsed) {}
    ProcessTable& t_;
    double elapsed_;
    std::size_t old_ = 0;
  };

  // The table fills again in pid order; the old one serves as the baseline.
  Refresh begin_refresh(double elapsed, std::size_t expected_count = 0) {
    old_entries_.swap(entries_);
    old_state_.swap(state_);
    entries_.clear();
    state_.clear();
    entries_.reserve(std::max(expected_count, old_entries_.size()));
    state_.reserve(std::max(expected_count, old_entries_.size()));
    return Refresh(*this, elapsed);
  }

  // One process, presence and name only (its usage baseline waits for the
  // next full refresh). Answers true.
  template <class Resolve>
  bool see_one(const ProcessSighting& s, Resolve&& resolve) {
    const std::size_t i = index_of(s.pid);
    const bool in_table = i < entries_.size() && entries_[i].pid == s.pid;
    if (in_table && state_[i].start == s.start) {
      if (state_[i].name_key != s.name_key) {
        entries_[i].name = resolve();
        state_[i].name_key.assign(s.name_key);
      }
      entries_[i].parent_pid = s.parent_pid;
      return true;
    }
    ProcessEntry entry{s.pid, resolve(), 0.0f, 0, s.parent_pid};
    State st{s.start, 0, false, std::string(s.name_key)};
    if (in_table) {  // the pid now names another process
      entries_[i] = std::move(entry);
      state_[i] = std::move(st);
    } else {
      entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(i), std::move(entry));
      state_.insert(state_.begin() + static_cast<std::ptrdiff_t>(i), std::move(st));
    }
    return true;
  }

  // The process has ended (or cannot be seen): out of the table. Answers false.
  bool drop(std::uint32_t pid) {
    const std::size_t i = index_of(pid);
    if (i < entries_.size() && entries_[i].pid == pid) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      state_.erase(state_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return false;
  }

  void clear() {
    entries_.clear();
    state_.clear();
  }

  // Ascending pid order.
  const std::vector<ProcessEntry>& entries() const { return entries_; }
  const ProcessEntry* find(std::uint32_t pid) const {
    const std::size_t i = index_of(pid);
    return i < entries_.size() && entries_[i].pid == pid ? &entries_[i] : nullptr;
  }
  // The start the table saw for this pid: a kill aims at that process only.
  std::optional<std::uint64_t> start_of(std::uint32_t pid) const {
    const std::size_t i = index_of(pid);
    if (i < entries_.size() && entries_[i].pid == pid) return state_[i].start;
    return std::nullopt;
  }

 private:
  struct State {
    std::uint64_t start = 0;
    std::uint64_t cpu_time = 0;
    bool has_baseline = false;  // cpu_time was measured by a full refresh
    std::string name_key;
  };

  std::size_t index_of(std::uint32_t pid) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), pid,
                               [](const ProcessEntry& e, std::uint32_t p) { return e.pid < p; });
    return static_cast<std::size_t>(it - entries_.begin());
  }

  std::vector<ProcessEntry> entries_;
  std::vector<State> state_;  // parallel to entries_
  std::vector<ProcessEntry> old_entries_;
  std::vector<State> old_state_;
};

}  // namespace zov::platform
