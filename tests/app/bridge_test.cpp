#include "app/bridge.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "app/events.hpp"
#include "cleaner_mod/disk_jobs.hpp"
#include "monitor/commands.hpp"
#include "monitor/startup_apps.hpp"
#include "repair_mod/repair_history.hpp"
#include "settings_mod/settings.hpp"
#include "support/fake_registry.hpp"
#include "support/fake_shell.hpp"
#include "support/scratch.hpp"
#include "updater_mod/update_state.hpp"

using namespace zov;
using namespace zov::app;
using namespace std::chrono_literals;

namespace {

// The text must be valid JSON, because the parse result is unwrapped without a check. Wrong
// argument types are fine and are what the tests feed in.
json::Value args_of(std::string_view text) { return json::parse(text).value(); }

// Argument records as the later modules declare them (their commands are not
// built yet); the rules are the reader's, whatever the record.
struct PathLimitArgs {
  std::string path;
  std::uint64_t limit = 0;
  static constexpr auto fields() {
    using R = PathLimitArgs;
    // Pairs each key the page sends with a member. With both keys required, leaving one out gives
    // the "missing required key" text naming that key.
    return rec::table("PathLimitArgs", rec::field("path", &R::path), rec::field("limit", &R::limit));
  }
};
struct PathArgs {
  std::string path;
  static constexpr auto fields() { return rec::table("PathArgs", rec::field("path", &PathArgs::path)); }
};
struct EndpointArgs {
  // Being optional, it may be missing or null and is still accepted. A value of the wrong type is
  // refused all the same.
  std::optional<std::string> endpoint;
  static constexpr auto fields() { return rec::table("EndpointArgs", rec::field("endpoint", &EndpointArgs::endpoint)); }
};
struct DeleteArgs {
  std::string path;
  // The key may be left out, but the string "true" is not converted to a boolean.
  std::optional<bool> permanent;
  static constexpr auto fields() {
    using R = DeleteArgs;
    return rec::table("DeleteArgs", rec::field("path", &R::path), rec::field("permanent", &R::permanent));
  }
};
struct CleanArgs {
  std::vector<std::string> rule_ids;
  bool dry_run = false;
  static constexpr auto fields() {
    using R = CleanArgs;
    // The page's keys are written in camel case and the members are not, so this table is the only
    // link between them. Error texts quote the page's spelling.
    return rec::table("CleanArgs", rec::field("ruleIds", &R::rule_ids), rec::field("dryRun", &R::dry_run));
  }
};
struct DiagnosisArgs {
  std::optional<std::string> endpoint;
  std::string model;
  std::uint32_t days = 0;
  static constexpr auto fields() {
    using R = DiagnosisArgs;
    // Table order decides which error is reported. With model 3 and days "x", the missing endpoint
    // is allowed, model fails first, and days is never mentioned.
    return rec::table("DiagnosisArgs", rec::field("endpoint", &R::endpoint), rec::field("model", &R::model),
                      rec::field("days", &R::days));
  }
};

// The outcome of reading one command's arguments: "" when accepted.
template <class Args>
std::string read_error(std::string_view command, const platform::InvokeArgs& args) {
  // get_if yields null when the call carried bytes instead of JSON, and read_args turns that null
  // into its own error for the first argument it needs.
  auto r = cmd::read_args<Args>(command, std::get_if<json::Value>(&args));
  return r.ok() ? "" : r.error();
}
using Reader = std::string (*)(std::string_view, const platform::InvokeArgs&);

TEST(BridgeArguments, RulesOverTheDeclaredCommands) {
  struct Case {
    std::string_view command, args, error;
    // A plain function pointer hides the record type, so one table can hold cases for many
    // different argument records.
    Reader read;
  };
  const Reader path_limit = &read_error<PathLimitArgs>;
  const Reader kill = &read_error<monitor::KillProcessArgs>;
  const Reader path = &read_error<PathArgs>;
  const Reader endpoint = &read_error<EndpointArgs>;
  const Reader del = &read_error<DeleteArgs>;
  const Reader clean = &read_error<CleanArgs>;
  const Reader save = &read_error<SaveSettingsArgs>;
  // Rows sit on both sides of each limit: pid 4294967295 is accepted and 4294967296 is refused.
  // 1e3 is refused although it is a whole number, because its written form is floating point, and
  // the message shows it as 1000.0. Unknown extra keys are ignored.
  const Case cases[] = {
      {"start_directory_scan", R"({"path":"C:\\"})",
       "invalid args `limit` for command `start_directory_scan`: command start_directory_scan missing required key limit",
       path_limit},
      {"start_directory_scan", R"({"limit":5})",
       "invalid args `path` for command `start_directory_scan`: command start_directory_scan missing required key path",
       path_limit},
      {"start_directory_scan", R"({"path":"C:\\","limit":5,"extra":[1]})", "", path_limit},
      {"kill_process_by_pid", R"({"pid":-1})",
       "invalid args `pid` for command `kill_process_by_pid`: invalid value: integer `-1`, expected u32", kill},
      {"kill_process_by_pid", R"({"pid":1.5})",
       "invalid args `pid` for command `kill_process_by_pid`: invalid type: floating point `1.5`, expected u32", kill},
      {"kill_process_by_pid", R"({"pid":"42"})",
       "invalid args `pid` for command `kill_process_by_pid`: invalid type: string \"42\", expected u32", kill},
      {"kill_process_by_pid", R"({"pid":4294967296})",
       "invalid args `pid` for command `kill_process_by_pid`: invalid value: integer `4294967296`, expected u32", kill},
      {"kill_process_by_pid", R"({"pid":4294967295})", "", kill},
      {"get_top_processes", R"({"sortBy":"cpu","limit":1e3})",
       "invalid args `limit` for command `get_top_processes`: invalid type: floating point `1000.0`, expected u64",
       &read_error<monitor::TopProcessesArgs>},
      {"analyze_dump_file", R"({"path":null})",
       "invalid args `path` for command `analyze_dump_file`: invalid type: null, expected a string", path},
      {"analyze_dump_file", R"({"path":7})",
       "invalid args `path` for command `analyze_dump_file`: invalid type: integer `7`, expected a string", path},
      {"check_ollama_status", R"({})", "", endpoint},
      {"check_ollama_status", R"({"endpoint":null})", "", endpoint},
      {"check_ollama_status", R"({"endpoint":1})",
       "invalid args `endpoint` for command `check_ollama_status`: invalid type: integer `1`, expected a string",
       endpoint},
      {"delete_single_path", R"({"path":"a"})", "", del},
      {"delete_single_path", R"({"path":"a","permanent":"true"})",
       "invalid args `permanent` for command `delete_single_path`: invalid type: string \"true\", expected a boolean",
       del},
      {"start_clean_execution", R"({"ruleIds":[],"dryRun":true})", "", clean},
      {"start_clean_execution", R"({"ruleIds":["a",2],"dryRun":true})",
       "invalid args `ruleIds` for command `start_clean_execution`: invalid type: integer `2`, expected a string",
       clean},
      {"start_clean_execution", R"({"ruleIds":["a"],"dryRun":1})",
       "invalid args `dryRun` for command `start_clean_execution`: invalid type: integer `1`, expected a boolean",
       clean},
      // The first argument that cannot be read ends the call.
      {"run_local_ai_diagnosis", R"({"model":3,"days":"x"})",
       "invalid args `model` for command `run_local_ai_diagnosis`: invalid type: integer `3`, expected a string",
       &read_error<DiagnosisArgs>},
      {"save_app_settings", R"({"settings":{"autoStartWindows":true}})",
       "invalid args `settings` for command `save_app_settings`: missing field `autoStartBlackbox`", save},
      {"save_app_settings", R"({"settings":"x"})",
       "invalid args `settings` for command `save_app_settings`: invalid type: string \"x\", expected struct AppSettings",
       save},
      {"get_app_settings", R"({"anything":true})", "", &read_error<cmd::NoArgs>},
  };
  // Several rows share a command name, so a failure prints the arguments as well to show which row
  // it was.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.command, args_of(c.args)), c.error) << c.command << " " << c.args;
}

TEST(BridgeArguments, BytesPayloadFailsEveryArgument) {
  EXPECT_EQ(read_error<OpenPathArgs>("open_in_explorer", platform::BytesPayload{}),
            "invalid args `path` for command `open_in_explorer`: command open_in_explorer expected a value for key "
            "path but the IPC call used a bytes payload");
  // A command without arguments has nothing to read, so the kind of payload does not matter to it.
  EXPECT_EQ(read_error<cmd::NoArgs>("get_app_settings", platform::BytesPayload{}), "");
}

TEST(BridgeTable, RegisteredCommandsCarryTheirNamesAndFailureTexts) {
  platform::FakeShell shell;
  AppState state;
  cmd::Registry reg;
  register_all_commands(reg, App(shell, &state));
  for (const auto& c : reg.all()) {
    EXPECT_GE(c.name.size(), 8u) << c.name;
    EXPECT_LE(c.name.size(), 27u) << c.name;
    if (c.run == cmd::Now)
      EXPECT_TRUE(c.task_failure.empty()) << c.name;
    else
      EXPECT_NE(c.task_failure.find("{}"), std::string::npos) << c.name;
  }
}

// A declared command with another body (its run mode and failure text kept).
template <class Body>
cmd::Command with_body(std::string_view name, Body body) {
  // Looks in the shared registry, so the declared commands must already be installed there, as the
  // fixture does. If the name is missing, the test is marked failed and the fallbacks below avoid
  // reading an empty optional.
  auto declared = cmd::registry().find(name);
  EXPECT_TRUE(declared.has_value()) << name;
  return cmd::make_command<cmd::NoArgs>(name, declared ? declared->run : cmd::Now,
                                        declared ? declared->task_failure : "", std::move(body));
}

class BridgeCalls : public ::testing::Test {
 protected:
  BridgeCalls() : scoped_(registry_), app_(shell_, &state_) {
    registry_.create_key(platform::RegHive::CurrentUser, settings::kRunKey);
    state_.settings_store = settings::load_settings(dir_.path() / "settings.json", dir_.path() / "scheduled_reports", true);
    state_.repair_history = std::make_shared<repair::RepairHistory>();
    state_.update_state = updater::new_update_state();
    state_.disk_jobs = cleaner::new_disk_jobs();
    cmd::Registry reg;
    register_all_commands(reg, app_);
    commands_.emplace(reg);
  }

