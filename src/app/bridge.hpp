// The command bridge: the shell's single command handler. Each of the 52
// commands declares its arguments once (command_specs); a module registers
// the body of a command when it is built. Arguments are read in declared
// order before the body runs; immediate commands run on the main thread,
// background commands on the growable blocking pool. Every call is answered
// exactly once, on every path.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app_state.hpp"
#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "common/result.hpp"
#include "platform/shell.hpp"

namespace zov::app {

enum class RunMode { Now, Task };

enum class ArgType { Text, OptText, U32, U64, Bool, OptBool, TextList, Record };

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

struct CommandSpec {
  std::string_view name;
  RunMode run;
  std::vector<ArgSpec> args;
  std::string_view task_failure;  // "시스템 정보 조회 오류: {}"; empty for immediate commands
};

// All 52 commands, in the order the front end's table lists them.
const std::vector<CommandSpec>& command_specs();
const CommandSpec* find_command_spec(std::string_view name);

using ArgValue = std::variant<std::monostate, std::string, std::optional<std::string>, std::uint64_t, bool,
                              std::optional<bool>, std::vector<std::string>, std::any>;

// The arguments of one call, read and typed, by declared position.
class CallArgs {
 public:
  explicit CallArgs(std::vector<ArgValue> values) : values_(std::move(values)) {}
  const std::string& text(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
  const std::optional<std::string>& opt_text(std::size_t i) const {
    return std::get<std::optional<std::string>>(values_.at(i));
  }
  std::uint64_t u64(std::size_t i) const { return std::get<std::uint64_t>(values_.at(i)); }
  std::uint32_t u32(std::size_t i) const { return static_cast<std::uint32_t>(u64(i)); }
  bool flag(std::size_t i) const { return std::get<bool>(values_.at(i)); }
  std::optional<bool> opt_flag(std::size_t i) const { return std::get<std::optional<bool>>(values_.at(i)); }
  const std::vector<std::string>& text_list(std::size_t i) const {
    return std::get<std::vector<std::string>>(values_.at(i));
  }
  template <class T>
  const T& record(std::size_t i) const {
    return std::any_cast<const T&>(std::get<std::any>(values_.at(i)));
  }

 private:
  std::vector<ArgValue> values_;
};

// What a body receives: the application, the calling window, the arguments.
struct CommandContext {
  App app;
  std::string window_label;
  CallArgs args;
};

// A body answers the JSON value of its result, or its failure sentence.
using CommandBody = std::function<Result<json::Json>(CommandContext&)>;
// A record argument's reader: the value read (held in std::any) or the
// reader's message.
using RecordReader = std::function<Result<std::any>(const json::Value&)>;

struct CommandImpl {
  CommandBody body;
  RecordReader record_reader;  // for a command with a record argument
};

// Registers the body of a declared command (replacing an earlier one).
void register_command(std::string_view name, CommandImpl impl);
bool is_registered(std::string_view name);

// Reads the declared arguments from a call's payload; the message is the
// bridge's "invalid args ..." sentence.
Result<CallArgs> read_call_args(const CommandSpec& spec, const CommandImpl& impl, const platform::InvokeArgs& args);

// The shell's command handler: false when the name is not a registered
// command (the shell answers "Command {} not found").
bool invoke_handler(const App& app, platform::InvokeCall& call);

// The sentence the shell answers for an unrecognised name.
std::string command_not_found(std::string_view name);

// Registers the commands of the application core and of the modules built so far.
void register_all_commands();

}  // namespace zov::app
