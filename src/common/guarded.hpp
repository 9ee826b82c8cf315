// A value shared between threads behind a lock of its own. Readers get a
// copy, writers swap the whole value in or change it in place; the lock is
// held only while the value is copied, moved or changed, never while a
// caller's own work (a callback that takes another lock) runs outside it.
#pragma once

#include <mutex>
#include <utility>

namespace zov {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T v) : value_(std::move(v)) {}

  T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(T v) {
    std::lock_guard lock(mu_);
    value_ = std::move(v);
  }
  // Puts `v` in place and answers the value it displaced.
  T exchange(T v) {
    std::lock_guard lock(mu_);
    return std::exchange(value_, std::move(v));
  }
  // Changes the value in place under the lock (no other writer can swap in a
  // value between the read and the write). `change` must not take a lock
  // that a holder of another one may wait on while calling back here.
  template <class F>
  decltype(auto) update(F&& change) {
    std::lock_guard lock(mu_);
    return change(value_);
  }
  // Looks at the value under the lock without copying it.
  template <class F>
  decltype(auto) read(F&& look) const {
    std::lock_guard lock(mu_);
    return look(static_cast<const T&>(value_));
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

}  // namespace zov
