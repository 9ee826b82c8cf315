// The HTTP client against a server on 127.0.0.1 that the test starts: the
// same cases run here (libcurl) and under Wine (WinHTTP).
#include "platform/http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/loopback_http.hpp"
#include "support/scratch.hpp"

namespace zov::platform::http {
namespace {

using test::LoopbackHttpServer;
using test::Reply;
using test::SeenRequest;

// Sends requests through the HTTP client to a loopback server whose answers each test scripts,
// then checks the Result and, where it matters, what the server saw. The Options made here bound
// each exchange to ten seconds, so a hang becomes a failed test; tests of a single limit change a
// copy. Redirects between https and http run over ScriptedTransport instead, which is put in place
// of the real transport for two requests. For streamed downloads PartFileSink supplies the
// handlers to get_streamed and turns its result into a renamed or removed file. Header and URL
// parsing are called directly, without a server.
Options quick() {
  Options o;
  o.connect_timeout = Millis(2000);
  o.deadline = Millis(10'000);
  return o;
}

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// /hop/N redirects to /hop/N-1 until /hop/0, which answers "arrived".
Reply hops(const SeenRequest& r) {
  const std::string prefix = "/hop/";
  if (r.target.rfind(prefix, 0) == 0) {
    const int n = std::stoi(r.target.substr(prefix.size()));
    if (n == 0) return Reply{200, {}, "arrived"};
    // The kind depends on the number left: from /hop/5 the answers are 301, 308, 307, 303 and 302,
    // so a chain of five meets each kind once.
    static const int kinds[] = {301, 302, 303, 307, 308};
    return test::redirect_reply(kinds[n % 5], "/hop/" + std::to_string(n - 1));
  }
  return Reply{404, {}, "no such page"};
}

TEST(HttpGet, AnswersTheBodyAndTheStatus) {
  LoopbackHttpServer server([](const SeenRequest&) { return test::json_reply(R"({"ok":true})"); });
  auto r = get(server.url("/api/tags"), quick());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"ok":true})");
  EXPECT_EQ(r->content_type, "application/json");
  // The count comes first because the lines below index the first request; it also shows that one
  // get makes exactly one request.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].target, "/api/tags");
}

TEST(HttpGet, FollowsFiveRedirectsAndRefusesTheSixth) {
  LoopbackHttpServer server(hops);
  // Five redirects mean six requests, from /hop/5 down to /hop/0. The limit counts redirects
  // followed, not requests made.
  auto five = get(server.url("/hop/5"), quick());
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(five->body, "arrived");
  // The final address is that of the page that answered, not the one asked for.
  EXPECT_EQ(five->final_url, server.url("/hop/0"));

  auto six = get(server.url("/hop/6"), quick());
  ASSERT_FALSE(six.ok());
  EXPECT_TRUE(contains(six.error(), "리디렉션이 너무 많습니다 (최대 5회)")) << six.error();
}

// An error status is told by its number and words; of the error page only a
// JSON answer's message is read, never the page itself; the URL asked for is
// the caller's to name, the one a redirect led to is named.
TEST(HttpGet, AnErrorStatusSaysTheStatusAndTheServersMessageNeverThePage) {
  LoopbackHttpServer server([](const SeenRequest& r) {
    if (r.target == "/json") return test::json_reply(R"({"error":"model 'x' not found"})", 404);
    // In the raw string \n is a JSON escape, so the decoded message holds a real line break. The
    // expected sentence has a space there: the message is put on one line.
    if (r.target == "/message") return test::json_reply(R"({"code":7,"message":"quota\nused up"})", 429);
    if (r.target == "/html") return Reply{503, {{"Content-Type", "text/html"}}, "<html><body><h1>Service Unavailable</h1></body></html>"};
    // Valid JSON, but without a text under "error" or "message", so the sentence ends after the
    // status words, as it does for an HTML page.
    if (r.target == "/other-json") return test::json_reply(R"({"detail":{"why":"x"}})", 500);
    // A status for which the client has no words: the sentence then gives the number alone.
    if (r.target == "/odd") return Reply{418, {}, "teapot"};
    if (r.target == "/moved") return test::redirect_reply(302, "/gone");
    // Reached by /gone, the target of /moved. Since a redirect led there, this is the one case
    // whose sentence ends with an address.
    return Reply{410, {}, ""};
  });
  struct Case {
    const char* target;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/json", "HTTP 오류 404 (찾을 수 없음), 서버 메시지: model 'x' not found"},
      {"/message", "HTTP 오류 429 (요청이 너무 많음), 서버 메시지: quota used up"},
      {"/html", "HTTP 오류 503 (서비스를 사용할 수 없음)"},
      {"/other-json", "HTTP 오류 500 (서버 내부 오류)"},
      {"/odd", "HTTP 오류 418"},
      {"/moved", "HTTP 오류 410 (더 이상 제공되지 않음): " + server.url("/gone")},
  };
  for (const auto& c : cases) {
    auto r = get(server.url(c.target), quick());
    ASSERT_FALSE(r.ok()) << c.target;
    EXPECT_EQ(r.error(), c.expected) << c.target;
  }
  // The same wording has to come out of a POST, so a caller can treat errors from both functions
  // alike.
  auto posted = post_json(server.url("/json"), "{}", quick());
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error(), "HTTP 오류 404 (찾을 수 없음), 서버 메시지: model 'x' not found");
}

