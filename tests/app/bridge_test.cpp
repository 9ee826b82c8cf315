#include "app/bridge.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "app/events.hpp"
#include "support/fake_registry.hpp"
#include "app/settings.hpp"
#include "support/temp_dir.hpp"
#include "platform/fake_shell.hpp"
#include "repair_mod/repair_history.hpp"
#include "updater_mod/update_state.hpp"

using namespace zov;
using namespace zov::app;
using namespace std::chrono_literals;

namespace {

json::Value args_of(std::string_view text) { return json::parse(text).value(); }

// The outcome of reading one command's arguments: "" when accepted.
std::string read_error(std::string_view command, const platform::InvokeArgs& args) {
  const CommandSpec* spec = find_command_spec(command);
  EXPECT_NE(spec, nullptr) << command;
  CommandImpl impl;
  impl.record_reader = [](const json::Value& v) -> Result<std::any> {
    auto s = parse_app_settings_arg(v);
    if (!s) return fail(s.error());
    return std::any(std::move(s).value());
  };
  auto r = read_call_args(*spec, impl, args);
  return r.ok() ? "" : r.error();
}

TEST(BridgeArguments, RulesOverTheDeclaredCommands) {
  struct Case {
    std::string_view command, args, error;
  };
  const Case cases[] = {
      {"start_directory_scan", R"({"path":"C:\\"})",
       "invalid args `limit` for command `start_directory_scan`: command start_directory_scan missing required key limit"},
      {"start_directory_scan", R"({"limit":5})",
       "invalid args `path` for command `start_directory_scan`: command start_directory_scan missing required key path"},
      {"start_directory_scan", R"({"path":"C:\\","limit":5,"extra":[1]})", ""},
      {"kill_process_by_pid", R"({"pid":-1})",
       "invalid args `pid` for command `kill_process_by_pid`: invalid value: integer `-1`, expected u32"},
      {"kill_process_by_pid", R"({"pid":1.5})",
       "invalid args `pid` for command `kill_process_by_pid`: invalid type: floating point `1.5`, expected u32"},
      {"kill_process_by_pid", R"({"pid":"42"})",
       "invalid args `pid` for command `kill_process_by_pid`: invalid type: string \"42\", expected u32"},
      {"kill_process_by_pid", R"({"pid":4294967296})",
       "invalid args `pid` for command `kill_process_by_pid`: invalid value: integer `4294967296`, expected u32"},
      {"kill_process_by_pid", R"({"pid":4294967295})", ""},
      {"get_top_processes", R"({"sortBy":"cpu","limit":1e3})",
       "invalid args `limit` for command `get_top_processes`: invalid type: floating point `1000.0`, expected u64"},
      {"analyze_dump_file", R"({"path":null})",
       "invalid args `path` for command `analyze_dump_file`: invalid type: null, expected a string"},
      {"analyze_dump_file", R"({"path":7})",
       "invalid args `path` for command `analyze_dump_file`: invalid type: integer `7`, expected a string"},
      {"check_ollama_status", R"({})", ""},
      {"check_ollama_status", R"({"endpoint":null})", ""},
      {"check_ollama_status", R"({"endpoint":1})",
       "invalid args `endpoint` for command `check_ollama_status`: invalid type: integer `1`, expected a string"},
      {"delete_single_path", R"({"path":"a"})", ""},
      {"delete_single_path", R"({"path":"a","permanent":"true"})",
       "invalid args `permanent` for command `delete_single_path`: invalid type: string \"true\", expected a boolean"},
      {"start_clean_execution", R"({"ruleIds":[],"dryRun":true})", ""},
      {"start_clean_execution", R"({"ruleIds":["a",2],"dryRun":true})",
       "invalid args `ruleIds` for command `start_clean_execution`: invalid type: integer `2`, expected a string"},
      {"start_clean_execution", R"({"ruleIds":["a"],"dryRun":1})",
       "invalid args `dryRun` for command `start_clean_execution`: invalid type: integer `1`, expected a boolean"},
      // The first argument that cannot be read ends the call.
      {"run_local_ai_diagnosis", R"({"model":3,"days":"x"})",
       "invalid args `model` for command `run_local_ai_diagnosis`: invalid type: integer `3`, expected a string"},
      {"save_app_settings", R"({"settings":{"autoStartWindows":true}})",
       "invalid args `settings` for command `save_app_settings`: missing field `autoStartBlackbox`"},
      {"save_app_settings", R"({"settings":"x"})",
       "invalid args `settings` for command `save_app_settings`: invalid type: string \"x\", expected struct AppSettings"},
      {"get_app_settings", R"({"anything":true})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.command, args_of(c.args)), c.error) << c.command << " " << c.args;
}

TEST(BridgeArguments, BytesPayloadFailsEveryArgument) {
  EXPECT_EQ(read_error("open_in_explorer", platform::BytesPayload{}),
            "invalid args `path` for command `open_in_explorer`: command open_in_explorer expected a value for key "
            "path but the IPC call used a bytes payload");
  EXPECT_EQ(read_error("get_app_settings", platform::BytesPayload{}), "");
}

TEST(BridgeTable, DeclaresAllCommandsOnce) {
  const auto& specs = command_specs();
  EXPECT_EQ(specs.size(), 52u);
  std::size_t now = 0;
  for (const auto& s : specs) {
    EXPECT_EQ(find_command_spec(s.name), &s);
    EXPECT_GE(s.name.size(), 8u);
    EXPECT_LE(s.name.size(), 27u);
    if (s.run == RunMode::Now) {
      ++now;
      EXPECT_TRUE(s.task_failure.empty()) << s.name;
    } else {
      EXPECT_NE(s.task_failure.find("{}"), std::string_view::npos) << s.name;
    }
  }
  EXPECT_EQ(now, 22u);
}

class BridgeCalls : public ::testing::Test {
 protected:
  BridgeCalls() : scoped_(registry_), app_(shell_, &state_) {
    registry_.create_key(platform::RegHive::CurrentUser, kRunKey);
    state_.settings_store = load_settings(dir_.path() / "settings.json", dir_.path() / "scheduled_reports", true);
    state_.repair_history = std::make_shared<repair::RepairHistory>();
    state_.update_state = updater::new_update_state();
    register_all_commands();
  }

  struct Outcome {
    bool recognised;
    int answers;
    bool ok;
    std::string body;
  };

  Outcome call(std::string command, platform::InvokeArgs args) {
    auto answers = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    platform::InvokeCall c{command, std::move(args), "main", [answers, done](bool ok, std::string body) {
                             if (answers->fetch_add(1) == 0) done->set_value({ok, std::move(body)});
                           }};
    const bool recognised = invoke_handler(app_, c);
    if (!recognised) return {false, answers->load(), false, command_not_found(command)};
    auto f = done->get_future();
    if (f.wait_for(10s) != std::future_status::ready) return {true, answers->load(), false, "<no answer>"};
    auto [ok, body] = f.get();
    std::this_thread::sleep_for(20ms);  // a second answer would arrive by now
    return {true, answers->load(), ok, body};
  }

  zov::testing::TempDir dir_;
  zov::testing::FakeRegistry registry_;
  zov::testing::ScopedRegistry scoped_;
  platform::FakeShell shell_;
  AppState state_;
  App app_;
};

TEST_F(BridgeCalls, UnknownAndWrongCaseNamesAreNotRecognised) {
  for (const char* name : {"no_such_command", "Get_App_Settings", "get_app_settings ", ""}) {
    auto o = call(name, args_of("{}"));
    EXPECT_FALSE(o.recognised) << name;
    EXPECT_EQ(o.answers, 0);
  }
  EXPECT_EQ(command_not_found("Get_App_Settings"), "Command Get_App_Settings not found");
}

TEST_F(BridgeCalls, ImmediateCommandAnswersOnceWithCompactJson) {
  auto o = call("get_app_settings", args_of(R"({"unused":1})"));
  ASSERT_TRUE(o.recognised);
  EXPECT_EQ(o.answers, 1);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.body, serialize_app_settings(get_app_settings(*state_.settings_store)));

  auto status = call("get_update_status", args_of("{}"));
  EXPECT_EQ(status.body,
            R"({"state":"idle","version":"1.3.1","downloadedBytes":0,"totalBytes":0,"progressPercent":0.0,"message":"대기 중"})");
  EXPECT_EQ(call("get_repair_history", args_of("{}")).body, "[]");
}

TEST_F(BridgeCalls, BackgroundSaveAnswersOnceAndTellsThePage) {
  AppSettings s = default_app_settings();
  s.schedule_enabled = true;
  s.schedule_time = "7:5";
  auto o = call("save_app_settings", args_of(std::string(R"({"settings":)") + serialize_app_settings(s) + "}"));
  ASSERT_TRUE(o.ok) << o.body;
  EXPECT_EQ(o.answers, 1);
  const auto saved = get_app_settings(*state_.settings_store);
  EXPECT_EQ(saved.schedule_time, "07:05");
  EXPECT_EQ(o.body, serialize_app_settings(saved));
  auto events = shell_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "settings-changed");
  EXPECT_EQ(events[0].payload, o.body);
}

TEST_F(BridgeCalls, BadArgumentsAnswerBeforeTheBodyRuns) {
  auto o = call("save_app_settings", args_of(R"({"settings":[]})"));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.answers, 1);
  EXPECT_EQ(o.body,
            "invalid args `settings` for command `save_app_settings`: invalid length 0, expected struct AppSettings "
            "with 15 elements");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings.json"));
  auto bytes = call("open_in_explorer", platform::BytesPayload{});
  EXPECT_EQ(bytes.answers, 1);
  EXPECT_FALSE(bytes.ok);
}

