// The local AI diagnosis against a fake Ollama endpoint on 127.0.0.1.
#include "ai_mod/ollama.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "ai_mod/commands.hpp"
#include "common/json_read.hpp"
#include "logs_mod/log_records.hpp"
#include "support/loopback_http.hpp"

namespace zov::ai {
namespace {

using test::LoopbackHttpServer;
using test::Reply;
using test::SeenRequest;

// With start position 0, rfind tries the match at the front alone and does not scan the rest of
// the string.
bool starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

// Listens on a port and returns its number as the listener goes out of scope, so the caller gets a
// port with nothing behind it. Port 1 stands in when listening fails, which the EXPECT has then
// already reported.
std::uint16_t closed_port() {
  auto l = platform::net::listen_loopback();
  EXPECT_TRUE(l.ok());
  return l ? l.value()->port() : 1;
}

// Text with n line feeds gives n + 1 entries, blank ones included, so the line counts and indexes
// in the prompt tests are exact.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto nl = s.find('\n', start);
    // On the last line nl is npos; the count is then at least as long as the rest and substr stops
    // at the end of the string.
    out.push_back(s.substr(start, nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

TEST(OllamaBaseUrl, TrimsBlanksAndTrailingSlashes) {
  EXPECT_EQ(ollama_base_url(std::nullopt), "http://127.0.0.1:11434");
  EXPECT_EQ(ollama_base_url(std::string("  http://127.0.0.1:5000///  ")), "http://127.0.0.1:5000");
  EXPECT_EQ(ollama_base_url(std::string("///")), "http://127.0.0.1:11434");
  EXPECT_EQ(ollama_base_url(std::string(" \t ")), "http://127.0.0.1:11434");
  EXPECT_EQ(ollama_base_url(std::string("http://h:1/x/")), "http://h:1/x");
  EXPECT_EQ(kProbeDeadline, std::chrono::milliseconds(2000));
  EXPECT_EQ(kGenerateDeadline, std::chrono::milliseconds(120000));
}

TEST(ProbeOllama, ListsTheNamedModelsInOrder) {
  LoopbackHttpServer server([](const SeenRequest& r) {
    // Any other path gets a 404, so the test also proves which path the probe asks for.
    if (r.target != "/api/tags") return Reply{404, {}, "no"};
    // Three entries have no usable name: an empty object, a numeric name and a bare string. They
    // must be skipped without losing the two good ones around them.
    return test::json_reply(R"({"models":[{"name":"qwen2.5:3b"},{},{"name":7},"x",{"name":"llama3:8b"}]})");
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // The blanks and slashes around the address must be gone from the reported endpoint, not just
  // from the request.
  auto st = probe_ollama(" " + base + "// ");
  EXPECT_TRUE(st.reachable);
  EXPECT_EQ(st.endpoint, base);
  EXPECT_EQ(st.models, (std::vector<std::string>{"qwen2.5:3b", "llama3:8b"}));
  EXPECT_FALSE(st.error.has_value());
  // The text form fixes the key order and shows that an absent error is written as null rather
  // than left out.
  EXPECT_EQ(rec::to_text(st), "{\"reachable\":true,\"endpoint\":\"" + base +
                                  "\",\"models\":[\"qwen2.5:3b\",\"llama3:8b\"],\"error\":null}");
}

TEST(ProbeOllama, OddBodiesAndFailures) {
  // One server plays the different answers in turn. The handler reads mode while the probe waits
  // in the test's thread, hence the atomic.
  std::atomic<int> mode{0};
  LoopbackHttpServer server([&](const SeenRequest&) {
    switch (mode.load()) {
      case 0: return test::json_reply("{}");
      case 1: return test::json_reply(R"({"models":5})");
      case 2: return test::json_reply("<html>not json</html>");
      case 3: return test::json_reply(R"({"error":"not here"})", 404);
      default: {
        Reply slow = test::json_reply(R"({"models":[]})");
        // Far beyond the two-second kProbeDeadline, so the probe has to give up by itself.
        slow.delay = std::chrono::seconds(30);
        return slow;
      }
    }
  });
  const std::string base = server.url("");
  // Valid JSON without a usable model list still means that the endpoint is reachable, with no
  // models and no error.
  for (int m : {0, 1}) {
    mode = m;
    auto st = probe_ollama(base);
    EXPECT_TRUE(st.reachable) << m;
    EXPECT_TRUE(st.models.empty()) << m;
    EXPECT_FALSE(st.error.has_value()) << m;
  }
  // A body that is not JSON counts as unreachable, with a parse sentence in place of the
  // connection one.
  mode = 2;
  auto bad = probe_ollama(base);
  EXPECT_FALSE(bad.reachable);
  EXPECT_TRUE(bad.models.empty());
  ASSERT_TRUE(bad.error.has_value());
  EXPECT_TRUE(starts_with(*bad.error, "Ollama 응답 파싱 오류: ")) << *bad.error;

  // A 404 and a missed deadline give the same opening sentence as the closed port below.
  for (int m : {3, 4}) {
    mode = m;
    auto st = probe_ollama(base);
    EXPECT_FALSE(st.reachable) << m;
    ASSERT_TRUE(st.error.has_value());
    EXPECT_TRUE(starts_with(*st.error, "로컬 Ollama에 연결할 수 없습니다: ")) << *st.error;
  }
  auto closed = probe_ollama("http://127.0.0.1:" + std::to_string(closed_port()));
  EXPECT_FALSE(closed.reachable);
  EXPECT_TRUE(closed.models.empty());
  EXPECT_TRUE(starts_with(closed.error.value_or(""), "로컬 Ollama에 연결할 수 없습니다: ")) << *closed.error;
}

// Sources that count their calls and answer fixed data.
struct CountingSources {
  std::atomic<int> calls{0};
  PromptData data;
  // The lambdas hold this, so the object must outlive the sources made from it. There are five of
  // them, each adding one to calls, so a diagnosis that asks each source once leaves 5.
  DiagnosisSources make() {
    DiagnosisSources s;
    s.overview = [this] {
      ++calls;
      return data.overview;
    };
    s.log_analysis = [this](std::uint32_t days) {
      ++calls;
      LogDigest d = data.logs;
      // The requested number of days is stamped on the digest, which lets a test see in the prompt
      // that the argument got through.
      d.days = days;
      return d;
    };
    s.reliability = [this] {
      ++calls;
      return data.reliability;
    };
    s.posture = [this] {
      ++calls;
      return data.posture;
    };
    s.disks = [this] {
      ++calls;
      return data.disks;
    };
    return s;
  }
};

TEST(DiagnosisPrompt, EmptyDataGivesTheSubstitutesInTwentyThreeLines) {
  PromptData d;
  d.logs.days = 7;
  d.overview.os_version = "10.0.22631";
  d.overview.cpu_brand = "Test CPU";
  d.overview.cpu_cores = 8;
  d.overview.total_memory_bytes = 16ull << 30;
  // Five and a half GiB in bytes, which the prompt must show as 5.5 GB beside a total of 16.0 GB.
  d.overview.available_memory_bytes = 5ull * (1ull << 30) + (1ull << 29);
  // real_time_protection stays unset, so the security line must tell unknown apart from off.
  d.posture.defender_enabled = true;
  const std::string prompt = build_diagnosis_prompt(d);
  // A trailing line feed would add an empty 24th entry to lines_of.
  EXPECT_NE(prompt.back(), '\n');
  const auto lines = lines_of(prompt);
  // 23 is the base length: an empty ranking and an empty timeline still take one line each, at
  // indexes 14 and 17. The other prompt tests count from it.
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[3], "- OS: 10.0.22631");
  EXPECT_EQ(lines[4], "- CPU: Test CPU (8 코어)");
  EXPECT_EQ(lines[5], "- RAM: 가용 5.5 GB / 전체 16.0 GB");
  EXPECT_EQ(lines[6], "- 디스크 건강: -");
  EXPECT_EQ(lines[7], "- Windows 공식 안정성 지수(1~10): 정보 없음");
  EXPECT_EQ(lines[8], "- 보안 태세: Defender=켜짐, 실시간감시=알 수 없음");
  EXPECT_EQ(lines[10], "[최근 7일 이벤트 요약]");
  EXPECT_EQ(lines[11], "- BSOD/비정상 종료: 0건, 앱 먹통(Hang): 0건, 앱 충돌(Crash): 0건, 전조(GPU/디스크/WHEA): 0건");
  EXPECT_EQ(lines[14], "(없음)");
  EXPECT_EQ(lines[17], "(없음)");
  EXPECT_EQ(lines[22], "3. 현장에서 바로 실행할 조치 순서 (1~4단계)");
}

TEST(DiagnosisPrompt, RankingsEventsDisksAndStabilityAreCut) {
  PromptData d;
  d.logs.days = 30;
  // Seven rankings, two more than the prompt keeps. The hang count is fixed at 1 and the crash
  // count is i, so a line shows which entry it came from; the first has no module and must print
  // "-".
  for (int i = 0; i < 7; ++i)
    d.logs.app_rankings.push_back({"app" + std::to_string(i) + ".exe", 1, static_cast<std::uint64_t>(i),
                                   i == 0 ? std::optional<std::string>() : std::optional<std::string>("m.dll")});
  // i % 9 + 1 keeps the day to one digit from 1 to 9. Event 14 gets 14 % 9 + 1 = 6, the date
  // expected at index 35.
  for (int i = 0; i < 20; ++i)
    d.logs.timeline.push_back({"2024-03-0" + std::to_string(i % 9 + 1) + " 10:00:00", "System", 41, "s" + std::to_string(i)});
  d.disks = {monitor::PhysicalDisk{}, monitor::PhysicalDisk{}};
  d.disks[0].friendly_name = "SSD A";
  d.disks[0].media_type = "SSD";
  d.disks[0].health_status = "Healthy";
  d.disks[1].friendly_name = "HDD B";
  d.disks[1].media_type = "HDD";
  d.disks[1].health_status = "Warning";
  // Two points, of which the last is quoted, with 6.54321 cut to two decimals; the 2.0 must not
  // appear.
  d.reliability = {{"03-01 09:30", 2.0}, {"03-02 10:15", 6.54321}};
  d.posture.defender_enabled = false;
  d.posture.real_time_protection = true;
  const auto lines = lines_of(build_diagnosis_prompt(d));
  // Five rankings and fifteen events remain. Each list replaces its single placeholder line,
  // adding 4 and 14 lines, so the total is 41.
  ASSERT_EQ(lines.size(), 23u + 4 + 14);
  EXPECT_EQ(lines[6], "- 디스크 건강: SSD A (SSD, Healthy), HDD B (HDD, Warning)");
  EXPECT_EQ(lines[7], "- Windows 공식 안정성 지수(1~10): 6.54/10 (03-02 10:15)");
  EXPECT_EQ(lines[8], "- 보안 태세: Defender=꺼짐, 실시간감시=켜짐");
  EXPECT_EQ(lines[14], "- app0.exe: 먹통 1회, 충돌 0회, 주요 모듈 -");
  EXPECT_EQ(lines[18], "- app4.exe: 먹통 1회, 충돌 4회, 주요 모듈 m.dll");
  // The blank line right after app4.exe shows that the sixth and seventh rankings were left out;
  // index 36 does the same for the events.
  EXPECT_EQ(lines[19], "");
  EXPECT_EQ(lines[21], "- [2024-03-01 10:00:00] (System #41) s0");
  EXPECT_EQ(lines[35], "- [2024-03-06 10:00:00] (System #41) s14");
  EXPECT_EQ(lines[36], "");
}

// Goes through digest_of, so the counts come from a log analysis and not from a hand-made digest.
// They differ from one another (2, 3, 4, 5), so two swapped fields would show.
TEST(DiagnosisPrompt, QuotesTheEventLogAnalysis) {
  logs::LogAnalysis a;
  a.days = 30;
  a.bsod_count = 2;
  a.app_hang_count = 3;
  a.app_crash_count = 4;
  a.precursor_count = 5;
  logs::AppRanking r;
  r.app_name = "chrome.exe";
  r.hang_count = 1;
  r.crash_count = 2;
  r.top_module = "KERNELBASE.dll";
  a.app_rankings = {r};
  logs::TimelineEvent e;
  e.timestamp = "2024-03-01 09:00:00";
  e.channel = "System";
  e.event_id = 41;
  e.summary = "하드웨어 돌연사";
  a.timeline = {e};
  PromptData d;
  d.logs = digest_of(a);
  const auto lines = lines_of(build_diagnosis_prompt(d));
  // One ranking and one event take the place of the placeholder lines, so the length stays at 23.
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[10], "[최근 30일 이벤트 요약]");
  EXPECT_EQ(lines[11], "- BSOD/비정상 종료: 2건, 앱 먹통(Hang): 3건, 앱 충돌(Crash): 4건, 전조(GPU/디스크/WHEA): 5건");
  EXPECT_EQ(lines[14], "- chrome.exe: 먹통 1회, 충돌 2회, 주요 모듈 KERNELBASE.dll");
  EXPECT_EQ(lines[17], "- [2024-03-01 09:00:00] (System #41) 하드웨어 돌연사");
}

TEST(Diagnosis, ABlankModelIsRefusedBeforeAnythingIsGathered) {
  // The server would answer with a usable text, so a failure here can come only from the check of
  // the model name.
  LoopbackHttpServer server([](const SeenRequest&) { return test::json_reply(R"({"response":"x"})"); });
  CountingSources sources;
  auto r = diagnose_with_local_ai(sources.make(), server.url(""), " \t ", 7);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "사용할 로컬 Ollama 모델을 선택하세요.");
  // No source was called and no request was sent: the name is checked before any slow work.
  EXPECT_EQ(sources.calls.load(), 0);
  EXPECT_TRUE(server.requests().empty());
}

TEST(Diagnosis, PostsTheRequestAndAnswersTheTrimmedText) {
  LoopbackHttpServer server([](const SeenRequest& r) {
    Reply reply = test::json_reply(R"({"model":"qwen2.5:3b","response":"  진단 결과입니다.\n ","done":true})");
    // Only the generate request is held back, which gives duration_ms a known lower bound.
    reply.delay = std::chrono::milliseconds(r.target == "/api/generate" ? 150 : 0);
    return reply;
  });
  CountingSources sources;
  // The padded model name and the trailing slash must both be cleaned up before the request goes
  // out.
  auto r = diagnose_with_local_ai(sources.make(), server.url("/"), "  qwen2.5:3b ", 3);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->model, "qwen2.5:3b");
  EXPECT_EQ(r->analysis, "진단 결과입니다.");
  EXPECT_GE(r->duration_ms, 150u);  // the answer's wait is inside the measured span
  EXPECT_EQ(sources.calls.load(), 5);

  const auto seen = server.requests();
  // One request in total: the diagnosis does not probe the endpoint first.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/generate");
  auto body = json::parse(seen[0].body);
  ASSERT_TRUE(body.ok()) << body.error();
  ASSERT_EQ(body->members.size(), 3u);
  EXPECT_EQ(body->members[0].first, "model");
  EXPECT_EQ(body->members[0].second.string, "qwen2.5:3b");
  EXPECT_EQ(body->members[1].first, "prompt");
  EXPECT_EQ(body->members[2].first, "stream");
  EXPECT_EQ(body->members[2].second.kind, json::Value::Kind::Bool);
  // With stream set to false, Ollama answers with one JSON object instead of a series of partial
  // ones.
  EXPECT_FALSE(body->members[2].second.boolean);
  // The log source stamped the requested 3 days on its digest, so the expected data needs the same
  // before the two prompts can be equal.
  PromptData expected = sources.data;
  expected.logs.days = 3;
  EXPECT_EQ(body->members[1].second.string, build_diagnosis_prompt(expected));
}

TEST(Diagnosis, FailuresHaveTheirSentences) {
  std::atomic<int> mode{0};
  LoopbackHttpServer server([&](const SeenRequest&) {
    switch (mode.load()) {
      case 0: return test::json_reply(R"({"response":"   "})");
      case 1: return test::json_reply(R"({"response":42})");
      case 2: return test::json_reply(R"({"done":true})");
      case 3: return test::json_reply(R"({"error":"model 'nope' not found"})", 404);
      default: return test::json_reply("not json at all");
    }
  });
  CountingSources sources;
  // A blank, a non-text and a missing response share one sentence.
  for (int m : {0, 1, 2}) {
    mode = m;
    EXPECT_EQ(diagnose_with_local_ai(sources.make(), server.url(""), "m", 1).error(), "Ollama로부터 빈 응답을 받았습니다.")
        << m;
  }
  mode = 3;
  auto missing = diagnose_with_local_ai(sources.make(), server.url(""), "nope", 1);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(starts_with(missing.error(), "Ollama 추론 요청 실패: ")) << missing.error();
  // The message must carry both the HTTP status and the server's own explanation, so the user can
  // tell a missing model from a dead server.
  EXPECT_NE(missing.error().find("404"), std::string::npos) << missing.error();
  EXPECT_NE(missing.error().find("model 'nope' not found"), std::string::npos) << missing.error();
  mode = 4;
  auto garbled = diagnose_with_local_ai(sources.make(), server.url(""), "m", 1);
  EXPECT_TRUE(starts_with(garbled.error(), "Ollama 응답 파싱 실패: ")) << garbled.error();
  // With nothing listening, the sentence opens as it does for an HTTP error status.
  auto closed = diagnose_with_local_ai(sources.make(), "http://127.0.0.1:" + std::to_string(closed_port()), "m", 1);
  EXPECT_TRUE(starts_with(closed.error(), "Ollama 추론 요청 실패: ")) << closed.error();
}

// Keeps owned copies, since the shell function receives views that need not outlive the call.
struct ShellCall {
  std::string verb, file, params;
};

TEST(OllamaPull, OnlyWhitelistedNamesReachTheShell) {
  std::vector<ShellCall> calls;
  ShellExecuteFn shell = [&](std::string_view v, std::string_view f, std::string_view p) -> Status {
    calls.push_back({std::string(v), std::string(f), std::string(p)});
    return ok_status();
  };
  // The blanks around the name must not reach the command or the message.
  auto ok = launch_ollama_pull(" qwen2.5:3b ", shell);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok.value(), "PowerShell 창에서 'qwen2.5:3b' 다운로드를 시작했습니다. 완료 후 '연결 확인'을 눌러주세요.");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, "open");
  EXPECT_EQ(calls[0].file, "powershell.exe");
  EXPECT_EQ(calls[0].params,
            "-NoExit -Command \"Write-Host '=== ZOV_AVODUZ: Ollama 로컬 모델 다운로드 (qwen2.5:3b) ===' -ForegroundColor "
            "Cyan; ollama pull qwen2.5:3b\"");
  // This name and the next show what is allowed besides letters and digits: slash, colon,
  // underscore, dot and an inner hyphen.
  ASSERT_TRUE(launch_ollama_pull("library/llama3:8b", shell).ok());
  EXPECT_EQ(calls.back().params,
            "-NoExit -Command \"Write-Host '=== ZOV_AVODUZ: Ollama 로컬 모델 다운로드 (library/llama3:8b) ===' "
            "-ForegroundColor Cyan; ollama pull library/llama3:8b\"");
  ASSERT_TRUE(launch_ollama_pull("My_Model-1.0", shell).ok());