TEST(HttpGet, AServerSlowerThanTheDeadlineIsATimeOut) {
  LoopbackHttpServer server([](const SeenRequest&) {
    Reply r{200, {}, "late"};
    // Far longer than both the 400 ms set below and the usual ten seconds, so the answer cannot
    // arrive in time even on a slow machine. The error names the limit in force, not the time that
    // passed.
    r.delay = std::chrono::seconds(20);
    return r;
  });
  Options o = quick();
  o.deadline = Millis(400);
  auto r = get(server.url("/slow"), o);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(contains(r.error(), "요청 시간이 초과되었습니다 (400 ms)")) << r.error();
}

TEST(HttpGet, ABodyShorterThanAnnouncedFails) {
  LoopbackHttpServer server([](const SeenRequest&) {
    Reply r{200, {}, "only ten b"};
    // Announces 1000 bytes and sends ten. Without the check against the announced length the
    // fragment would look like a complete answer.
    r.declared_length = 1000;
    return r;
  });
  auto r = get(server.url("/short"), quick());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(contains(r.error(), "응답 본문이 도중에 끊겼습니다")) << r.error();
}

TEST(HttpGet, ABodyOverTheLimitFails) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, std::string(5000, 'x')}; });
  Options o = quick();
  o.max_body_bytes = 4096;
  auto r = get(server.url("/big"), o);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(contains(r.error(), "응답이 너무 큽니다 (최대 4096 바이트)")) << r.error();
  // The limit is inclusive: 5000 bytes fail against 4096 and pass against exactly 5000.
  o.max_body_bytes = 5000;
  EXPECT_TRUE(get(server.url("/big"), o).ok());
}

TEST(HttpGet, AClosedPortIsAConnectionFailure) {
  std::uint16_t port = 0;
  {
    // The listener only serves to obtain a free port number. It is closed at the end of this
    // block, so nothing listens there when the request is made.
    auto l = net::listen_loopback();
    ASSERT_TRUE(l.ok()) << l.error();
    port = l.value()->port();
  }
  auto r = get("http://127.0.0.1:" + std::to_string(port) + "/api/tags", quick());
  ASSERT_FALSE(r.ok());
  // In Korean on both systems, not in the library's English.
  EXPECT_EQ(r.error(), "서버에 연결할 수 없습니다 (127.0.0.1:" + std::to_string(port) + "): " + kNoAnswerText);
}

TEST(HttpGet, OnlyAbsoluteHttpUrlsAreTried) {
  // In order: a scheme other than http, no scheme at all, an empty host, user information, a port
  // above 65535 and a space in the host. All are turned down with the same sentence about the URL.
  for (const char* bad : {"ftp://127.0.0.1/", "127.0.0.1:80/x", "http:///x", "http://user@127.0.0.1/", "http://h:99999/",
                          "http://a b/"}) {
    auto r = get(bad, quick());
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_TRUE(contains(r.error(), "올바르지 않은 URL입니다")) << bad << ": " << r.error();
  }
}

TEST(HttpPost, SendsTheJsonBodyAndReadsTheAnswer) {
  // The answer wraps the body exactly as received, so the comparison below covers the request and
  // the answer at once, including the bytes of the Korean text.
  LoopbackHttpServer server([](const SeenRequest& r) { return test::json_reply("{\"echo\":" + r.body + "}"); });
  const std::string body = R"({"model":"m","prompt":"안녕","stream":false})";
  auto r = post_json(server.url("/api/generate"), body, quick());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "{\"echo\":" + body + "}");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, body);
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
}

