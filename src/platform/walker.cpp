/*
 * Walks a directory tree with worker threads that list folders while the calling thread hands the
 * results to the visitor. Folders to list sit in one shared queue and finished listings in
 * another, both guarded by one mutex. A worker takes a folder, lists it, then queues its
 * subfolders and its batch of entries together. The walk ends when no folder is queued or being
 * listed, or when the visitor returns false. If no thread can be started, the calling thread
 * alternates between listing and visiting.
 */
#include "platform/walker.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace zov::platform::fs {
namespace {

struct Work {
  // Keeps the parent folder open until this one has been opened relative to it.
  std::shared_ptr<Dir> parent;  // null: `dir` is already open
  std::shared_ptr<Dir> dir;
  Path name;
  Path full;
  std::size_t depth;
};

using Batch = std::vector<WalkEntry>;

class WalkState {
 public:
  // Both arguments are kept by reference, so they must outlive the state.
  WalkState(FileSystem& fs, const WalkOptions& options) : fs_(fs), options_(options) {}

  void add_work(Work w) {
    std::lock_guard lock(mu_);
    ++pending_;
    work_.push_back(std::move(w));
    work_cv_.notify_one();
  }

  // Worker loop: one folder at a time until no work is left or the walk stops.
  void run_worker() {
    for (;;) {
      Work w;
      {
        std::unique_lock lock(mu_);
        // An empty queue is not the end while another worker is listing, since that worker may
        // still add subfolders; only pending_ at zero proves nothing more can come.
        work_cv_.wait(lock, [&] { return stop_ || !work_.empty() || pending_ == 0; });
        if (stop_ || work_.empty()) return;
        w = std::move(work_.back());  // depth first: few folders held open at once
        work_.pop_back();
      }
      process(w);
    }
  }

  // Runs the work on the calling thread (when no worker could be started).
  bool step_inline() {
    Work w;
    {
      std::lock_guard lock(mu_);
      if (stop_ || work_.empty()) return false;
      w = std::move(work_.back());
      work_.pop_back();
    }
    process(w);
    return true;
  }

  // Next listing for the consumer; false when the walk is over.
  bool next_batch(Batch& out) {
    std::unique_lock lock(mu_);
    // Batches still queued are delivered even after pending_ reaches zero, because the end is
    // reported only once out_ is empty.
    out_cv_.wait(lock, [&] { return !out_.empty() || pending_ == 0 || stop_; });
    if (out_.empty()) return false;
    out = std::move(out_.front());
    out_.pop_front();
    return true;
  }

  // Never waits: without workers nobody else could fill the queue, so false only means a folder
  // must be listed first.
  bool try_batch(Batch& out) {
    std::lock_guard lock(mu_);
    if (out_.empty()) return false;
    out = std::move(out_.front());
    out_.pop_front();
    return true;
  }

  void stop() {
    std::lock_guard lock(mu_);
    stop_ = true;
    work_cv_.notify_all();
    out_cv_.notify_all();
  }

 private:
  // Every path through here ends in exactly one push_locked, which gives back the count this work
  // item took when it was queued.
  void process(Work& w) {
    Batch batch;
    if (!w.dir) {
      auto opened = fs_.open_child(*w.parent, w.name);
      if (!opened) {
        batch.push_back(WalkEntry{w.full, w.depth, std::nullopt, opened.error()});
        finish(std::move(batch));
        return;
      }
      w.dir = std::shared_ptr<Dir>(std::move(opened.value()));
    }
    // Lets the parent's handle close once the last sibling waiting on it has been opened.
    w.parent.reset();
    auto listing = fs_.list(*w.dir);
    if (!listing) {
      batch.push_back(WalkEntry{w.full, w.depth, std::nullopt, listing.error()});
      finish(std::move(batch));
      return;
    }
    std::vector<DirEntry>& entries = listing.value();
    if (options_.filter) options_.filter(entries);
    batch.reserve(entries.size());
    std::vector<Work> children;
    for (DirEntry& e : entries) {
      Path full = w.full / e.name;
      // Entries without metadata and reparse points are still reported but never entered, which
      // keeps links from causing loops.
      if (e.meta && e.meta->is_dir && !e.meta->is_reparse)
        children.push_back(Work{w.dir, nullptr, e.name, full, w.depth + 1});
      batch.push_back(WalkEntry{std::move(full), w.depth + 1, e.meta, std::move(e.error)});
    }
    std::lock_guard lock(mu_);
    for (Work& c : children) {
      ++pending_;
      work_.push_back(std::move(c));
    }
    if (!children.empty()) work_cv_.notify_all();
    // The folder's own count drops only after its children are counted, under the same lock. With
    // three subfolders and nothing else pending, the count goes 1, 4, 3 and never shows a false
    // zero.
    push_locked(std::move(batch));
  }

  void finish(Batch batch) {
    std::lock_guard lock(mu_);
    push_locked(std::move(batch));
  }

  // The caller must hold mu_. An empty batch is not queued, yet the consumer is still woken, as
  // this may have been the last folder.
  void push_locked(Batch batch) {
    if (!batch.empty()) out_.push_back(std::move(batch));
    --pending_;
    if (pending_ == 0) work_cv_.notify_all();
    out_cv_.notify_one();
  }

  FileSystem& fs_;
  const WalkOptions& options_;
  std::mutex mu_;
  std::condition_variable work_cv_;
  std::condition_variable out_cv_;
  std::vector<Work> work_;
  std::deque<Batch> out_;
  // Folders queued or being listed, not just those in work_.
  std::size_t pending_ = 0;
  bool stop_ = false;
};

}  // namespace

void walk(FileSystem& fs, const Path& root, const WalkOptions& options,
          const std::function<bool(const WalkEntry&)>& visit) {
  auto meta = fs.stat(root, Follow::No);
  if (!meta) {
    visit(WalkEntry{root, 0, std::nullopt, meta.error()});
    return;
  }
  const bool enter = meta->is_dir && !meta->is_symlink;
  // The visitor's answer comes first, so returning false on the start means its folder is never
  // opened.
  if (!visit(WalkEntry{root, 0, meta.value(), {}}) || !enter) return;
  auto dir = fs.open_dir(root);
  if (!dir) {
    visit(WalkEntry{root, 0, std::nullopt, dir.error()});
    return;
  }

  WalkState state(fs, options);
  state.add_work(Work{nullptr, std::shared_ptr<Dir>(std::move(dir.value())), {}, root, 0});

  std::vector<std::thread> pool;
  const unsigned n = options.threads == 0 ? 1 : options.threads;
  for (unsigned i = 0; i < n; ++i) {
    try {
      pool.emplace_back([&state] { state.run_worker(); });
    } catch (...) {
      break;  // fewer threads; with none the calling thread does the listing
    }
  }

  Batch batch;
  bool go_on = true;
  auto consume = [&](Batch& b) {
    for (const WalkEntry& e : b) {
      if (!visit(e)) return false;
    }
    return true;
  };
  if (pool.empty()) {
    while (go_on) {
      while (go_on && state.try_batch(batch)) go_on = consume(batch);
      if (!go_on || !state.step_inline()) break;
    }
    while (go_on && state.try_batch(batch)) go_on = consume(batch);
  } else {
    while (go_on && state.next_batch(batch)) go_on = consume(batch);
  }
  // Needed when the visitor ended the walk early: workers drop the queued folders and finish only
  // the one in hand. The joins must come before state is destroyed, since the threads use it by
  // reference.
  state.stop();
  for (auto& t : pool) t.join();
}

}  // namespace zov::platform::fs
