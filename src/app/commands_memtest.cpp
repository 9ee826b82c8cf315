// The RAM test's commands are declared in their module (memtest_mod/commands);
// until the bridge reads declared commands itself, each is answered through
// the bridge's body table here. The declaration reads the arguments again,
// so its messages are the ones the caller sees.
#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "memtest_mod/commands.hpp"

namespace zov::app {
namespace {

const cmd::Registry& declared(const AppState& state) {
  static const cmd::Registry* reg = [&] {
    auto* r = new cmd::Registry();  // lives as long as the state
    memtest::register_commands(*r, state.memtest_control);
    return r;
  }();
  return *reg;
}

CommandImpl adopt(std::string name, std::string_view record_key) {
  CommandImpl impl;
  impl.body = [name, key = std::string(record_key)](CommandContext& ctx) -> Result<json::Json> {
    const auto command = declared(*ctx.app.state()).find(name);
    if (!command) return fail(command_not_found(name));
    json::Value payload{json::Value::Kind::Object};
    if (!key.empty()) payload.members.emplace_back(key, ctx.args.record<json::Value>(0));
    auto answer = command->run_call(cmd::Call{ctx.window_label}, &payload);
    if (!answer) return fail(answer.error());
    return json::Json::parse(answer.value());
  };
  if (!record_key.empty()) {
    impl.record_reader = [](const json::Value& v) -> Result<std::any> {
      auto config = memtest::parse_memtest_config_arg(v);
      if (!config) return fail(config.error());
      return std::any(v);
    };
  }
  return impl;
}

}  // namespace

void register_memtest_commands() {
  register_command("start_memory_test", adopt("start_memory_test", "config"));
  register_command("stop_memory_test", adopt("stop_memory_test", ""));
  register_command("get_memory_test_status", adopt("get_memory_test_status", ""));
}

}  // namespace zov::app