TEST(HttpPost, A303ContinuesAsAGetWithoutTheBody) {
  LoopbackHttpServer server([](const SeenRequest& r) {
    if (r.target == "/post") return test::redirect_reply(303, "/result");
    // Answers with the method and the body it saw, so "GET:" means both that the method changed
    // and that the body was left behind.
    return Reply{200, {}, r.method + ":" + r.body};
  });
  auto r = post_json(server.url("/post"), "{}", quick());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "GET:");
}

// What a POST becomes behind each kind of redirect: 301, 302 and 303 go on
// as a GET without the body or its type, 307 and 308 repeat the POST whole;
// every header but the type goes along. A redirect that names no place, or
// no http place, ends the request.
TEST(HttpRedirects, WhatAPostKeepsBehindEachKindAndWhereNoneLeads) {
  LoopbackHttpServer server([](const SeenRequest& r) {
    // The kind is read from the address: "/post/" has six characters, so /post/307 answers with a
    // 307 that leads to /result.
    if (r.target.rfind("/post/", 0) == 0) return test::redirect_reply(std::stoi(r.target.substr(6)), "/result");
    // A redirect status without a Location header. It has to end as an error, since treating it as
    // an answer would pass "moved" off as the page.
    if (r.target == "/nowhere") return Reply{302, {}, "moved"};
    if (r.target == "/ftp") return test::redirect_reply(307, "ftp://127.0.0.1/x");
    // Method, body, Content-Type and Accept, separated by bars. "GET|||application/json" therefore
    // means an empty body and no type, with Accept still sent.
    return Reply{200, {}, r.method + "|" + r.body + "|" + r.header("Content-Type") + "|" + r.header("Accept")};
  });
  const struct {
    int kind;
    std::string seen;
  } cases[] = {
      {301, "GET|||application/json"},
      {302, "GET|||application/json"},
      {303, "GET|||application/json"},
      {307, "POST|{\"a\":1}|application/json|application/json"},
      {308, "POST|{\"a\":1}|application/json|application/json"},
  };
  for (const auto& c : cases) {
    auto r = post_json(server.url("/post/" + std::to_string(c.kind)), R"({"a":1})", quick());
    ASSERT_TRUE(r.ok()) << c.kind << ": " << r.error();
    EXPECT_EQ(r->body, c.seen) << c.kind;
    EXPECT_EQ(r->final_url, server.url("/result")) << c.kind;
  }
  auto nowhere = get(server.url("/nowhere"), quick());
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error(), std::string("리디렉션할 위치가 없습니다 (HTTP 302)"));
  auto ftp = post_json(server.url("/ftp"), "{}", quick());
  ASSERT_FALSE(ftp.ok());
  EXPECT_EQ(ftp.error(), "리디렉션 위치가 올바르지 않습니다: ftp://127.0.0.1/x");
}

// A scripted transport: the redirect rules without a TLS server.
struct ScriptedTransport final : Transport {
  // Each address handed to the transport, in order. An address missing here was turned down by the
  // client before any exchange.
  std::vector<std::string> urls;
  std::variant<ExchangeHead, TransportFailure> perform(const Exchange& ex) override {
    urls.push_back(ex.url.text());
    ExchangeHead h;
    // https with /start leads down to http, /secure-hop leads up to https, and anything else is a
    // final 200.
    if (ex.url.scheme == "https" && ex.url.target == "/start") {
      h.status = 302;
      h.location = "http://127.0.0.1:9/plain";
    } else if (ex.url.target == "/secure-hop") {
      h.status = 301;
      h.location = "https://127.0.0.1:8443/final";
    } else {
      h.status = 200;
    }
    // The head goes first and the body after it, both only if the exchange has a receiver for
    // them.
    if (ex.on_head) ex.on_head(h);
    if (ex.sink) ex.sink("body");
    return h;
  }
};

TEST(HttpRedirects, FromHttpsToHttpIsRefusedBeforeTheRequest) {
  ScriptedTransport t;
  Transport* previous = set_transport_for_tests(&t);
  auto refused = get("https://127.0.0.1:8443/start", quick());
  auto upgraded = get("http://127.0.0.1:9/secure-hop", quick());
  // Put back before the first ASSERT: a failed one leaves the function, and the client would then
  // keep a pointer to the destroyed local transport.
  set_transport_for_tests(previous);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(contains(refused.error(), "https에서 http로의 리디렉션은 허용되지 않습니다: http://127.0.0.1:9/plain"))
      << refused.error();
  ASSERT_TRUE(upgraded.ok()) << upgraded.error();
  EXPECT_EQ(upgraded->final_url, "https://127.0.0.1:8443/final");
  EXPECT_EQ(t.urls, (std::vector<std::string>{"https://127.0.0.1:8443/start", "http://127.0.0.1:9/secure-hop",
                                              "https://127.0.0.1:8443/final"}));
}