  // For an unrecognised name, ok is false and body is the not-found text that call() makes itself.
  // The number of answers is kept apart, so that a missing or repeated answer can be told from a
  // wrong one.
  struct Outcome {
    bool recognised;
    int answers;
    bool ok;
    std::string body;
  };

  Outcome call(std::string command, platform::InvokeArgs args) {
    // The counter and the promise are shared because the answer may come from another thread, even
    // after this function has given up waiting. The callback holds its own references to both.
    auto answers = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    platform::InvokeCall c{command, std::move(args), "main", [answers, done](bool ok, std::string body) {
                             // Only the first answer fills the promise, as setting it twice would
                             // throw. Later ones are just counted, so the test can report them.
                             if (answers->fetch_add(1) == 0) done->set_value({ok, std::move(body)});
                           }};
    const bool recognised = invoke_handler(app_, c);
    // Returns without waiting, because the handler reports an unknown name through its return
    // value and not through the callback.
    if (!recognised) return {false, answers->load(), false, command_not_found(command)};
    auto f = done->get_future();
    // Bounds the wait so that a lost answer fails the test after ten seconds instead of hanging
    // the run.
    if (f.wait_for(10s) != std::future_status::ready) return {true, answers->load(), false, "<no answer>"};
    auto [ok, body] = f.get();
    std::this_thread::sleep_for(20ms);  // a second answer would arrive by now
    // The count is read after the pause, so a second answer that arrived meanwhile shows up as 2.
    return {true, answers->load(), ok, body};
  }