  calls.clear();
  // The name is pasted into a PowerShell command line, so quotes, separators, redirections and
  // expansions are refused. A leading hyphen is refused as well, because ollama would read it as
  // an option.
  for (const char* bad : {"", "   ", "qwen 3b", "a\"b", "a&b", "a;b", "a|b", "$(x)", "a`b", "모델", "a'b", "a\nb",
                          "a\\b", "a%b", "--insecure", "-x", "a\tb", "a(b)", "a,b", "a<b", "a>b"}) {
    auto r = launch_ollama_pull(bad, shell);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "올바르지 않은 모델 이름입니다.") << bad;
  }
  // Each refusal must come before the shell function is called.
  EXPECT_TRUE(calls.empty());
}

// The shell's own reason is kept and put behind the sentence about the download window.
TEST(OllamaPull, AWindowThatDoesNotStartIsReported) {
  ShellExecuteFn refuse = [](std::string_view, std::string_view, std::string_view) -> Status {
    return fail("ShellExecuteW 실행 실패 (코드 2)");
  };
  EXPECT_EQ(launch_ollama_pull("qwen2.5:3b", refuse).error(), "모델 다운로드 창 실행 실패: ShellExecuteW 실행 실패 (코드 2)");
}

TEST(OllamaCommands, RunModesAndArguments) {
  // The same model list is served for any path, so the status command can be run from its
  // arguments to its JSON answer.
  LoopbackHttpServer server([](const SeenRequest&) { return test::json_reply(R"({"models":[{"name":"m:1"}]})"); });
  CountingSources sources;
  std::vector<std::string> shell_files;
  cmd::Registry reg;
  register_commands(reg, sources.make(), [&](std::string_view, std::string_view f, std::string_view) -> Status {
    shell_files.emplace_back(f);
    return ok_status();
  });
  auto status = reg.find("check_ollama_status");
  auto diag = reg.find("run_local_ai_diagnosis");
  auto pull = reg.find("launch_ollama_pull");
  // The entries are dereferenced below, so a missing registration has to end the test here.
  ASSERT_TRUE(status && diag && pull);
  EXPECT_EQ(status->run, cmd::Task);
  EXPECT_EQ(status->task_failure, "Ollama 상태 확인 오류: {}");
  EXPECT_EQ(diag->run, cmd::Task);
  EXPECT_EQ(diag->task_failure, "로컬 AI 진단 오류: {}");
  // Starting the window runs as Now, unlike the two commands that wait for the server and run as
  // Task.
  EXPECT_EQ(pull->run, cmd::Now);

  auto args = json::parse("{\"endpoint\":\"" + server.url("/") + "\"}");
  auto answer = status->run_call({}, &args.value());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), "{\"reachable\":true,\"endpoint\":\"" + server.url("") + "\",\"models\":[\"m:1\"],\"error\":null}");

  // A null endpoint is accepted as an argument, and the blank model name ends the call before
  // anything is sent.
  auto blank = json::parse(R"({"endpoint":null,"model":"  ","days":7})");
  EXPECT_EQ(diag->run_call({}, &blank.value()).error(), "사용할 로컬 Ollama 모델을 선택하세요.");

  // The whitelist must hold on the command's path too, not just when launch_ollama_pull is called
  // directly.
  auto refused = json::parse(R"({"model":"x; rm -rf /"})");
  EXPECT_EQ(pull->run_call({}, &refused.value()).error(), "올바르지 않은 모델 이름입니다.");
  EXPECT_TRUE(shell_files.empty());
  auto good = json::parse(R"({"model":"qwen2.5:3b"})");
  ASSERT_TRUE(pull->run_call({}, &good.value()).ok());
  // One entry shows that the accepted name alone reached the shell function given at registration.
  EXPECT_EQ(shell_files, std::vector<std::string>{"powershell.exe"});
}

}  // namespace
}  // namespace zov::ai
