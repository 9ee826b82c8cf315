// The command list the build writes (zov-commands → commands.json): every
// name in the front end's order and, for each command a module registers, the
// run mode and the argument keys and kinds the front end sends.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json_read.hpp"

namespace zov {
namespace {

// One row of the expected list. The views do not own their text, which works because the rows are
// built from string literals that live as long as the program. The run and args columns are only
// compared for entries the export marks as registered.
struct Expected {
  std::string_view name;
  std::string_view run;
  std::vector<std::pair<std::string_view, std::string_view>> args;
};

// The table the front end was written against.
const std::vector<Expected>& expected_commands() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The position of a row matters: the test compares by index, so a new command must go
  // into the same place here as in the exported list, or the rows after it fail as well.
  static const std::vector<Expected> table = {
      {"get_system_overview", "task", {}},
      {"analyze_windows_logs", "task", {{"days", "u32"}}},
      {"start_cleaner_scan", "now", {}},
      {"start_directory_scan", "now", {{"path", "string"}, {"limit", "u64"}}},
      {"start_clean_execution", "now", {{"ruleIds", "string[]"}, {"dryRun", "bool"}}},
      {"start_large_files_scan", "now", {{"minMb", "u64"}}},
      {"start_duplicate_scan", "now", {{"path", "string"}, {"minMb", "u64"}}},
      {"cancel_cleaner_scan", "now", {}},
      {"cancel_directory_scan", "now", {}},
      {"cancel_clean_execution", "now", {}},
      {"cancel_large_files_scan", "now", {}},
      {"cancel_duplicate_scan", "now", {}},
      {"get_cleaner_snapshot", "now", {}},
      {"get_live_telemetry", "now", {}},
      {"get_top_processes", "task", {{"sortBy", "string"}, {"limit", "u64"}}},
      {"kill_process_by_pid", "now", {{"pid", "u32"}}},
      {"get_physical_disks_health", "task", {}},
      {"get_startup_apps", "task", {}},
      {"open_in_explorer", "now", {{"path", "string"}}},
      {"delete_single_path", "task", {{"path", "string"}, {"permanent", "bool?"}}},
      {"trash_multiple_paths", "task", {{"paths", "string[]"}}},
      {"analyze_dump_file", "task", {{"path", "string"}}},
      {"get_reliability_history", "task", {}},
      {"get_security_posture", "task", {}},
      {"list_outdated_apps", "task", {}},
      {"upgrade_winget_app", "task", {{"appId", "string"}}},
      {"check_ollama_status", "task", {{"endpoint", "string?"}}},
      {"launch_ollama_pull", "now", {{"model", "string"}}},
      {"run_local_ai_diagnosis", "task", {{"endpoint", "string?"}, {"model", "string"}, {"days", "u32"}}},
      {"run_repair_action", "task", {{"actionId", "string"}}},
      {"parse_sfc_cbs_log", "task", {}},
      {"get_repair_history", "now", {}},
      {"export_repair_report", "task", {{"format", "string"}}},
      {"start_memory_test", "task", {{"config", "MemTestConfig"}}},
      {"stop_memory_test", "now", {}},
      {"get_memory_test_status", "now", {}},
      {"get_live_sensor_snapshot", "task", {}},
      {"start_blackbox_recording", "task", {}},
      {"stop_blackbox_recording", "task", {}},
      {"get_blackbox_status", "task", {}},
      {"list_blackbox_sessions", "task", {}},
      {"get_blackbox_session_detail", "task", {{"sessionId", "string"}}},
      {"clear_blackbox_sessions", "task", {}},
      {"get_app_settings", "now", {}},
      {"save_app_settings", "task", {{"settings", "AppSettings"}}},
      {"run_scheduled_tasks_now", "task", {}},
      {"check_for_updates", "task", {{"serverUrl", "string?"}}},
      {"get_update_status", "now", {}},
      {"download_and_install_update",
       "task",
       {{"downloadUrl", "string"}, {"expectedSha256", "string"}, {"version", "string"}}},
      {"hide_to_tray", "now", {}},
      {"quit_app", "now", {}},
      {"export_diagnostic_report", "task", {{"request", "ReportRequest"}}},
  };
  return table;
}

json::Value exported() {
  // Binary mode keeps the bytes as they were written. A file that can't be opened leaves the text
  // empty, so it is only noticed through what the parser makes of an empty text.
  std::ifstream in(ZOV_COMMANDS_JSON, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto v = json::parse(text.str());
  // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void. The
  // failure is recorded and the caller still gets a value to look at.
  EXPECT_TRUE(v.ok()) << ZOV_COMMANDS_JSON << ": " << (v.ok() ? "" : v.error());
  return v.ok() ? v.value() : json::Value{};
}

// Looks a key up and records a failure if it is absent, but still returns something usable, so one
// lost key doesn't end the whole comparison. The reference points into the given object, which
// therefore has to outlive it.
const json::Value& member(const json::Value& object, std::string_view key) {
  // Static so that a reference to it can be returned; it stands in for an absent member.
  static const json::Value missing;
  const json::Value* v = object.find(key);
  EXPECT_NE(v, nullptr) << key;
  return v ? *v : missing;
}

TEST(CommandList, EveryNameInTheFrontEndsOrderWithItsDeclaredArguments) {
  const json::Value list = exported();
  ASSERT_EQ(list.kind, json::Value::Kind::Array);
  const auto& expected = expected_commands();
  // Fatal, because the loop below uses the table's index on the exported items.
  ASSERT_EQ(list.items.size(), expected.size());
  std::size_t registered = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const json::Value& entry = list.items[i];
    const Expected& want = expected[i];
    ASSERT_EQ(entry.kind, json::Value::Kind::Object);
    std::vector<std::string> keys;
    // The keys are compared as a whole list, so an additional, absent or reordered member of an
    // entry fails.
    for (const auto& [k, v] : entry.members) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "run", "args", "registered"}));
    EXPECT_EQ(member(entry, "name").string, want.name);
    // A command in the list that no module registers keeps its place and name, but its run mode
    // and arguments must be null; the table's values for them are not compared.
    if (!member(entry, "registered").boolean) {
      EXPECT_TRUE(member(entry, "run").is_null()) << want.name;
      EXPECT_TRUE(member(entry, "args").is_null()) << want.name;
      continue;
    }
    ++registered;
    EXPECT_EQ(member(entry, "run").string, want.run) << want.name;
    const json::Value& args = member(entry, "args");
    // Fatal for the same reason as the list size: the next loop indexes the exported arguments by
    // the table's positions.
    ASSERT_EQ(args.items.size(), want.args.size()) << want.name;
    // Arguments are matched by position, not looked up by key. For start_directory_scan, path must
    // be at 0 and limit at 1; the same two swapped would fail.
    for (std::size_t a = 0; a < want.args.size(); ++a) {
      EXPECT_EQ(member(args.items[a], "key").string, want.args[a].first) << want.name;
      EXPECT_EQ(member(args.items[a], "kind").string, want.args[a].second) << want.name;
    }
  }
  // The commands built so far are all there.
  for (std::string_view name :
       {"get_system_overview", "get_live_telemetry", "get_top_processes", "kill_process_by_pid", "get_startup_apps",
        "get_security_posture", "get_physical_disks_health", "get_app_settings", "save_app_settings",
        "open_in_explorer", "hide_to_tray", "quit_app", "get_repair_history", "get_update_status"}) {
    // Stays false both when the name is absent and when it is listed but not registered, so either
    // case fails with the name in the message.
    bool found = false;
    for (const auto& entry : list.items)
      if (member(entry, "name").string == name) found = member(entry, "registered").boolean;
    EXPECT_TRUE(found) << name;
  }
  // 14 is the number of names in the list above. It is a lower bound, so registering further
  // commands needs no change here.
  EXPECT_GE(registered, 14u);
}

}  // namespace
}  // namespace zov