  // Members are built in this order and destroyed in reverse. The shell and the state therefore
  // exist before app_ and outlive it, and commands_ is taken down before anything its commands
  // use.
  zov::test::TempDir dir_;
  zov::test::FakeRegistry registry_;
  zov::test::ScopedRegistry scoped_;
  platform::FakeShell shell_;
  AppState state_;
  App app_;
  std::optional<cmd::ScopedCommands> commands_;  // put back when the test ends
};

TEST_F(BridgeCalls, UnknownAndWrongCaseNamesAreNotRecognised) {
  // A command whose module did not register it counts as unknown too.
  cmd::ScopedCommands unbuilt;
  unbuilt.remove("run_local_ai_diagnosis");
  for (const char* name :
       {"no_such_command", "Get_App_Settings", "get_app_settings ", "", "get_app_settings_to", "run_local_ai_diagnosis"}) {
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
  EXPECT_EQ(o.body, settings::serialize_app_settings(settings::get_app_settings(*state_.settings_store)));

  auto status = call("get_update_status", args_of("{}"));
  EXPECT_EQ(status.body,
            R"({"state":"idle","version":"1.3.1","downloadedBytes":0,"totalBytes":0,"progressPercent":0.0,"message":"대기 중"})");
  EXPECT_EQ(call("get_repair_history", args_of("{}")).body, "[]");
}

TEST_F(BridgeCalls, BackgroundSaveAnswersOnceAndTellsThePage) {
  settings::AppSettings s = settings::default_app_settings();
  s.schedule_enabled = true;
  s.schedule_time = "7:5";
  json::Json payload = json::Json::object();
  payload["settings"] = rec::write(s);
  auto o = call("save_app_settings", args_of(json::dump_compact(payload)));
  ASSERT_TRUE(o.ok) << o.body;
  EXPECT_EQ(o.answers, 1);
  const auto saved = settings::get_app_settings(*state_.settings_store);
  EXPECT_EQ(saved.schedule_time, "07:05");
  EXPECT_EQ(o.body, settings::serialize_app_settings(saved));
  auto events = shell_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "settings-changed");
  EXPECT_EQ(events[0].payload, o.body);
}

TEST_F(BridgeCalls, BadArgumentsAnswerBeforeTheBodyRuns) {
  // An array is tried as a list of field values in order, so an empty one fails on its length, 0
  // of 15, and not on its type.
  auto o = call("save_app_settings", args_of(R"({"settings":[]})"));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.answers, 1);
  EXPECT_EQ(o.body,
            "invalid args `settings` for command `save_app_settings`: invalid length 0, expected struct AppSettings "
            "with 15 elements");
  // The settings file does not exist beforehand, so its absence shows that the save never started.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings.json"));
  auto bytes = call("open_in_explorer", platform::BytesPayload{});
  EXPECT_EQ(bytes.answers, 1);
  EXPECT_FALSE(bytes.ok);
}

