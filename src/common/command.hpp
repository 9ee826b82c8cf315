// Commands declared next to their bodies. A module declares each of its
// commands once: name, run mode, task-failure text, a typed argument record
// (its field table carries the JSON keys) and the body, which receives the
// arguments already read and answers a typed value or its failure sentence.
//
//   struct TopProcessesArgs {
//     std::string sort_by;
//     std::uint64_t limit = 0;
//     static constexpr auto fields() {
//       using R = TopProcessesArgs;
//       return rec::table("TopProcessesArgs", rec::field("sortBy", &R::sort_by), rec::field("limit", &R::limit));
//     }
//   };
//   reg.add<TopProcessesArgs>("get_top_processes", cmd::Task, "프로세스 조회 오류: {}",
//                             [info](const TopProcessesArgs& a) { return top_processes(*info, a.sort_by, a.limit); });
//
// Arguments are read by key: an optional member may be absent or null, any
// other member must be given. The messages are the bridge's own:
// "invalid args `limit` for command `get_top_processes`: invalid type: ...".
// The application's bridge owns the list of names and the threads; this
// header is portable and knows neither.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/record.hpp"

namespace zov::cmd {

enum class RunMode { Now, Task };
inline constexpr RunMode Now = RunMode::Now;
inline constexpr RunMode Task = RunMode::Task;

// What a body may use of the application besides the state its module
// captured when it registered: the calling window and the page's events.
struct Call {
  std::string window_label;
  // Sends an event to the page; a failure to send is dropped. Never null.
  std::function<void(std::string_view event, const json::Json& payload)> emit =
      [](std::string_view, const json::Json&) {};
};

// The argument record of a command that takes none.
struct NoArgs {
  static constexpr auto fields() { return rec::table("NoArgs"); }
};

struct ArgInfo {
  std::string key;
  std::string kind;  // rec::kind of the member: "string", "u32", "string?", "AppSettings", ...
};

struct Command {
  std::string name;
  RunMode run = RunMode::Now;
  std::string task_failure;  // "시스템 정보 조회 오류: {}"; empty for immediate commands
  std::vector<ArgInfo> args;
  std::string answer;  // rec::kind of what a success answers: "SystemOverview", "ProcessInfo[]", "null", ...
  // Puts the records of the arguments and of the answer into a catalog.
  std::function<void(rec::Catalog&)> describe = [](rec::Catalog&) {};
  // Reads the arguments from the call's payload (null: a bytes payload),
  // runs the body and answers compact JSON or the failure sentence.
  std::function<Result<std::string>(const Call&, const json::Value* payload)> run_call;
};

// Reads a command's argument record by key.
template <rec::HasFields Args>
Result<Args> read_args(std::string_view command, const json::Value* payload) {
  Args args{};
  std::optional<std::string> error;
  rec::for_each_declaration<Args>([&](const auto& f) {
    if (error) return;
    using M = typename std::decay_t<decltype(f)>::Member;
    auto wrap = [&](const std::string& reason) {
      error = fmt::format("invalid args `{}` for command `{}`: {}", f.key, command, reason);
    };
    if (payload == nullptr) {
      wrap(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command,
                       f.key));
      return;
    }
    const json::Value* v = payload->kind == json::Value::Kind::Object ? payload->find(f.key) : nullptr;
    if (v == nullptr) {
      if constexpr (rec::is_optional_v<M>) {
        args.*(f.member) = std::nullopt;
      } else {
        wrap(fmt::format("command {} missing required key {}", command, f.key));
      }
      return;
    }
    auto r = rec::read<M>(*v);
    if (!r) {
      wrap(r.error());
      return;
    }
    args.*(f.member) = std::move(r).value();
  });
  if (error) return fail(*error);
  return args;
}

