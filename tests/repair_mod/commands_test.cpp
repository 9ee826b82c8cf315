// The module's two commands as the bridge sees them: name, run mode,
// task-failure text, argument keys, and answers as compact JSON.
#include "repair_mod/commands.hpp"

#include <gtest/gtest.h>

#include "platform/env.hpp"
#include "repair_mod/repair_actions.hpp"
#include "support/fake_launcher.hpp"
#include "support/scratch.hpp"

namespace zov::repair {
namespace {

// Runs a command with an empty Call and hands back its answer or error text. The payload must be
// valid JSON, because EXPECT_TRUE does not stop the helper before value() is read.
Result<std::string> call(const cmd::Command& c, std::string_view payload) {
  auto v = json::parse(payload);
  EXPECT_TRUE(v);
  return c.run_call(cmd::Call{}, &v.value());
}

class RepairCommands : public ::testing::Test {
 protected:
  // The commands share this history object, so a test can inspect what a command recorded. The
  // fake launcher takes the place of real process starts.
  void SetUp() override {
    register_commands(reg, history);
    platform::set_process_launcher_for_tests(&launcher);
  }
  // The launcher is a fixture member, so the global pointer to it has to be cleared before the
  // fixture is destroyed.
  void TearDown() override { platform::set_process_launcher_for_tests(nullptr); }
  // An unknown name fails the test but still returns an empty Command, so the missing result is
  // not dereferenced.
  cmd::Command get(std::string_view name) {
    auto c = reg.find(name);
    EXPECT_TRUE(c) << name;
    return c ? *c : cmd::Command{};
  }

  cmd::Registry reg;
  std::shared_ptr<RepairHistory> history = std::make_shared<RepairHistory>();
  test::FakeLauncher launcher;
  test::TempDir dir;
  // Members are initialised in declaration order, so this has to stay below dir, whose path it
  // reads.
  test::ScopedEnv local{"LOCALAPPDATA", dir.path().string()};
};

TEST_F(RepairCommands, Declarations) {
  const auto run = get("run_repair_action");
  EXPECT_EQ(run.run, cmd::RunMode::Task);
  EXPECT_EQ(run.task_failure, "복구 작업 오류: {}");
  ASSERT_EQ(run.args.size(), 1u);
  EXPECT_EQ(run.args[0].key, "actionId");
  EXPECT_EQ(run.args[0].kind, "string");

  const auto sfc = get("parse_sfc_cbs_log");
  EXPECT_EQ(sfc.run, cmd::RunMode::Task);
  EXPECT_EQ(sfc.task_failure, "CBS.log 분석 오류: {}");
  EXPECT_TRUE(sfc.args.empty());
}

TEST_F(RepairCommands, RunRepairActionAnswersTheResultAndRecordsIt) {
  const auto run = get("run_repair_action");
  // The unknown key "extra" must be ignored, not rejected.
  auto answer = call(run, R"({"actionId":"flush_dns","extra":1})");
  ASSERT_TRUE(answer) << answer.error();
  auto parsed = json::parse(answer.value());
  ASSERT_TRUE(parsed);
  // Reading the JSON back proves it fits ActionResult, while the prefix check below pins the key
  // order and exact texts. The prefix stops at durationMs because that value changes from run to
  // run.
  auto result = rec::read<ActionResult>(parsed.value());
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(answer->starts_with(
      R"({"actionId":"flush_dns","title":"DNS 캐시 초기화","success":true,"exitCode":0,"launchedElevated":false,)"
      R"("stdout":"Windows IP 구성: DNS 확인자 캐시를 성공적으로 플러시했습니다.","stderr":"","durationMs":)"))
      << answer.value();
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].program, "ipconfig");
  EXPECT_EQ(get_repair_history(*history).size(), 1u);

  // A run's own failure is an answer; an unknown id is the body's sentence.
  launcher.fail_with = "No such file or directory (os error 2)";
  // A program that cannot be started still gives a successful answer, with success false and exit
  // code -1 inside it, and it is recorded like other runs.
  answer = call(run, R"({"actionId":"flush_dns"})");
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find(R"("success":false,"exitCode":-1)"), std::string::npos);
  EXPECT_NE(answer->find(R"j("stderr":"ipconfig 실행 실패: No such file or directory (os error 2)")j"), std::string::npos);

  // Ids are case-sensitive. An unknown one is an error of the command and adds no entry, so the
  // history stays at two.
  answer = call(run, R"({"actionId":"Flush_DNS"})");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "지원하지 않는 복구 작업입니다: Flush_DNS");
  EXPECT_EQ(get_repair_history(*history).size(), 2u);
}

TEST_F(RepairCommands, ArgumentErrorsNameTheKey) {
  const auto run = get("run_repair_action");
  // A missing key and a value of the wrong type are both turned away before any action runs, which
  // the empty history at the end confirms.
  auto answer = call(run, "{}");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "invalid args `actionId` for command `run_repair_action`: command run_repair_action missing required key "
            "actionId");
  answer = call(run, R"({"actionId":5})");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("invalid args `actionId` for command `run_repair_action`: invalid type"))
      << answer.error();
  EXPECT_TRUE(get_repair_history(*history).empty());
}

TEST_F(RepairCommands, ParseSfcCbsLogReadsTheMappedLog) {
  // This variable maps the C: drive onto the temporary folder, while the reported logPath keeps
  // its Windows form. With no log there yet, the command still answers successfully, with status
  // not_found.
  test::ScopedEnv drive{"ZOV_SYSTEM_DRIVE", dir.path().string()};
  auto answer = call(get("parse_sfc_cbs_log"), "{}");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value(),
            R"({"found":false,"logPath":"C:\\Windows\\Logs\\CBS\\CBS.log","sessionStart":"-","sessionEnd":"-",)"
            R"("status":"not_found","summary":"CBS.log 파일을 찾을 수 없습니다.","repairedFiles":[],)"
            R"("unrepairableFiles":[],"verifiedBatches":0,"keySrLines":[]})");
  // The file is looked up afresh on each call. One "Verify complete" line with no repair lines
  // counts as one verified batch and a clean status.
  test::write_text(dir / "Windows" / "Logs" / "CBS" / "CBS.log",
                   "2024-03-01 10:00:00, Info CSI 00000001 [SR] Verify complete\r\n");
  answer = call(get("parse_sfc_cbs_log"), "{}");
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find(R"("status":"clean")"), std::string::npos);
  EXPECT_NE(answer->find(R"("verifiedBatches":1)"), std::string::npos);
}

}  // namespace
}  // namespace zov::repair