// One leading plus is accepted, the rest has to be decimal digits. The largest 64-bit value still
// fits; one more gives no value instead of wrapping round to 0.
TEST(HttpHeads, ContentLengthValues) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"76", 76},
      {"+76", 76},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_content_length(text), want) << text;
}

TEST(HttpUrls, LocationsResolveAgainstTheirBase) {
  // The base has a path of several parts and a query on purpose: "d" replaces only the last part
  // and drops the query, while "?y=2" keeps the path and replaces the query.
  const auto base = parse_url("http://127.0.0.1:8080/a/b/c?x=1");
  ASSERT_TRUE(base);
  struct Case {
    const char* location;
    const char* expected;
  } cases[] = {
      {"/root", "http://127.0.0.1:8080/root"},
      {"d", "http://127.0.0.1:8080/a/b/d"},
      {"?y=2", "http://127.0.0.1:8080/a/b/c?y=2"},
      {"//other:81/p", "http://other:81/p"},
      {"HTTPS://Host.Example/p#frag", "https://host.example/p"},
      {"http://127.0.0.1:80/", "http://127.0.0.1/"},
  };
  // The last three cases show the normal form: a location beginning with // takes the base's
  // scheme, scheme and host become lower case, a fragment is dropped, and port 80 is left out for
  // http.
  for (const auto& c : cases) {
    auto u = resolve_location(*base, c.location);
    ASSERT_TRUE(u) << c.location;
    EXPECT_EQ(u->text(), c.expected) << c.location;
  }
  EXPECT_FALSE(resolve_location(*base, ""));
  EXPECT_FALSE(resolve_location(*base, "ftp://x/"));
}

// Reads in binary so that line ends are not converted. A file that cannot be opened gives an empty
// string, which then differs from the expected contents.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A streamed download as the updater keeps one: the body into TARGET.part,
// progress against the announced size after every block, renamed onto the
// target only when the request succeeded and removed on any failure, a stop
// or a cancel. What it can rely on is get_streamed's part: one head per
// final answer before its blocks, the blocks in order, every failure and
// every stop reported.
struct PartFileSink {
  std::filesystem::path target;
  // Called after each block with the bytes so far and the announced size; false stops the
  // download. Left empty, nothing is asked.
  std::function<bool(std::uint64_t got, std::optional<std::uint64_t> total)> progress;
  const std::atomic<bool>* cancel = nullptr;
  // One entry for each block received, recorded before the cancel flag and progress are asked, so
  // the block that led to a stop is included.
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;
  int heads = 0;

  Result<Download> fetch(const std::string& url) {
    // += works on a temporary copy and appends without a separator: setup.exe becomes
    // setup.exe.part in the same folder, and target itself is unchanged.
    const std::filesystem::path part = std::filesystem::path(target) += ".part";
    std::ofstream file;
    std::uint64_t written = 0;
    std::optional<std::uint64_t> total;
    StreamHandlers h;
    h.on_head = [&](const ExchangeHead& head) {
      ++heads;
      // Opened only when a head arrives, so an error answer leaves no file behind. A file that
      // cannot be opened makes the handler return false, which ends the request.
      file.open(part, std::ios::binary | std::ios::trunc);
      written = 0;
      total = head.content_length;
      return static_cast<bool>(file);
    };
    h.on_block = [&](std::string_view block) {
      EXPECT_EQ(heads, 1) << "a block before its head";
      file.write(block.data(), static_cast<std::streamsize>(block.size()));
      written += block.size();
      seen.emplace_back(written, total);
      // Looked at after the block has been written and recorded, so a flag that was set beforehand
      // still lets one block through.
      if (cancel && cancel->load()) return false;
      return static_cast<bool>(file) && (!progress || progress(written, total));
    };
    auto got = get_streamed(url, h, quick());
    // Closed before the file is renamed or removed: this writes out what is still buffered, and
    // Windows does not normally let an open file be moved or deleted.
    file.close();
    std::error_code ec;
    if (!got) {
      // There may be no such file, for example after a 404. The error code form of remove does not
      // throw, and the error returned stays that of the request.
      std::filesystem::remove(part, ec);
      return got;
    }
    // Replaces an existing target in one step, and only after the whole body has arrived; until
    // then the old file stays in place.
    std::filesystem::rename(part, target, ec);
    if (ec) return fail(ec.message());
    return got;
  }
};

