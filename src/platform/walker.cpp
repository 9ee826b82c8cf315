#include "platform/walker.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace zov::platform::fs {
namespace {

// A folder still to list. It holds its parent open while few folders are
// held; past that it is opened again from the start of the walk, one
// component at a time and never through a link, so the descriptors held stay
// bounded however deep or wide the tree is.
struct Work {
  std::shared_ptr<Dir> parent;  // null and no `dir`: reopen from the start
  std::shared_ptr<Dir> dir;
  Path name;
  PathChain::Ptr full;
  std::size_t depth;
};

constexpr long kMaxHeldDirs = 64;     // folders kept open for pending work
constexpr std::size_t kMaxQueued = 64;  // listings waiting for the consumer

using Batch = std::vector<WalkEntry>;

class WalkState {
 public:
  WalkState(FileSystem& fs, const WalkOptions& options, const Path& root) : fs_(fs), options_(options), root_path_(root) {}

  // The start, held for the whole walk (reopening goes through it).
  void set_root(std::unique_ptr<Dir> dir) { root_ = hold(std::move(dir)); }
  std::shared_ptr<Dir> root() const { return root_; }
  // Producers wait for the consumer (only when they run on threads of their own).
  void set_bounded(bool on) { bounded_ = on; }

  std::shared_ptr<Dir> hold(std::unique_ptr<Dir> dir) {
    held_.fetch_add(1, std::memory_order_relaxed);
    return std::shared_ptr<Dir>(dir.release(), [this](Dir* d) {
      delete d;
      held_.fetch_sub(1, std::memory_order_relaxed);
    });
  }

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
    out_cv_.wait(lock, [&] { return !out_.empty() || pending_ == 0 || stop_; });
    if (out_.empty()) return false;
    out = std::move(out_.front());
    out_.pop_front();
    space_cv_.notify_all();
    return true;
  }

  bool try_batch(Batch& out) {
    std::lock_guard lock(mu_);
    if (out_.empty()) return false;
    out = std::move(out_.front());
    out_.pop_front();
    space_cv_.notify_all();
    return true;
  }

  void stop() {
    std::lock_guard lock(mu_);
    stop_ = true;
    work_cv_.notify_all();
    out_cv_.notify_all();
    space_cv_.notify_all();
  }

 private:
  // Opens a folder again from the start, component by component.
  FsResult<std::unique_ptr<Dir>> reopen(const PathChain::Ptr& full) {
    const Path rel = Path(full->text()).lexically_relative(root_path_);
    std::unique_ptr<Dir> cur;
    for (const Path& c : rel) {
      auto next = fs_.open_child(cur ? *cur : *root_, c);
      if (!next) return next.error();
      cur = std::move(next.value());
    }
    if (!cur) return FsError{0, "not below the start: " + path_text(Path(full->text()))};
    return cur;
  }

  void process(Work& w) {
    Batch batch;
    if (!w.dir) {
      auto opened = w.parent ? fs_.open_child(*w.parent, w.name) : reopen(w.full);
      if (!opened) {
        batch.push_back(WalkEntry{w.full, w.depth, std::nullopt, opened.error()});
        finish(std::move(batch));
        return;
      }
      w.dir = hold(std::move(opened.value()));
    }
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
    const bool keep_open = held_.load(std::memory_order_relaxed) < kMaxHeldDirs;
    for (DirEntry& e : entries) {
      PathChain::Ptr full = PathChain::child(w.full, e.name.native());
      if (e.meta && e.meta->is_dir && !e.meta->is_reparse)
        children.push_back(Work{keep_open ? w.dir : nullptr, nullptr, e.name, full, w.depth + 1});
      batch.push_back(WalkEntry{std::move(full), w.depth + 1, e.meta, std::move(e.error)});
    }
    w.dir.reset();
    std::unique_lock lock(mu_);
    if (bounded_) space_cv_.wait(lock, [&] { return stop_ || out_.size() < kMaxQueued; });
    for (Work& c : children) {
      ++pending_;
      work_.push_back(std::move(c));
    }
    if (!children.empty()) work_cv_.notify_all();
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
  Path root_path_;
  std::atomic<long> held_{0};  // before root_: the folders' deleters count down here
  std::shared_ptr<Dir> root_;
  bool bounded_ = false;
  std::mutex mu_;
  std::condition_variable work_cv_;
  std::condition_variable out_cv_;
  std::condition_variable space_cv_;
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
    visit(WalkEntry{PathChain::start(root.native()), 0, std::nullopt, meta.error()});
    return;
  }
  const bool enter = meta->is_dir && !meta->is_symlink;
  if (!visit(WalkEntry{PathChain::start(root.native()), 0, meta.value(), {}}) || !enter) return;
  auto dir = fs.open_dir(root);
  if (!dir) {
    visit(WalkEntry{PathChain::start(root.native()), 0, std::nullopt, dir.error()});
    return;
  }
  walk_open(fs, std::move(dir.value()), root, options, visit);
}

void walk_child(FileSystem& fs, Dir& parent, const Path& name, const Path& shown, const WalkOptions& options,
                const std::function<bool(const WalkEntry&)>& visit) {
  auto meta = fs.stat_child(parent, name);
  if (!meta) {
    visit(WalkEntry{PathChain::start(shown.native()), 0, std::nullopt, meta.error()});
    return;
  }
  const bool enter = meta->is_dir && !meta->is_symlink && !meta->is_reparse;
  if (!visit(WalkEntry{PathChain::start(shown.native()), 0, meta.value(), {}}) || !enter) return;
  auto dir = fs.open_child(parent, name);
  if (!dir) {
    visit(WalkEntry{PathChain::start(shown.native()), 0, std::nullopt, dir.error()});
    return;
  }
  walk_open(fs, std::move(dir.value()), shown, options, visit);
}

void walk_open(FileSystem& fs, std::unique_ptr<Dir> start, const Path& root, const WalkOptions& options,
               const std::function<bool(const WalkEntry&)>& visit) {
  WalkState state(fs, options, root);
  state.set_root(std::move(start));
  state.set_bounded(true);
  state.add_work(Work{nullptr, state.root(), {}, PathChain::start(root.native()), 0});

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
    state.set_bounded(false);  // no other thread could make room
    while (go_on) {
      while (go_on && state.try_batch(batch)) go_on = consume(batch);
      if (!go_on || !state.step_inline()) break;
    }
    while (go_on && state.try_batch(batch)) go_on = consume(batch);
  } else {
    while (go_on && state.next_batch(batch)) go_on = consume(batch);
  }
  state.stop();
  for (auto& t : pool) t.join();
}

}  // namespace zov::platform::fs
