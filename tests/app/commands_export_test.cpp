// The command list the build writes (zov-commands → commands.json), which the
// front end checks its methods, types and fixtures against: it must be the
// registry's own declarations, and every record it names must carry the keys
// the writer writes.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_list.hpp"
#include "app/commands.hpp"
#include "cleaner_mod/disk_jobs.hpp"
#include "common/json_read.hpp"
#include "logs_mod/log_records.hpp"
#include "memtest_mod/records.hpp"
#include "monitor/blackbox_sessions.hpp"
#include "monitor/system_overview.hpp"
#include "platform/headless_shell.hpp"

namespace zov {
namespace {

// The file is read afresh on each call, and one that cannot be opened reaches the parser as empty
// text, with no error of its own. A parse failure is recorded with EXPECT because ASSERT cannot be
// used in a function that returns a value; the caller then gets a default Value and fails on its
// missing keys.
json::Value built_list() {
  std::ifstream in(ZOV_COMMANDS_JSON, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto v = json::parse(text.str());
  EXPECT_TRUE(v.ok()) << ZOV_COMMANDS_JSON << ": " << (v.ok() ? "" : v.error());
  return v.ok() ? v.value() : json::Value{};
}

// Records a failure for a missing key but still returns something to read, so chained lookups such
// as member(entry, "name").string can go on. The fallback is static because the returned reference
// must outlive the call; otherwise the reference points into the object, which has to stay alive
// while it is used.
const json::Value& member(const json::Value& object, std::string_view key) {
  static const json::Value missing;
  const json::Value* v = object.find(key);
  EXPECT_NE(v, nullptr) << key;
  return v ? *v : missing;
}

// Returns the first match as a pointer into the list, so the list must outlive it. A name that is
// not found gives null without a failure: the caller decides whether that is an error.
const json::Value* record_named(const json::Value& list, std::string_view name) {
  for (const auto& r : member(list, "records").items)
    if (member(r, "name").string == name) return &r;
  return nullptr;
}

class CommandList : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, in the order they are declared, so the
  // shell, the state and the registry already exist here. On the way out the registry goes before
  // the state and the shell that its commands were registered with.
  CommandList() { app::register_all_commands(registry_, app::App(shell_, &state_)); }

  platform::HeadlessShell shell_;
  app::AppState state_;
  cmd::Registry registry_;
  json::Value list_ = built_list();
};

// Entries are compared by position, so the file must hold the commands in the same order as
// registry_.all(), not merely the same set.
TEST_F(CommandList, TheBuildsFileIsTheRegisteredDeclarations) {
  const auto declared = registry_.all();
  const auto& listed = member(list_, "commands").items;
  // Fatal on purpose: the loop indexes the listed entries by the declared count, and a shorter
  // list would be read past its end. The argument count below is fatal for the same reason.
  ASSERT_EQ(listed.size(), declared.size());
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const cmd::Command& c = declared[i];
    const json::Value& entry = listed[i];
    EXPECT_EQ(member(entry, "name").string, c.name);
    EXPECT_EQ(member(entry, "run").string, c.run == cmd::Task ? "task" : "now") << c.name;
    EXPECT_EQ(member(entry, "answer").string, c.answer) << c.name;
    const auto& args = member(entry, "args").items;
    ASSERT_EQ(args.size(), c.args.size()) << c.name;
    for (std::size_t a = 0; a < args.size(); ++a) {
      EXPECT_EQ(member(args[a], "key").string, c.args[a].key) << c.name;
      EXPECT_EQ(member(args[a], "kind").string, c.args[a].kind) << c.name;
    }
    // Every record an argument or the answer names has its table.
    for (const std::string& kind : {c.answer, c.args.empty() ? std::string() : c.args.front().kind}) {
      // Looks at the answer and at the first argument's kind, with an empty string in place of the
      // latter when the command takes none. Kinds for which record_of_kind gives an empty name
      // refer to no record and are skipped.
      const std::string r = app::record_of_kind(kind);
      if (!r.empty()) {
        EXPECT_NE(record_named(list_, r), nullptr) << c.name << " " << r;
      }
    }
  }
}

// The exported keys of a record, against what the writer writes.
template <class T>
void expect_written_keys(const json::Value& list, const T& value) {
  // The type's own kind string is the name looked up in the list, so T must be a record that is
  // exported under exactly that name.
  const std::string name = rec::kind<T>();
  const json::Value* r = record_named(list, name);
  ASSERT_NE(r, nullptr) << name;
  std::vector<std::string> exported;
  for (const auto& f : member(*r, "fields").items) exported.push_back(member(f, "key").string);
  std::vector<std::string> written;
  const json::Json object = rec::write(value);
  // The two key lists are compared as vectors, so a different order or a repeated key fails as
  // well as a missing one.
  for (const auto& [key, v] : object.items()) written.push_back(key);
  EXPECT_EQ(exported, written) << name;
}

TEST_F(CommandList, RecordTablesHoldTheKeysTheWriterWrites) {
  // The values are defaults, so a key that the writer left out for an empty value would show up
  // here as a difference from the table.
  expect_written_keys(list_, settings::default_app_settings());
  expect_written_keys(list_, monitor::SystemOverview{});
  expect_written_keys(list_, monitor::BlackboxStatus{});
  expect_written_keys(list_, memtest::MemTestStatus{});
  expect_written_keys(list_, cleaner::CleanerSnapshot{});
  expect_written_keys(list_, cleaner::CleanOutcome{});
  expect_written_keys(list_, logs::LogAnalysis{});
  expect_written_keys(list_, logs::TimelineEvent{});
}

TEST_F(CommandList, FieldsSayTheirKindPresenceAndTexts) {
  struct Want {
    std::string_view record, key, kind, presence;
    // Left empty, this demands that the field lists no texts at all.
    std::vector<std::string> values;
  };
  const std::vector<Want> wants = {
      {"AppSettings", "lastRunAt", "string?", "optional", {}},
      {"AppSettings", "updateServerUrl", "string", "defaulted", {}},
      {"AppSettings", "scheduleWeekday", "u8", "required", {}},
      {"CleanerSnapshot", "cleanResult", "CleanResult?", "optional", {}},
      {"CleanResult", "outcomes", "CleanOutcome[]", "required", {}},
      {"TimelineEvent", "severity", "string", "required", {"critical", "warning", "info"}},
      {"SuddenRebootStats", "verdictLevel", "string", "required", {"critical", "warning", "clean"}},
  };
  for (const Want& w : wants) {
    const json::Value* r = record_named(list_, w.record);
    ASSERT_NE(r, nullptr) << w.record;
    const json::Value* field = nullptr;
    for (const auto& f : member(*r, "fields").items)
      if (member(f, "key").string == w.key) field = &f;
    ASSERT_NE(field, nullptr) << w.record << "." << w.key;
    EXPECT_EQ(member(*field, "kind").string, w.kind) << w.key;
    EXPECT_EQ(member(*field, "presence").string, w.presence) << w.key;
    std::vector<std::string> values;
    // Uses find and not member because a field without fixed texts may have no "values" key; that
    // compares equal to an empty list, as the lastRunAt row expects.
    if (const json::Value* v = field->find("values"))
      for (const auto& t : v->items) values.push_back(t.string);
    EXPECT_EQ(values, w.values) << w.key;
  }
  // This record is described by "elements", a list of kinds by position, where the others have
  // "fields" with keys.
  const json::Value* trash = record_named(list_, "TrashBatchResult");
  ASSERT_NE(trash, nullptr);
  std::vector<std::string> elements;
  for (const auto& e : member(*trash, "elements").items) elements.push_back(e.string);
  EXPECT_EQ(elements, (std::vector<std::string>{"u64", "u64", "string[]"}));
}

// Two records of one name, and a value with a form of its own that does not
// describe it: the page could check against neither, so no list is written.
struct TwinA {
  std::string a;
  static constexpr auto fields() { return rec::table("Twin", rec::field("a", &TwinA::a)); }
};
// Shares the table name "Twin" with TwinA but has the key "b" where that one has "a", so one table
// could not describe both.
struct TwinB {
  std::string b;
  static constexpr auto fields() { return rec::table("Twin", rec::field("b", &TwinB::b)); }
};
struct Opaque {};
struct HoldsOpaque {
  Opaque inner;
  static constexpr auto fields() { return rec::table("HoldsOpaque", rec::field("inner", &HoldsOpaque::inner)); }
};

}  // namespace

