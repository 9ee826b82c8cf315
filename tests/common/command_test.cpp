/*
 * Checks commands that are declared from a record type and a lambda and called with JSON. A field
 * table on the record supplies the argument keys and kinds. A call reads the payload into the
 * record, runs the body, and gives back compact JSON or an error sentence. The later tests cover
 * the registry that holds commands by name, and the scoped objects that replace entries in the
 * process-wide registry and put the earlier ones back in reverse order.
 */
#include "common/command.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

namespace zov {
namespace {

// Argument record with one field for each shape under test. The optional field may be missing or
// null in a payload; the others are required, the list included, even when it would be empty.
struct SearchArgs {
  std::string query;
  std::uint32_t limit = 0;
  std::optional<bool> exact;
  std::vector<std::string> tags;
  static constexpr auto fields() {
    using R = SearchArgs;
    // The order here is the order of the declared arguments. It also shows in errors: with all the
    // keys missing, `query` is the one reported.
    return rec::table("SearchArgs", rec::field("query", &R::query), rec::field("limit", &R::limit),
                      rec::field("exact", &R::exact), rec::field("tags", &R::tags));
  }
};

struct Hit {
  std::string title;
  float score = 0;
  static constexpr auto fields() {
    using R = Hit;
    return rec::table("Hit", rec::field("title", &R::title), rec::field("score", &R::score));
  }
};

Result<std::string> run(const cmd::Command& c, std::string_view payload, const cmd::Call& call = {}) {
  // `v` owns the parsed payload and has to outlive the call, which gets only a pointer into it.
  // The payload must be valid JSON, as the result is unwrapped unchecked.
  auto v = json::parse(payload);
  return c.run_call(call, &v.value());
}

cmd::Command search_command() {
  return cmd::make_command<SearchArgs>("search_things", cmd::Task, "검색 오류: {}",
                                       [](const SearchArgs& a) -> Result<std::vector<Hit>> {
                                         // The sentence reaches the caller as it stands; the
                                         // failure text given in the declaration is not put in
                                         // front of it.
                                         if (a.query.empty()) return fail("검색어가 없습니다");
                                         std::vector<Hit> hits;
                                         for (std::uint32_t i = 0; i < a.limit; ++i)
                                           hits.push_back({a.query + std::to_string(i), 0.1f * static_cast<float>(i)});
                                         // Taking the smaller size means that `resize` can only
                                         // shorten the list. With a limit of 0 it stays empty
                                         // instead of gaining a blank hit.
                                         if (a.exact.value_or(false)) hits.resize(std::min<std::size_t>(hits.size(), 1));
                                         return hits;
                                       });
}

TEST(CommandDeclaration, ArgumentsAndKindsComeFromTheRecord) {
  const auto c = search_command();
  EXPECT_EQ(c.name, "search_things");
  EXPECT_EQ(c.run, cmd::Task);
  EXPECT_EQ(c.task_failure, "검색 오류: {}");
  // Stops before the loop below, which indexes four arguments.
  ASSERT_EQ(c.args.size(), 4u);
  const std::pair<std::string, std::string> expected[] = {
      {"query", "string"}, {"limit", "u32"}, {"exact", "bool?"}, {"tags", "string[]"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.args[i].key, expected[i].first);
    EXPECT_EQ(c.args[i].kind, expected[i].second);
  }
  EXPECT_TRUE(cmd::make_command<cmd::NoArgs>("x", cmd::Now, "", [] { return 1; }).args.empty());
}

TEST(CommandDeclaration, BodiesAnswerCompactJsonOrTheirSentence) {
  const auto c = search_command();
  EXPECT_EQ(run(c, R"({"query":"a","limit":2,"tags":[]})").value(),
            R"([{"title":"a0","score":0.0},{"title":"a1","score":0.1}])");
  EXPECT_EQ(run(c, R"({"query":"a","limit":3,"exact":true,"tags":["x"]})").value(), R"([{"title":"a0","score":0.0}])");
  EXPECT_EQ(run(c, R"({"query":"a","limit":3,"exact":null,"tags":[]})").value(),
            R"([{"title":"a0","score":0.0},{"title":"a1","score":0.1},{"title":"a2","score":0.2}])");
  EXPECT_EQ(run(c, R"({"query":"","limit":1,"tags":[]})").error(), "검색어가 없습니다");
}

// Each text names the first argument that failed, then the command, then the reason. The limit
// 4294967296 is 2 to the power of 32, one more than a u32 can hold, so it is an invalid value and
// not an invalid type.
TEST(CommandArguments, Messages) {
  const auto c = search_command();
  struct Case {
    std::string_view payload, error;
  };
  const Case cases[] = {
      {R"({"limit":1,"tags":[]})",
       "invalid args `query` for command `search_things`: command search_things missing required key query"},
      {R"({"query":null,"limit":1,"tags":[]})",
       "invalid args `query` for command `search_things`: invalid type: null, expected a string"},
      {R"({"query":"a","limit":4294967296,"tags":[]})",
       "invalid args `limit` for command `search_things`: invalid value: integer `4294967296`, expected u32"},
      {R"({"query":"a","limit":1,"exact":"yes","tags":[]})",
       "invalid args `exact` for command `search_things`: invalid type: string \"yes\", expected a boolean"},
      {R"({"query":"a","limit":1,"tags":"x"})",
       "invalid args `tags` for command `search_things`: invalid type: string \"x\", expected a sequence"},
      {R"({"query":"a","limit":1})",
       "invalid args `tags` for command `search_things`: command search_things missing required key tags"},
      {R"([])", "invalid args `query` for command `search_things`: command search_things missing required key query"},
  };
  for (const auto& k : cases) EXPECT_EQ(run(c, k.payload).error(), k.error) << k.payload;
  // A null payload pointer stands for a call that came with bytes instead of JSON.
  EXPECT_EQ(c.run_call({}, nullptr).error(),
            "invalid args `query` for command `search_things`: command search_things expected a value for key query "
            "but the IPC call used a bytes payload");
  // A command without arguments takes any payload, bytes too.
  auto none = cmd::make_command<cmd::NoArgs>("plain", cmd::Now, "", [] { return Unit{}; });
  // A body with nothing to say returns `Unit`, which is written as JSON null.
  EXPECT_EQ(none.run_call({}, nullptr).value(), "null");
}

TEST(CommandCall, BodiesSeeTheWindowAndEmitEvents) {
  std::vector<std::string> sent;
  cmd::Call call;
  call.window_label = "main";
  // Captures `sent` by reference, so the list is declared before the call object and outlives it.
  call.emit = [&](std::string_view event, const json::Json& payload) {
    sent.push_back(std::string(event) + "=" + json::dump_compact(payload));
  };
  // The body may take the call itself in place of an argument record, which gives it the window
  // label and the emitter.
  auto c = cmd::make_command<cmd::NoArgs>("hello", cmd::Now, "", [](const cmd::Call& k) {
    k.emit("greeted", json::Json(k.window_label));
    return k.window_label;
  });
  EXPECT_EQ(c.run_call(call, nullptr).value(), "\"main\"");
  EXPECT_EQ(sent, (std::vector<std::string>{"greeted=\"main\""}));
  // The default emit drops the event.
  EXPECT_EQ(c.run_call(cmd::Call{}, nullptr).value(), "\"\"");
}

TEST(CommandRegistry, PutAnswersWhatWasThereAndRemoveTakesItOut) {
  cmd::Registry reg;
  EXPECT_FALSE(reg.put(search_command()).has_value());
  // Same name as the entry above, so this replaces it and hands back the old command; the registry
  // still holds one entry afterwards.
  auto previous = reg.put(cmd::make_command<cmd::NoArgs>("search_things", cmd::Now, "", [] { return 2; }));
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(previous->run, cmd::Task);
  EXPECT_EQ(reg.find("search_things")->run, cmd::Now);
  EXPECT_EQ(reg.all().size(), 1u);
  EXPECT_TRUE(reg.remove("search_things").has_value());
  EXPECT_FALSE(reg.find("search_things").has_value());
  EXPECT_FALSE(reg.remove("search_things").has_value());
}

TEST(ScopedCommands, PutBackThePreviousBodyNotNothing) {
  // Looks the name up anew each time, so it shows whichever body is registered at that moment.
  auto answer = [](std::string_view name) {
    auto c = cmd::registry().find(name);
    return c ? c->run_call({}, nullptr).value() : std::string("<none>");
  };
  {
    cmd::ScopedCommand outer(cmd::make_command<cmd::NoArgs>("scoped_probe", cmd::Now, "", [] { return 1; }));
    EXPECT_EQ(answer("scoped_probe"), "1");
    {
      cmd::ScopedCommand inner(cmd::make_command<cmd::NoArgs>("scoped_probe", cmd::Now, "", [] { return 2; }));
      EXPECT_EQ(answer("scoped_probe"), "2");
    }
    EXPECT_EQ(answer("scoped_probe"), "1");
    {
      cmd::Registry local;
      local.add("scoped_probe", cmd::Now, "", [] { return 3; });
      local.add("scoped_other", cmd::Now, "", [] { return 4; });
      // Installs both local commands at once. At the end of the block "scoped_probe" goes back to
      // the outer body, which answers 1, while "scoped_other" had no earlier entry and is removed.
      cmd::ScopedCommands all(local);
      EXPECT_EQ(answer("scoped_probe"), "3");
      EXPECT_EQ(answer("scoped_other"), "4");
    }
    EXPECT_EQ(answer("scoped_probe"), "1");
    EXPECT_EQ(answer("scoped_other"), "<none>");
  }
  EXPECT_EQ(answer("scoped_probe"), "<none>");
}

}  // namespace
}  // namespace zov
