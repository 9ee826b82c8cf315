// The HTTP client against a server on 127.0.0.1 that the test starts: the
// same cases run here (libcurl) and under Wine (WinHTTP).
#include "platform/http.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/loopback_http.hpp"
#include "support/scratch.hpp"

namespace zov::platform::http {
namespace {

using test::LoopbackHttpServer;
using test::Reply;
using test::SeenRequest;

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
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].target, "/api/tags");
}

TEST(HttpGet, FollowsFiveRedirectsAndRefusesTheSixth) {
  LoopbackHttpServer server(hops);
  auto five = get(server.url("/hop/5"), quick());
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(five->body, "arrived");
  EXPECT_EQ(five->final_url, server.url("/hop/0"));

  auto six = get(server.url("/hop/6"), quick());
  ASSERT_FALSE(six.ok());
  EXPECT_TRUE(contains(six.error(), "리디렉션이 너무 많습니다 (최대 5회)")) << six.error();
}

TEST(HttpGet, AnErrorStatusFailsWithTheStatusAndTheBody) {
  LoopbackHttpServer server([](const SeenRequest&) { return test::json_reply(R"({"error":"model 'x' not found"})", 404); });
  auto r = get(server.url("/api/generate"), quick());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(contains(r.error(), "HTTP 오류 404")) << r.error();
  EXPECT_TRUE(contains(r.error(), "model 'x' not found")) << r.error();
}

TEST(HttpGet, AServerSlowerThanTheDeadlineIsATimeOut) {
  LoopbackHttpServer server([](const SeenRequest&) {
    Reply r{200, {}, "late"};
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
  o.max_body_bytes = 5000;
  EXPECT_TRUE(get(server.url("/big"), o).ok());
}

TEST(HttpGet, AClosedPortIsAConnectionFailure) {
  std::uint16_t port = 0;
  {
    auto l = net::listen_loopback();
    ASSERT_TRUE(l.ok()) << l.error();
    port = l.value()->port();
  }
  auto r = get("http://127.0.0.1:" + std::to_string(port) + "/api/tags", quick());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(contains(r.error(), "서버에 연결할 수 없습니다 (127.0.0.1:" + std::to_string(port) + ")")) << r.error();
}

TEST(HttpGet, OnlyAbsoluteHttpUrlsAreTried) {
  for (const char* bad : {"ftp://127.0.0.1/", "127.0.0.1:80/x", "http:///x", "http://user@127.0.0.1/", "http://h:99999/",
                          "http://a b/"}) {
    auto r = get(bad, quick());
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_TRUE(contains(r.error(), "올바르지 않은 URL입니다")) << bad << ": " << r.error();
  }
}

TEST(HttpPost, SendsTheJsonBodyAndReadsTheAnswer) {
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
    if (r.target.rfind("/post/", 0) == 0) return test::redirect_reply(std::stoi(r.target.substr(6)), "/result");
    if (r.target == "/nowhere") return Reply{302, {}, "moved"};
    if (r.target == "/ftp") return test::redirect_reply(307, "ftp://127.0.0.1/x");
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
  EXPECT_EQ(nowhere.error(), "리디렉션할 위치가 없습니다 (HTTP 302): " + server.url("/nowhere"));
  auto ftp = post_json(server.url("/ftp"), "{}", quick());
  ASSERT_FALSE(ftp.ok());
  EXPECT_EQ(ftp.error(), "리디렉션 위치가 올바르지 않습니다: ftp://127.0.0.1/x");
}

// A scripted transport: the redirect rules without a TLS server.
struct ScriptedTransport final : Transport {
  std::vector<std::string> urls;
  std::variant<ExchangeHead, TransportFailure> perform(const Exchange& ex) override {
    urls.push_back(ex.url.text());
    ExchangeHead h;
    if (ex.url.scheme == "https" && ex.url.target == "/start") {
      h.status = 302;
      h.location = "http://127.0.0.1:9/plain";
    } else if (ex.url.target == "/secure-hop") {
      h.status = 301;
      h.location = "https://127.0.0.1:8443/final";
    } else {
      h.status = 200;
    }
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
  set_transport_for_tests(previous);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(contains(refused.error(), "https에서 http로의 리디렉션은 허용되지 않습니다: http://127.0.0.1:9/plain"))
      << refused.error();
  ASSERT_TRUE(upgraded.ok()) << upgraded.error();
  EXPECT_EQ(upgraded->final_url, "https://127.0.0.1:8443/final");
  EXPECT_EQ(t.urls, (std::vector<std::string>{"https://127.0.0.1:8443/start", "http://127.0.0.1:9/secure-hop",
                                              "https://127.0.0.1:8443/final"}));
}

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
  for (const auto& c : cases) {
    auto u = resolve_location(*base, c.location);
    ASSERT_TRUE(u) << c.location;
    EXPECT_EQ(u->text(), c.expected) << c.location;
  }
  EXPECT_FALSE(resolve_location(*base, ""));
  EXPECT_FALSE(resolve_location(*base, "ftp://x/"));
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(HttpDownload, StreamsIntoTheFileWithProgress) {
  const std::string payload(200'000, 'z');
  LoopbackHttpServer server([&](const SeenRequest& r) {
    if (r.target == "/setup.exe") return Reply{200, {}, payload};
    return test::redirect_reply(302, "/setup.exe");
  });
  test::TempDir dir;
  const auto target = dir.path() / "setup.exe";
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;
  DownloadOptions o;
  o.http = quick();
  o.progress = [&](std::uint64_t got, std::optional<std::uint64_t> total) {
    seen.emplace_back(got, total);
    return true;
  };
  auto r = get_to_file(server.url("/latest"), target, o);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->bytes, payload.size());
  EXPECT_EQ(read_file(target), payload);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "setup.exe.part"));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().first, 0u);
  EXPECT_EQ(seen.back().first, payload.size());
  EXPECT_EQ(seen.back().second, std::optional<std::uint64_t>(payload.size()));
}

TEST(HttpDownload, ACancelOrAFailureLeavesTheTargetAsItWas) {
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

  DownloadOptions cancel_midway;
  cancel_midway.http = quick();
  cancel_midway.progress = [](std::uint64_t got, std::optional<std::uint64_t>) { return got < 1000; };
  auto cancelled = get_to_file(server.url("/big"), target, cancel_midway);
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(), kCancelledText);

  std::atomic<bool> flag{true};
  DownloadOptions cancel_flag;
  cancel_flag.http = quick();
  cancel_flag.cancel = &flag;
  EXPECT_EQ(get_to_file(server.url("/big"), target, cancel_flag).error(), kCancelledText);

  DownloadOptions plain;
  plain.http = quick();
  auto missing = get_to_file(server.url("/missing"), target, plain);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(contains(missing.error(), "HTTP 오류 404: gone")) << missing.error();
  EXPECT_FALSE(get_to_file(server.url("/short"), target, plain).ok());

  DownloadOptions limited;
  limited.http = quick();
  limited.max_bytes = 1000;
  EXPECT_TRUE(contains(get_to_file(server.url("/big"), target, limited).error(), "응답이 너무 큽니다"));

  EXPECT_EQ(read_file(target), "previous");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "keep.bin.part"));
}

}  // namespace
}  // namespace zov::platform::http
