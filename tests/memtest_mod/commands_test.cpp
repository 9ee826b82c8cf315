/*
 * Drives the three memory test commands through a command registry, with JSON text going in and
 * record text or an error sentence coming out. The fixture registers them on a control whose sleep
 * hook blocks until the stop flag is set, so a run that reaches a hold stays busy until
 * stop_memory_test is called. The tests check the declarations, the refusal of malformed arguments
 * while the control stays idle, and one cycle of start, refused second start, stop and final
 * status.
 */
#include "memtest_mod/commands.hpp"

#include <gtest/gtest.h>

namespace zov::memtest {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;

struct Commands {
  Commands() {
    MemTestFacilities f = system_memtest_facilities();
    // A fixed reading keeps the clamping independent of the machine: 64 MB is asked for below and
    // passes unchanged.
    f.available_bytes = [] { return 8192 * kMiB; };
    // A hold lasts until stop is pressed, so a run can only end cancelled.
    f.hooks.sleep = [this](std::chrono::milliseconds) {
      while (!control->stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // The sleep hook captured this and reads control only when a run calls it, so assigning it
    // here is early enough. The fixture must stay at one address until its run is over.
    control = new_memtest_control(std::move(f));
    register_commands(reg, control);
  }
  // Unknown names record a test failure and come back as an error, so the empty lookup is not
  // dereferenced. args must be valid JSON text.
  Result<std::string> call(std::string_view name, std::string_view args) {
    auto c = reg.find(name);
    EXPECT_TRUE(c.has_value()) << name;
    if (!c) return fail("missing");
    auto payload = json::parse(args);
    EXPECT_TRUE(payload.ok()) << args;
    return c->run_call(cmd::Call{}, &payload.value());
  }
  void wait_until_done() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (control->busy->load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(control->busy->load());
  }
  cmd::Registry reg;
  std::shared_ptr<MemTestControl> control;
};

TEST(MemTestCommands, DeclaredWithTheirRunModesAndArguments) {
  Commands c;
  const auto start = c.reg.find("start_memory_test");
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->run, cmd::Task);
  EXPECT_EQ(start->task_failure, "메모리 테스트 시작 오류: {}");
  ASSERT_EQ(start->args.size(), 1u);
  EXPECT_EQ(start->args[0].key, "config");
  EXPECT_EQ(start->args[0].kind, "MemTestConfig");
  for (const char* name : {"stop_memory_test", "get_memory_test_status"}) {
    const auto cmd = c.reg.find(name);
    ASSERT_TRUE(cmd.has_value()) << name;
    EXPECT_EQ(cmd->run, cmd::Now);
    EXPECT_TRUE(cmd->args.empty());
  }
}

TEST(MemTestCommands, BadConfigsAreRefusedBeforeTheBody) {
  Commands c;
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {R"({"config":[64,1,1]})",
       "invalid args `config` for command `start_memory_test`: invalid length 3, expected struct MemTestConfig with 4 "
       "elements"},
      {R"({"config":{"allocMb":-1,"threads":1,"passes":1,"patterns":[]}})",
       "invalid args `config` for command `start_memory_test`: invalid value: integer `-1`, expected u64"},
      {R"({"config":{"allocMb":64,"threads":1,"threads":1,"passes":1,"patterns":[]}})",
       "invalid args `config` for command `start_memory_test`: duplicate field `threads`"},
      {R"({})", "invalid args `config` for command `start_memory_test`: command start_memory_test missing required "
                "key config"},
      // A list that names none of the six patterns would test nothing and end as a pass.
      {R"({"config":{"allocMb":64,"threads":1,"passes":1,"patterns":["foo"]}})",
       "invalid args `config` for command `start_memory_test`: unknown variant `foo`, expected one of `solid`, "
       "`checkerboard`, `walking_bit`, `moving_inversions`, `block_move`, `random_stride`"},
      {R"({"config":[64,1,1,["Solid","walking_bit "]]})",
       "invalid args `config` for command `start_memory_test`: unknown variant `Solid`, expected one of `solid`, "
       "`checkerboard`, `walking_bit`, `moving_inversions`, `block_move`, `random_stride`"},
  };
  for (const auto& k : cases) {
    auto r = c.call("start_memory_test", k.args);
    ASSERT_FALSE(r.ok()) << k.args;
    EXPECT_EQ(r.error(), k.message);
  }
  // busy still false and the state still idle show that no refused call got as far as claiming the
  // control.
  EXPECT_FALSE(c.control->busy->load());
  EXPECT_EQ(get_memory_test_status(*c.control).state, "idle");
}

TEST(MemTestCommands, StartStopAndStatusAnswerTheStatusRecord) {
  Commands c;
  auto idle = c.call("get_memory_test_status", "{}");
  ASSERT_TRUE(idle.ok());
  EXPECT_EQ(idle.value().rfind(R"({"state":"idle",)", 0), 0u) << idle.value();

  // The config may also be a JSON array in field order: size, threads, passes, patterns.
  // moving_inversions reaches a hold, so this run cannot finish before the stop.
  auto started = c.call("start_memory_test", R"({"config":[64,1,1,["moving_inversions"]]})");
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_NE(started.value().find(R"("message":"64 MB 할당, 1 스레드, 1 패스 시작")"), std::string::npos);
  // These arguments are valid, so the refusal comes from the running test and not from the parser.
  auto busy = c.call("start_memory_test", R"({"config":{"allocMb":64,"threads":1,"passes":1,"patterns":[]}})");
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), "이미 메모리 테스트가 실행 중입니다.");

  auto stopped = c.call("stop_memory_test", "{}");
  ASSERT_TRUE(stopped.ok());
  // Only the shape is checked: the run may or may not have ended by the time stop answers.
  EXPECT_EQ(stopped.value().front(), '{');
  EXPECT_TRUE(c.control->stop->load());
  c.wait_until_done();
  auto last = c.call("get_memory_test_status", "{}");
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last.value().rfind(R"({"state":"cancelled",)", 0), 0u) << last.value();
}

}  // namespace
}  // namespace zov::memtest
