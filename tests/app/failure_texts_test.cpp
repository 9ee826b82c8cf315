// The failure sentences the commands answer when a server, a document or a
// file lets them down, as a user reads them on the page: one Korean sentence
// that says what failed, with the library's or the reader's words (English)
// only inside it, never a server's raw error page, never the same URL or the
// same head twice, no Markdown marks.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "ai_mod/ollama.hpp"
#include "logs_mod/dump_analysis.hpp"
#include "support/loopback_http.hpp"
#include "support/scratch.hpp"
#include "updater_mod/update_check.hpp"
#include "updater_mod/update_download.hpp"
#include "updater_mod/update_state.hpp"

namespace zov {
namespace {

using test::LoopbackHttpServer;
using test::Reply;
using test::SeenRequest;

// Routes on the exact target. The base URL a case uses picks its Ollama failure: the bare server
// gives 404 for /api/tags, while the same path under /plain gives 200 with a body that is not
// JSON. Other targets fall through to a 404 whose body must never show up in a sentence.
Reply answer(const SeenRequest& r) {
  const std::string& t = r.target;
  if (t == "/missing.json" || t == "/api/tags" || t == "/api/generate")
    return test::json_reply(R"({"error":"model 'nope' not found"})", 404);
  if (t == "/page.json") return Reply{500, {{"Content-Type", "text/html"}}, "<html><body><h1>Internal Server Error</h1></body></html>"};
  if (t == "/moved.json") return test::redirect_reply(302, "/missing.json");
  // Stops after the colon, so it is not valid JSON; the next reply is valid but lacks downloadUrl.
  // They reach the same sentence by different failures.
  if (t == "/broken.json") return test::json_reply(R"({"version": "9.9.9", "downloadUrl": )");
  if (t == "/no-url.json") return test::json_reply(R"({"version":"9.9.9"})");
  if (t == "/plain/api/tags" || t == "/plain/api/generate") return Reply{200, {}, "not json at all"};
  return Reply{404, {}, "no such page"};
}

// Takes a port from a listener that lives only as long as this function, so nothing of the test's
// own listens there when the number is used.
std::uint16_t closed_port() {
  auto l = platform::net::listen_loopback();
  EXPECT_TRUE(l.ok());
  return l ? l.value()->port() : 1;
}

// Every source returns an empty or default value, so a diagnosis reaches its request to the server
// without reading the real machine.
ai::DiagnosisSources quiet_sources() {
  ai::DiagnosisSources s;
  s.overview = [] { return monitor::SystemOverview{}; };
  s.log_analysis = [](std::uint32_t days) {
    ai::LogDigest d;
    d.days = days;
    return d;
  };
  s.reliability = [] { return std::vector<logs::ReliabilityPoint>{}; };
  s.posture = [] { return monitor::SecurityPosture{}; };
  s.disks = [] { return std::vector<monitor::PhysicalDisk>{}; };
  return s;
}

// Counts matches that do not overlap: "aa" in "aaaa" gives 2, at 0 and at 2. The part must not be
// empty, or the search would never move forward.
std::size_t count_of(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) ++n;
  return n;
}

// Holds a Hangul syllable (U+AC00 to U+D7A3, lead bytes 0xEA to 0xED in UTF-8).
bool has_hangul(const std::string& s) {
  // The cast matters where char is signed, since 0xEA would then compare as -22. Continuation
  // bytes run from 0x80 to 0xBF and cannot match: U+AC00 is EA B0 80 and is found by its first
  // byte.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0xEA && static_cast<unsigned char>(c) <= 0xED) return true;
  return false;
}

TEST(FailureTexts, EachIsOneKoreanSentenceWithoutRawBodiesRepeatsOrMarkdown) {
  // The server and the folder are declared ahead of the cases, so they outlive the closures that
  // use them.
  LoopbackHttpServer server(answer);
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
  test::TempDir dir;
  const auto text_dump = dir.path() / "notes.dmp";
  { std::ofstream(text_dump, std::ios::binary) << "this is a text file, not a crash dump\n"; }

  // Returns a closure and sends nothing yet; the request goes out when the loop calls run. An
  // unexpected success becomes "<answered>", which fails the check of the sentence's beginning.
  // The helpers below work the same way.
  const auto update = [](std::string url) {
    return [url] {
      auto r = updater::fetch_update_manifest(url);
      return r ? std::string("<answered>") : r.error();
    };
  };
  const auto probe = [](std::string endpoint) {
    return [endpoint] { return ai::probe_ollama(endpoint).error.value_or("<reachable>"); };
  };
  const auto diagnose = [](std::string endpoint) {
    return [endpoint] {
      auto r = ai::diagnose_with_local_ai(quiet_sources(), endpoint, "nope", 1);
      return r ? std::string("<answered>") : r.error();
    };
  };
  const auto download = [&dir](std::string url) {
    return [url, &dir] {
      // A new state for each run, so one download cannot affect the next. The expected hash has
      // the 64 hex digits of a SHA-256; the rows that use it fail before there is an installer to
      // compare.
      auto state = updater::new_update_state();
      updater::DownloadRequest request;
      request.url = url;
      request.expected_sha256 = std::string(64, 'a');
      request.version = "9.9.9";
      request.folder = dir.path() / "updates";
      auto r = updater::download_update_installer(*state, request);
      return r ? std::string("<answered>") : r.error();
    };
  };
  struct Case {
    std::string what;
    std::string head;  // the sentence the command's own text begins with
    std::function<std::string()> run;
    std::string must_hold = {};  // what the user needs to know from it
  };
  // Heads that quote a URL quote the one that was asked for. In the redirect row the text must
  // also name /missing.json, where the request ended up, and each of the two URLs may appear once.
  const std::vector<Case> cases = {
      {"manifest 404 with a JSON body", "업데이트 서버 연결 실패 (" + server.url("/missing.json") + "): ",
       update(server.url("/missing.json")), "HTTP 오류 404 (찾을 수 없음)"},
      {"manifest 500 with an HTML page", "업데이트 서버 연결 실패 (" + server.url("/page.json") + "): ",
       update(server.url("/page.json")), "HTTP 오류 500 (서버 내부 오류)"},
      {"manifest redirected to a 404", "업데이트 서버 연결 실패 (" + server.url("/moved.json") + "): ",
       update(server.url("/moved.json")), server.url("/missing.json")},
      {"manifest server not listening", "업데이트 서버 연결 실패 (" + closed + "/latest.json): ",
       update(closed + "/latest.json"), platform::http::kNoAnswerText},
      {"manifest cut short", "업데이트 매니페스트(JSON) 파싱 실패: ", update(server.url("/broken.json"))},
      {"manifest without its download URL", "업데이트 매니페스트(JSON) 파싱 실패: ", update(server.url("/no-url.json")),
       "downloadUrl"},
      {"Ollama status 404", "로컬 Ollama에 연결할 수 없습니다: ", probe(server.url("")), "HTTP 오류 404"},
      {"Ollama status not JSON", "Ollama 응답 파싱 오류: ", probe(server.url("/plain"))},
      {"Ollama not listening", "로컬 Ollama에 연결할 수 없습니다: ", probe(closed), platform::http::kNoAnswerText},
      {"diagnosis with a model the server lacks", "Ollama 추론 요청 실패: ", diagnose(server.url("")),
       "model 'nope' not found"},
      {"diagnosis answer not JSON", "Ollama 응답 파싱 실패: ", diagnose(server.url("/plain"))},
      {"installer 404 with a JSON body", "설치 파일 다운로드 실패: ", download(server.url("/missing.json")),
       "HTTP 오류 404 (찾을 수 없음)"},
      {"installer server not listening", "설치 파일 다운로드 실패: ", download(closed + "/setup.exe"),
       platform::http::kNoAnswerText},
      {"a text file named .dmp", "덤프 파싱 실패: ", [&] {
         auto r = logs::inspect_dump_file(text_dump.string());
         return r ? std::string("<answered>") : r.error();
       }},
  };
  // Covers bold marks, double underscores, links, headings at the start of a line and code fences.
  // A single backtick is left out because key names may use it; the last checks of the loop deal
  // with those.
  const std::regex markdown(R"(\*\*|__|\]\(|^#|\n#|```)");
  // The readers name a key between backticks, which the page sets in code face.
  const std::regex code_span("`[^`]*`");
  // Has to match the whole span: `downloadUrl` passes, while a span with a space or a dot in it
  // fails.
  const std::regex bare_name("`[A-Za-z_][A-Za-z0-9_]*`");
  for (const auto& c : cases) {
    const std::string text = c.run();
    SCOPED_TRACE(c.what + ": " + text);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(text.rfind(c.head, 0), 0u) << "begins with its sentence";
    EXPECT_GT(text.size(), c.head.size()) << "says why";
    EXPECT_TRUE(has_hangul(c.head)) << "the sentence around the library's words is Korean";
    if (!c.must_hold.empty()) {
      EXPECT_NE(text.find(c.must_hold), std::string::npos);
    }
    for (const char* raw : {"{", "}", "\"error\"", "<html", "<h1>", "no such page"})
      EXPECT_EQ(text.find(raw), std::string::npos) << "quotes the server's page: " << raw;
    for (const std::string& url : {server.url("/missing.json"), server.url("/page.json"), server.url("/moved.json"),
                                  server.url("/api/tags"), server.url("/api/generate"), closed + "/latest.json",
                                  closed + "/setup.exe"})
      EXPECT_LE(count_of(text, url), 1u) << "names " << url << " twice";
    // The head is cut at its first bracket or colon, so a repeat is found even with another URL
    // after it. "덤프 파싱 실패: " is searched for as "덤프 파싱 실패". Each head in the table holds one of
    // the two characters.
    EXPECT_EQ(count_of(text, c.head.substr(0, c.head.find_first_of("(:"))), 1u) << "the head twice";
    EXPECT_FALSE(std::regex_search(text, markdown)) << "Markdown marks";
    for (auto it = std::sregex_iterator(text.begin(), text.end(), code_span); it != std::sregex_iterator(); ++it)
      EXPECT_TRUE(std::regex_match(it->str(), bare_name)) << "a code span that is not a name: " << it->str();
    // The pattern above only sees closed pairs, so a backtick left over shows up as an odd count.
    EXPECT_EQ(count_of(text, "`") % 2, 0u) << "a lone backtick";
  }
}

}  // namespace
}  // namespace zov