TEST(HttpStreamed, HandsTheFinalBodyOverInOrderWithItsAnnouncedSize) {
  const std::string payload = [] {
    std::string p;
    for (int i = 0; i < 40'000; ++i) p += std::to_string(i % 10);  // any lost or repeated block shows
    return p;
  }();
  // The handler holds the payload by reference, so the payload has to be declared before the
  // server and outlive it.
  LoopbackHttpServer server([&](const SeenRequest& r) {
    if (r.target == "/setup.exe") return Reply{200, {}, payload};
    return test::redirect_reply(302, "/setup.exe");
  });
  test::TempDir dir;
  PartFileSink sink{dir.path() / "setup.exe"};
  auto r = sink.fetch(server.url("/latest"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->bytes, payload.size());
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(r->final_url.ends_with("/setup.exe")) << r->final_url;
  EXPECT_EQ(sink.heads, 1);  // the redirect's own answer is not handed over
  EXPECT_EQ(read_file(dir.path() / "setup.exe"), payload);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "setup.exe.part"));
  ASSERT_FALSE(sink.seen.empty());
  EXPECT_EQ(sink.seen.back().first, payload.size());
  // The total is known from the first block on, because it comes from the head and not from
  // counting.
  for (const auto& [got, total] : sink.seen) EXPECT_EQ(total, std::optional<std::uint64_t>(payload.size()));
}

TEST(HttpStreamed, AStopOrAFailureIsReportedSoTheTargetStaysAsItWas) {
  // Large enough to arrive in more than one block, so that a stop after the first thousand bytes
  // really falls in the middle.
  const std::string payload(300'000, 'q');
  LoopbackHttpServer server([&](const SeenRequest& r) {
    if (r.target == "/missing") return Reply{404, {}, "gone"};
    if (r.target == "/short") {
      Reply s{200, {}, "abc"};
      s.declared_length = 100;
      return s;
    }
    return Reply{200, {}, payload};
  });
  test::TempDir dir;
  const auto target = dir.path() / "keep.bin";
  { std::ofstream(target, std::ios::binary) << "previous"; }

  // A progress answer of false stops the request midway: no more blocks.
  PartFileSink midway{target, [](std::uint64_t got, std::optional<std::uint64_t>) { return got < 1000; }};
  auto stopped = midway.fetch(server.url("/big"));
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), kStoppedText);
  ASSERT_FALSE(midway.seen.empty());
  // The progress function says no at the first count of 1000 or more. The last entry must
  // therefore have reached 1000, and must lie below the full size because no further blocks came.
  EXPECT_GE(midway.seen.back().first, 1000u);
  EXPECT_LT(midway.seen.back().first, payload.size());

  std::atomic<bool> flag{true};
  PartFileSink cancelled{target};
  cancelled.cancel = &flag;
  EXPECT_EQ(cancelled.fetch(server.url("/big")).error(), kStoppedText);
  EXPECT_EQ(cancelled.seen.size(), 1u);

  // A head refused: nothing is handed over.
  StreamHandlers refuse;
  int blocks = 0;
  refuse.on_head = [](const ExchangeHead&) { return false; };
  // The comma expression counts the block and then returns true, so that only the refused head can
  // be what ends this request.
  refuse.on_block = [&](std::string_view) { return ++blocks, true; };
  EXPECT_EQ(get_streamed(server.url("/big"), refuse, quick()).error(), kStoppedText);
  EXPECT_EQ(blocks, 0);

  // An error answer never reaches the handlers; a body cut short fails
  // after its head.
  PartFileSink missing{target};
  auto gone = missing.fetch(server.url("/missing"));
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "HTTP 오류 404 (찾을 수 없음)");
  // No head was handed over, so no part file was ever opened. The short body below differs: its
  // head had arrived, and the part file had to be removed.
  EXPECT_EQ(missing.heads, 0);
  PartFileSink cut{target};
  EXPECT_FALSE(cut.fetch(server.url("/short")).ok());
  EXPECT_EQ(cut.heads, 1);

  // Checked once after all the failures, since each of the part-file downloads aimed at this same
  // target.
  EXPECT_EQ(read_file(target), "previous");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "keep.bin.part"));
}

}  // namespace
}  // namespace zov::platform::http