TEST_F(BridgeCalls, ThrowingBodiesAnswerTheirFailureText) {
  // Declared commands whose own modules are not linked into this test.
  register_command("get_physical_disks_health",
                   {[](CommandContext&) -> Result<json::Json> { throw std::runtime_error("장치 응답 없음"); }});
  auto task = call("get_physical_disks_health", args_of("{}"));
  EXPECT_FALSE(task.ok);
  EXPECT_EQ(task.answers, 1);
  EXPECT_EQ(task.body, "디스크 건강도 조회 오류: 장치 응답 없음");

  register_command("get_cleaner_snapshot", {[](CommandContext&) -> Result<json::Json> { throw 7; }});
  auto now = call("get_cleaner_snapshot", args_of("{}"));
  EXPECT_FALSE(now.ok);
  EXPECT_EQ(now.answers, 1);
  EXPECT_EQ(now.body, "unknown exception");

  register_command("get_blackbox_status", {[](CommandContext&) -> Result<json::Json> { return fail("기록 없음"); }});
  EXPECT_EQ(call("get_blackbox_status", args_of("{}")).body, "기록 없음");  // a body's own failure, unchanged
}

TEST_F(BridgeCalls, ConcurrentBackgroundCallsAreEachAnsweredOnce) {
  register_command("get_startup_apps", {[](CommandContext&) -> Result<json::Json> {
                     std::this_thread::sleep_for(50ms);
                     return json::Json::array();
                   }});
  std::vector<std::future<Outcome>> calls;
  for (int i = 0; i < 16; ++i)
    calls.push_back(std::async(std::launch::async, [this] { return call("get_startup_apps", args_of("{}")); }));
  for (auto& f : calls) {
    auto o = f.get();
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.answers, 1);
    EXPECT_EQ(o.body, "[]");
  }
}

TEST_F(BridgeCalls, OpenInExplorerOnAMissingPath) {
  auto o = call("open_in_explorer", args_of(R"({"path":"/no/such/place/zov"})"));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.body, "경로를 찾을 수 없습니다: /no/such/place/zov");
}

}  // namespace