namespace detail {

template <class T>
struct result_value {
  using type = T;
};
template <class T>
struct result_value<Result<T>> {
  using type = T;
};

template <class T>
Result<std::string> answer_text(T&& value) {
  using V = std::decay_t<T>;
  if constexpr (requires { value.ok(); value.error(); }) {
    if (!value) return fail(value.error());
    using Inner = typename result_value<V>::type;
    return json::dump_compact(rec::Codec<Inner>::write(value.value()));
  } else {
    return json::dump_compact(rec::Codec<V>::write(value));
  }
}

template <class Args, class Body>
decltype(auto) call_body(Body& body, const Call& call, const Args& args) {
  if constexpr (std::is_invocable_v<Body&, const Call&, const Args&>)
    return body(call, args);
  else if constexpr (std::is_invocable_v<Body&, const Args&>)
    return body(args);
  else if constexpr (std::is_invocable_v<Body&, const Call&>)
    return body(call);
  else
    return body();
}

}  // namespace detail

// Declares a command with its body.
template <rec::HasFields Args, class Body>
Command make_command(std::string_view name, RunMode run, std::string_view task_failure, Body body) {
  Command c;
  c.name = std::string(name);
  c.run = run;
  c.task_failure = std::string(task_failure);
  rec::for_each_declaration<Args>([&](const auto& f) {
    using M = typename std::decay_t<decltype(f)>::Member;
    c.args.push_back(ArgInfo{std::string(f.key), rec::kind<M>()});
  });
  using Returned = std::decay_t<decltype(detail::call_body<Args>(std::declval<Body&>(), std::declval<const Call&>(),
                                                                    std::declval<const Args&>()))>;
  using Answer = typename detail::result_value<Returned>::type;
  c.answer = rec::kind<Answer>();
  c.describe = [](rec::Catalog& catalog) {
    rec::for_each_declaration<Args>(
        [&](const auto& f) { rec::describe<typename std::decay_t<decltype(f)>::Member>(catalog); });
    rec::describe<Answer>(catalog);
  };
  c.run_call = [name = c.name, body = std::move(body)](const Call& call,
                                                       const json::Value* payload) mutable -> Result<std::string> {
    auto args = read_args<Args>(name, payload);
    if (!args) return fail(args.error());
    return detail::answer_text(detail::call_body<Args>(body, call, args.value()));
  };
  return c;
}

// The commands the modules have declared, by name. Any thread.
class Registry {
 public:
  template <rec::HasFields Args = NoArgs, class Body>
  void add(std::string_view name, RunMode run, std::string_view task_failure, Body body) {
    put(make_command<Args>(name, run, task_failure, std::move(body)));
  }
  // Adds or replaces; answers what was there before (tests put it back).
  std::optional<Command> put(Command c);
  // Removes a command; answers what was there.
  std::optional<Command> remove(std::string_view name);
  std::optional<Command> find(std::string_view name) const;
  std::vector<Command> all() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, Command, std::less<>> commands_;
};

// The process's one registry.
Registry& registry();

// Puts commands in the process's registry for the life of a scope, then puts
// back what each name had before (its earlier body, or nothing). Scopes nest.
class ScopedCommands {
 public:
  ScopedCommands() = default;
  // Every command of `from` (a registry a test registered into).
  explicit ScopedCommands(const Registry& from) {
    for (auto& c : from.all()) put(std::move(c));
  }
  ~ScopedCommands() {
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
      if (it->second)
        registry().put(std::move(*it->second));
      else
        registry().remove(it->first);
    }
  }
  ScopedCommands(const ScopedCommands&) = delete;
  ScopedCommands& operator=(const ScopedCommands&) = delete;

  void put(Command c) {
    std::string name = c.name;
    previous_.emplace_back(std::move(name), registry().put(std::move(c)));
  }
  // Takes a command out for the scope (a listed command without a body).
  void remove(std::string_view name) { previous_.emplace_back(std::string(name), registry().remove(name)); }

 private:
  std::vector<std::pair<std::string, std::optional<Command>>> previous_;
};

// Replaces one command for the life of a scope, then puts back what was there.
class ScopedCommand {
 public:
  explicit ScopedCommand(Command c) { scope_.put(std::move(c)); }

 private:
  ScopedCommands scope_;
};

}  // namespace zov::cmd