TEST_F(BridgeCalls, ThrowingBodiesAnswerTheirFailureText) {
  {
    // Keeps the declared run mode and failure text, so the answer below is that text with the
    // exception's message in place of "{}".
    cmd::ScopedCommand disks(
        with_body("get_physical_disks_health", []() -> Result<Unit> { throw std::runtime_error("장치 응답 없음"); }));
    auto task = call("get_physical_disks_health", args_of("{}"));
    EXPECT_FALSE(task.ok);
    EXPECT_EQ(task.answers, 1);
    EXPECT_EQ(task.body, "디스크 건강도 조회 오류: 장치 응답 없음");
  }
  // Declared commands whose own modules are not built yet.
  cmd::ScopedCommand snapshot(
      cmd::make_command<cmd::NoArgs>("get_cleaner_snapshot", cmd::Now, "", []() -> Result<Unit> { throw 7; }));
  // The body throws an int, which has no message to read. This command runs at once and has no
  // failure text, so the answer is just the fixed words.
  auto now = call("get_cleaner_snapshot", args_of("{}"));
  EXPECT_FALSE(now.ok);
  EXPECT_EQ(now.answers, 1);
  EXPECT_EQ(now.body, "unknown exception");

  // Declared with a failure text on purpose: the text is for thrown exceptions, and a failure the
  // body returns must not be wrapped in it.
  cmd::ScopedCommand status(cmd::make_command<cmd::NoArgs>("get_blackbox_status", cmd::Task, "블랙박스 상태 조회 오류: {}",
                                                           []() -> Result<Unit> { return fail("기록 없음"); }));
  EXPECT_EQ(call("get_blackbox_status", args_of("{}")).body, "기록 없음");  // a body's own failure, unchanged
}

TEST_F(BridgeCalls, ReplacedBodiesArePutBack) {
  const auto before = cmd::registry().find("get_physical_disks_health");
  ASSERT_TRUE(before.has_value());
  {
    cmd::ScopedCommand disks(with_body("get_physical_disks_health", [] { return std::string("대체"); }));
    EXPECT_EQ(call("get_physical_disks_health", args_of("{}")).body, "\"대체\"");
  }
  const auto after = cmd::registry().find("get_physical_disks_health");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->task_failure, before->task_failure);
  cmd::ScopedCommands absent;
  absent.remove("run_local_ai_diagnosis");
  {
    cmd::ScopedCommand unbuilt(cmd::make_command<cmd::NoArgs>("run_local_ai_diagnosis", cmd::Now, "", [] { return 1; }));
    EXPECT_TRUE(call("run_local_ai_diagnosis", args_of("{}")).recognised);
  }
  EXPECT_FALSE(call("run_local_ai_diagnosis", args_of("{}")).recognised);
}

TEST_F(BridgeCalls, ConcurrentBackgroundCallsAreEachAnsweredOnce) {
  // The body sleeps 50 ms so that the sixteen calls overlap instead of finishing one by one.
  cmd::ScopedCommand apps(with_body("get_startup_apps", [] {
    std::this_thread::sleep_for(50ms);
    return std::vector<monitor::StartupApp>{};
  }));
  std::vector<std::future<Outcome>> calls;
  // The async policy forces a thread for each call. A deferred one would run only inside get(),
  // one after another, and nothing would overlap.
  for (int i = 0; i < 16; ++i)
    calls.push_back(std::async(std::launch::async, [this] { return call("get_startup_apps", args_of("{}")); }));
  for (auto& f : calls) {
    auto o = f.get();
    EXPECT_TRUE(o.ok);
    // Each call has its own counter, so an answer sent to the wrong caller would show as 0 on one
    // side and 2 on the other.
    EXPECT_EQ(o.answers, 1);
    EXPECT_EQ(o.body, "[]");
  }
}

TEST_F(BridgeCalls, OpenInExplorerOnAMissingPath) {
  // The path goes back to the page unchanged at the end of the message, and the command answers
  // with a failure although its arguments were read without error.
  auto o = call("open_in_explorer", args_of(R"({"path":"/no/such/place/zov"})"));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.body, "경로를 찾을 수 없습니다: /no/such/place/zov");
}

}  // namespace
