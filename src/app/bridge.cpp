#include "app/bridge.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "common/command.hpp"
#include "common/thread_pool.hpp"

namespace zov::app {
namespace {

struct Registry {
  std::shared_mutex mu;
  std::unordered_map<std::string, CommandImpl> bodies;
};

Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

std::optional<CommandImpl> find_impl(std::string_view name) {
  auto& r = registry();
  std::shared_lock lock(r.mu);
  auto it = r.bodies.find(std::string(name));
  if (it == r.bodies.end()) return std::nullopt;
  return it->second;
}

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
    if (done_.exchange(true)) return;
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

std::string task_failure_text(const CommandSpec& spec, const std::string& reason) {
  if (spec.task_failure.empty()) return reason;
  return fmt::format(fmt::runtime(spec.task_failure), reason);
}

Result<ArgValue> read_one(const CommandSpec& spec, const ArgSpec& arg, const CommandImpl& impl,
                          const json::Value* v) {
  auto missing = [&]() -> Result<ArgValue> {
    return fail(fmt::format("command {} missing required key {}", spec.name, arg.key));
  };
  const bool absent_or_null = v == nullptr || v->is_null();
  switch (arg.type) {
    case ArgType::OptText: {
      if (absent_or_null) return ArgValue(std::optional<std::string>{});
      auto r = json::read_string(*v);
      if (!r) return fail(r.error());
      return ArgValue(std::optional<std::string>(std::move(r).value()));
    }
    case ArgType::OptBool: {
      if (absent_or_null) return ArgValue(std::optional<bool>{});
      auto r = json::read_bool(*v);
      if (!r) return fail(r.error());
      return ArgValue(std::optional<bool>(r.value()));
    }
    default:
      break;
  }
  if (v == nullptr) return missing();
  switch (arg.type) {
    case ArgType::Text: {
      auto r = json::read_string(*v);
      if (!r) return fail(r.error());
      return ArgValue(std::move(r).value());
    }
    case ArgType::U32: {
      auto r = json::read_uint<std::uint32_t>(*v);
      if (!r) return fail(r.error());
      return ArgValue(static_cast<std::uint64_t>(r.value()));
    }
    case ArgType::U64: {
      auto r = json::read_uint<std::uint64_t>(*v);
      if (!r) return fail(r.error());
      return ArgValue(r.value());
    }
    case ArgType::Bool: {
      auto r = json::read_bool(*v);
      if (!r) return fail(r.error());
      return ArgValue(r.value());
    }
    case ArgType::TextList: {
      auto r = json::read_string_list(*v);
      if (!r) return fail(r.error());
      return ArgValue(std::move(r).value());
    }
    case ArgType::Record: {
      if (!impl.record_reader) return fail("no reader for this record");
      auto r = impl.record_reader(*v);
      if (!r) return fail(r.error());
      return ArgValue(std::move(r).value());
    }
    default:
      return missing();
  }
}

void run_body(const CommandSpec& spec, const CommandImpl& impl, const App& app, const std::string& window,
              const platform::InvokeArgs& payload, AnswerGuard& guard) {
  auto args = read_call_args(spec, impl, payload);
  if (!args) {
    guard.finish(false, args.error());
    return;
  }
  CommandContext ctx{app, window, std::move(args).value()};
  auto result = impl.body(ctx);
  if (result)
    guard.finish(true, json::dump_compact(result.value()));
  else
    guard.finish(false, result.error());
}

// Commands that a module declared with its own argument record and body.
bool invoke_declared(const CommandSpec& spec, const App& app, platform::InvokeCall& call) {
  auto command = cmd::registry().find(call.command);
  if (!command) return false;  // declared, but its module is not built
  cmd::Call c;
  c.window_label = call.window_label;
  c.emit = [app](std::string_view event, const json::Json& payload) {
    try {
      app.shell().emit_event(event, json::dump_compact(payload));
    } catch (...) {
    }
  };
  auto run = [command = std::move(*command), c = std::move(c),
              payload = std::move(call.args)](AnswerGuard& guard) mutable {
    const json::Value* v = std::get_if<json::Value>(&payload);
    auto answer = command.run_call(c, v);
    if (answer)
      guard.finish(true, std::move(answer).value());
    else
      guard.finish(false, answer.error());
  };
  if (spec.run == RunMode::Now) {
    AnswerGuard guard(std::move(call.answer), "명령 처리 중 응답이 없습니다");
    try {
      run(guard);
    } catch (...) {
      guard.finish(false, describe_current_exception());
    }
    return true;
  }
  auto guard = std::make_shared<AnswerGuard>(std::move(call.answer),
                                             task_failure_text(spec, "작업이 실행되지 못하고 취소되었습니다"));
  const CommandSpec* s = &spec;
  BlockingPool::shared().submit([s, run = std::move(run), guard]() mutable {
    try {
      run(*guard);
    } catch (...) {
      guard->finish(false, task_failure_text(*s, describe_current_exception()));
    }
  });
  return true;
}

}  // namespace

void register_command(std::string_view name, CommandImpl impl) {
  auto& r = registry();
  std::unique_lock lock(r.mu);
  r.bodies[std::string(name)] = std::move(impl);
}

bool is_registered(std::string_view name) { return find_impl(name).has_value(); }

std::string command_not_found(std::string_view name) { return fmt::format("Command {} not found", name); }

Result<CallArgs> read_call_args(const CommandSpec& spec, const CommandImpl& impl, const platform::InvokeArgs& args) {
  std::vector<ArgValue> values;
  values.reserve(spec.args.size());
  const json::Value* object = std::get_if<json::Value>(&args);
  for (const auto& arg : spec.args) {
    Result<ArgValue> value = fail("");
    if (object == nullptr) {
      value = fail(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                               spec.name, arg.key));
    } else {
      const json::Value* v = object->kind == json::Value::Kind::Object ? object->find(arg.key) : nullptr;
      value = read_one(spec, arg, impl, v);
    }
    if (!value)
      return fail(fmt::format("invalid args `{}` for command `{}`: {}", arg.key, spec.name, value.error()));
    values.push_back(std::move(value).value());
  }
  return CallArgs(std::move(values));
}

bool invoke_handler(const App& app, platform::InvokeCall& call) {
  const CommandSpec* spec = find_command_spec(call.command);
  if (spec == nullptr) return false;
  auto impl = find_impl(call.command);
  if (!impl) return invoke_declared(*spec, app, call);

  if (spec->run == RunMode::Now) {
    AnswerGuard guard(std::move(call.answer), "명령 처리 중 응답이 없습니다");
    try {
      run_body(*spec, *impl, app, call.window_label, call.args, guard);
    } catch (...) {
      guard.finish(false, describe_current_exception());
    }
    return true;
  }

  // The guard's fallback covers a task that the pool drops without running.
  auto guard = std::make_shared<AnswerGuard>(std::move(call.answer),
                                             task_failure_text(*spec, "작업이 실행되지 못하고 취소되었습니다"));
  BlockingPool::shared().submit([spec, impl = std::move(*impl), app, window = call.window_label,
                                 payload = std::move(call.args), guard]() mutable {
    try {
      run_body(*spec, impl, app, window, payload, *guard);
    } catch (...) {
      guard->finish(false, task_failure_text(*spec, describe_current_exception()));
    }
  });
  return true;
}

}  // namespace zov::app
