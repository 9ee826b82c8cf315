/*
 * Looks a command up by name and runs its body on the calling thread or as a task in the blocking
 * pool. On both paths the answer callback moves out of the call into an AnswerGuard, which passes
 * on the first result it gets. An unknown name returns before that move, so the caller still holds
 * an unused callback.
 */
#include "app/bridge.hpp"

#include <atomic>
#include <functional>
#include <memory>

#include <fmt/format.h>

#include "common/thread_pool.hpp"

namespace zov::app {
namespace {

// Answers a call exactly once. Whatever path a call takes (success, failure,
// an exception, a task that never ran), the last owner answers if nobody has.
class AnswerGuard {
 public:
  AnswerGuard(std::function<void(bool, std::string)> answer, std::string fallback)
      : answer_(std::move(answer)), fallback_(std::move(fallback)) {}
  ~AnswerGuard() { finish(false, fallback_); }
  AnswerGuard(const AnswerGuard&) = delete;
  AnswerGuard& operator=(const AnswerGuard&) = delete;

  void finish(bool ok, std::string body) {
    // The exchange lets the first caller through; the destructor's later call finds true and
    // returns.
    if (done_.exchange(true)) return;
    // The destructor comes through here too, and an exception escaping it would end the process.
    try {
      if (answer_) answer_(ok, std::move(body));
    } catch (...) {
    }
  }

 private:
  std::function<void(bool, std::string)> answer_;
  std::string fallback_;
  std::atomic<bool> done_{false};
};

std::string task_failure_text(const cmd::Command& command, const std::string& reason) {
  // With the template "설정 저장 오류: {}" and the reason "x" the text is "설정 저장 오류: x"; an empty
  // template passes the reason on as it is.
  if (command.task_failure.empty()) return reason;
  return fmt::format(fmt::runtime(command.task_failure), reason);
}

void run_body(const cmd::Command& command, const cmd::Call& call, const platform::InvokeArgs& payload,
              AnswerGuard& guard) {
  auto answer = command.run_call(call, std::get_if<json::Value>(&payload));
  if (answer)
    guard.finish(true, std::move(answer).value());
  else
    guard.finish(false, answer.error());
}

}  // namespace

std::string command_not_found(std::string_view name) { return fmt::format("Command {} not found", name); }

cmd::Call make_call(const App& app, std::string window_label) {
  cmd::Call call;
  call.window_label = std::move(window_label);
  // Holds its own copy of the handle, so a task can still emit after invoke_handler has returned.
  call.emit = [app](std::string_view event, const json::Json& payload) {
    try {
      app.shell().emit_event(event, json::dump_compact(payload));
    } catch (...) {
    }
  };
  return call;
}

bool invoke_handler(const App& app, platform::InvokeCall& call) {
  auto command = cmd::registry().find(call.command);
  if (!command) return false;

  if (command->run == cmd::RunMode::Now) {
    AnswerGuard guard(std::move(call.answer), "명령 처리 중 응답이 없습니다");
    try {
      run_body(*command, make_call(app, call.window_label), call.args, guard);
    } catch (...) {
      guard.finish(false, describe_current_exception());
    }
    return true;
  }

  // The guard's fallback covers a task that the pool drops without running.
  auto guard = std::make_shared<AnswerGuard>(std::move(call.answer),
                                             task_failure_text(*command, "작업이 실행되지 못하고 취소되었습니다"));
  // The task owns all it needs, because the call belongs to the caller and may be gone when the
  // pool gets to it. Once this function returns, the task holds the last reference to the guard,
  // so dropping it unrun sends the fallback.
  BlockingPool::shared().submit([command = std::move(*command), c = make_call(app, call.window_label),
                                 payload = std::move(call.args), guard]() mutable {
    try {
      run_body(command, c, payload, *guard);
    } catch (...) {
      guard->finish(false, task_failure_text(command, describe_current_exception()));
    }
  });
  return true;
}

}  // namespace zov::app