namespace rec {
// A specialisation has to stand in the namespace of its template, so the unnamed namespace is
// closed for it and opened again after. It must also come before the tests, whose use of
// HoldsOpaque needs it. It supplies a form and a kind but no table.
template <>
struct Codec<Opaque> {
  static json::Json write(const Opaque&) { return json::Json::array(); }
  static Result<Opaque> read(const json::Value&) { return Opaque{}; }
  static std::string kind() { return "Opaque"; }
};
}  // namespace rec

namespace {

TEST(CommandListRefuses, TwoTablesUnderOneNameAndATableMissing) {
  {
    cmd::Registry reg;
    reg.add("first", cmd::Now, "", [] { return TwinA{}; });
    // The second twin is only reached as the element of a vector, so the clash must be found
    // through the container.
    reg.add("second", cmd::Now, "", [] { return std::vector<TwinB>{}; });
    auto list = app::command_list(reg);
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), "two different records are both named Twin");
  }
  {
    cmd::Registry reg;
    // Opaque sits two steps down, inside an optional and then a field, so the error shows that
    // nested records are followed.
    reg.add("nested", cmd::Now, "", [] { return std::optional<HoldsOpaque>{}; });
    auto list = app::command_list(reg);
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), "the record Opaque has no table to export");
  }
  {
    cmd::Registry reg;
    reg.add("same_twice", cmd::Now, "", [] { return TwinA{}; });
    // The same type twice is no clash, even when wrapped in a Result and a vector: the Result
    // leaves no trace in the kind, which is "Twin[]", and the record is listed once. "same_again"
    // is added second yet comes first in the list.
    reg.add("same_again", cmd::Now, "", [] { return Result<std::vector<TwinA>>(std::vector<TwinA>{}); });
    auto list = app::command_list(reg);
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ(list.value()["commands"][0]["name"], "same_again");
    EXPECT_EQ(list.value()["commands"][0]["answer"], "Twin[]");
    EXPECT_EQ(list.value()["records"].size(), 1u);
  }
}

}  // namespace
}  // namespace zov
