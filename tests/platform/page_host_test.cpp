// The page host over real loopback connections, with hand-made requests: what
// a page of the program gets, and what every other local client is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/text.hpp"
#include "platform/loopback_socket.hpp"
#include "platform/page_host.hpp"
#include "platform/page_host/page_host_detail.hpp"

namespace zov::platform {
namespace {

using namespace std::chrono_literals;

// Holds three root-relative references, which the host has to move under the key, and one starting
// with two slashes, which it has to leave alone.
constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"UTF-8\" /><title>t</title>"
    "<script type=\"module\" crossorigin src=\"/assets/index-1.js\"></script>"
    "<link rel=\"stylesheet\" crossorigin href=\"/assets/index-1.css\"><link rel=\"icon\" href=\"/icon.png\">"
    "<a href=\"//example.invalid/x\">x</a></head><body></body></html>";

// Stands in for the program's packaged files. Paths arrive here without the key, and nullopt means
// there is no such file. The contents are literals, so they outlive any request.
std::optional<ServedFile> packaged(std::string_view path) {
  if (path == "/index.html") return ServedFile{kPage, "text/html"};
  if (path == "/assets/index-1.js") return ServedFile{"console.log(1);", "text/javascript"};
  if (path == "/assets/index-1.css") return ServedFile{"body{}", "text/css"};
  if (path == "/icon.png") return ServedFile{"\x89PNG", "image/png"};
  return std::nullopt;
}

// Waits for a condition; the limit only bounds a hang.
template <class F>
bool eventually(F f, std::chrono::milliseconds limit = 120s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look after the limit, so a condition that came true during the final sleep still
  // counts.
  return f();
}

// One parsed response. A status of 0 means that no HTTP/1.1 status line was read, so a dropped
// connection can't be mistaken for a refusal.
struct Answer {
  int status = 0;
  std::string head;
  std::string body;
  bool closed = false;
  std::string header(std::string_view name) const {
    std::size_t pos = 0;
    // The search begins at the first line break, so the status line is never taken for a header.
    // Names are compared without regard to case, the first match wins, and an absent name gives an
    // empty string.
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
      pos += 2;
      const std::size_t colon = head.find(':', pos);
      const std::size_t eol = head.find("\r\n", pos);
      // A colon beyond the end of the line belongs to a later line, so this one is no header and
      // is skipped.
      if (colon == std::string::npos || eol == std::string::npos || colon > eol) continue;
      if (text::iequals_ascii(std::string_view(head).substr(pos, colon - pos), name)) {
        std::string v = head.substr(colon + 1, eol - colon - 1);
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        return v;
      }
    }
    return {};
  }
};

// Reads what the server sends until it closes (every request asks it to).
Answer read_answer(net::Connection& c) {
  std::string raw;
  char buf[8192];
  Answer a;
  for (;;) {
    auto n = c.receive(buf, sizeof buf, 120s);
    if (!n || *n <= 0) {
      // A receive with a value of 0 or less counts as the server closing. One without a value
      // leaves `closed` false, so a test can tell a real close from a read that merely failed.
      a.closed = n.has_value();
      break;
    }
    raw.append(buf, static_cast<std::size_t>(*n));
  }
  const std::size_t end = raw.find("\r\n\r\n");
  a.head = raw.substr(0, end == std::string::npos ? raw.size() : end);
  if (end != std::string::npos) a.body = raw.substr(end + 4);
  // "HTTP/1.1 " is 9 characters long, so in "HTTP/1.1 403 Forbidden" the three characters from
  // position 9 are "403". The length check keeps a cut-off head from being parsed.
  if (a.head.size() > 12 && a.head.rfind("HTTP/1.1 ", 0) == 0) a.status = std::stoi(a.head.substr(9, 3));
  return a;
}

// Runs a real host for each test, with a small fake backend behind it. Tests speak raw HTTP to it
// and then look at `calls_` to learn whether a request got as far as the backend, which the status
// alone would not show.
class PageHostTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  // Also called from within tests to replace the running host. That changes the key and possibly
  // the port, so request text built earlier no longer fits. A limit of zero keeps the default of
  // PageHostConfig.
  void start(std::chrono::milliseconds time_limit) {
    host_.reset();
    PageHostConfig config;
    config.serve = packaged;
    config.max_body_bytes = 64 * 1024;
    if (time_limit.count() > 0) config.request_time_limit = time_limit;
    config.invoke = [this](InvokeCall& call) {
      // Counted before the name is looked at, so a command the backend doesn't know counts too. A
      // count of 0 therefore proves that the host refused the request by itself.
      calls_++;
      if (call.command == "echo_args") {
        // `n` is the number of top-level members in the arguments: {"a":1,"b":2} gives 2. It shows
        // that the body was parsed and handed over.
        std::string body = "{\"label\":\"" + call.window_label + "\",\"n\":" +
                           std::to_string(std::get<json::Value>(call.args).members.size()) + "}";
        // A success carries ready JSON text, which the host places under "value" as it is. A
        // failure carries a plain sentence, which it places under "error" as a JSON string.
        call.answer(true, body);
        return true;
      }
      if (call.command == "fails") {
        call.answer(false, "디스크를 읽지 못했습니다.");
        return true;
      }
      if (call.command == "later") {
        std::lock_guard lock(mu_);
        // Moving the answer out keeps the call open after this callback has returned, until a test
        // uses the stored function.
        held_.push_back(std::move(call.answer));
        cv_.notify_all();
        return true;
      }
      if (call.command == "forgets") return true;  // the answer is dropped unused
      // Returning false says that no such command exists, and the host turns that into a 404.
      return false;
    };
    auto started = start_page_host(std::move(config));
    ASSERT_TRUE(started) << started.error();
    host_ = std::move(started.value());
    const std::string url = host_->launch_url();
    const std::string origin = "http://127.0.0.1:" + std::to_string(host_->port()) + "/";
    ASSERT_EQ(url.rfind(origin, 0), 0u) << url;
    key_ = url.substr(origin.size(), url.find('/', origin.size()) - origin.size());
  }

  std::string host_header() const { return "127.0.0.1:" + std::to_string(host_->port()); }
  std::string origin() const { return "http://" + host_header(); }

  std::unique_ptr<net::Connection> connect() {
    auto c = net::connect_loopback(host_->port());
    // Only records the failure, since ASSERT can't be used in a function that returns a value.
    // Callers have to check for null.
    EXPECT_TRUE(c) << c.error();
    return c ? std::move(c.value()) : nullptr;
  }

  // Uses a fresh connection for each request and reads until it ends, so the request has to ask
  // for a close or be one that the host cuts off itself.
  Answer send(const std::string& request) {
    auto c = connect();
    if (!c) return {};
    // The result is not checked: a host that refuses early may close while bytes are still going
    // out, and the answer read back is what the tests judge.
    c->send_all(request);
    return read_answer(*c);
  }

  // `extra` is pasted in unchanged, so it must consist of whole header lines, each with its own
  // CRLF.
  Answer get(const std::string& path, const std::string& extra = "") {
    return send("GET " + path + " HTTP/1.1\r\nHost: " + host_header() + "\r\n" + extra + "Connection: close\r\n\r\n");
  }

  // A command call as the page's host script makes it, with `extra` headers
  // and without the ones named in `drop`.
  Answer call(const std::string& command, const std::string& body = "{}", const std::string& extra = "",
              const std::string& method = "POST", const std::string& key_header = "") {
    // The key travels twice, in the path and in X-Zov-Key. `key_header` replaces only the second,
    // and leaving it empty sends the right key, so it can't be used to leave the header out.
    std::string req = method + " /" + key_ + "/__zov/invoke/" + command + " HTTP/1.1\r\nHost: " + host_header() +
                      "\r\nContent-Type: application/json\r\nX-Zov-Key: " + (key_header.empty() ? key_ : key_header) +
                      "\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body;
    return send(req);
  }

  std::unique_ptr<PageHost> host_;
  std::string key_;
  // Atomic because the backend callback may run on a thread other than the test's.
  std::atomic<int> calls_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  // Guarded by `mu_`; `cv_` is signalled when an answer is added.
  std::vector<std::function<void(bool, std::string)>> held_;
};

TEST_F(PageHostTest, TheLaunchAddressCarriesAFreshKeyOf256Bits) {
  // 64 hex digits of 4 bits each make 256 bits.
  EXPECT_EQ(key_.size(), 64u);
  EXPECT_EQ(key_.find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string first = key_;
  start({});
  EXPECT_NE(key_, first);
}

TEST_F(PageHostTest, WithoutTheKeyNothingIsAnsweredAndNothingRuns) {
  std::string near = key_;
  // Changes only the last digit, so a comparison that stopped early would let this key through.
  near.back() = near.back() == '0' ? '1' : '0';
  // Covers no key at all, a wrong one, one cut in half, one with a digit too many, the key without
  // a slash after it, and the key one level too deep.
  const std::vector<std::string> paths = {"/",
                                          "/index.html",
                                          "/assets/index-1.js",
                                          "/__zov/events",
                                          "/__zov/host.js",
                                          "/" + near + "/index.html",
                                          "/" + near + "/__zov/events",
                                          "/" + key_.substr(0, 32) + "/index.html",
                                          "/" + key_ + "0/index.html",
                                          "/" + key_,
                                          "/x/" + key_ + "/index.html"};
  for (const auto& path : paths) {
    Answer a = get(path);
    EXPECT_EQ(a.status, 403) << path;
    EXPECT_EQ(a.body.find("<html"), std::string::npos) << path;
    // A redirect would hand the right address, key included, to a client that doesn't have it.
    EXPECT_EQ(a.header("Location"), "") << path;
  }
  // A command with the key in its header but not in its path, and the reverse.
  Answer a = send("POST /" + near + "/__zov/invoke/echo_args HTTP/1.1\r\nHost: " + host_header() +
                  "\r\nContent-Type: application/json\r\nX-Zov-Key: " + key_ +
                  "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(call("echo_args", "{}", "", "POST", near).status, 403);
  // Here the path is right and the X-Zov-Key header is missing altogether, which `call` can't
  // express.
  EXPECT_EQ(send("POST /" + key_ + "/__zov/invoke/echo_args HTTP/1.1\r\nHost: " + host_header() +
                 "\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}")
                .status,
            403);
  EXPECT_EQ(calls_.load(), 0);
  // With everything right the same call runs.
  EXPECT_EQ(call("echo_args").status, 200);
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(PageHostTest, AHostHeaderOtherThanTheLoopbackAddressAndPortIsRefused) {
  const std::string port = std::to_string(host_->port());
  const std::vector<std::string> hosts = {"Host: localhost:" + port + "\r\n",
                                          "Host: 127.0.0.1\r\n",
                                          "Host: attacker.example:" + port + "\r\n",
                                          "Host: 127.0.0.1:" + port + ".attacker.example\r\n",
                                          "Host: 127.0.0.1:" + port + "\r\nHost: attacker.example\r\n",
                                          ""};
  for (const auto& h : hosts) {
    // Written out by hand because `get` and `call` add a correct Host of their own.
    Answer page = send("GET /" + key_ + "/index.html HTTP/1.1\r\n" + h + "Connection: close\r\n\r\n");
    EXPECT_EQ(page.status, 403) << h;
    Answer cmd = send("POST /" + key_ + "/__zov/invoke/echo_args HTTP/1.1\r\n" + h +
                      "Content-Type: application/json\r\nX-Zov-Key: " + key_ +
                      "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    EXPECT_EQ(cmd.status, 403) << h;
  }
  EXPECT_EQ(calls_.load(), 0);
}

TEST_F(PageHostTest, AnOriginOtherThanThePagesOwnIsRefused) {
  const std::string port = std::to_string(host_->port());
  // Flipping the lowest bit gives a neighbouring port, 5000 to 5001 or 5001 to 5000, so it always
  // differs and stays in range. The other entries change the scheme or the host name, send a null
  // origin, add a second Origin after a right one, or report another site through Sec-Fetch-Site.
  const std::vector<std::string> origins = {"Origin: http://127.0.0.1:" + std::to_string(host_->port() ^ 1) + "\r\n",
                                            "Origin: null\r\n",
                                            "Origin: http://localhost:" + port + "\r\n",
                                            "Origin: https://127.0.0.1:" + port + "\r\n",
                                            "Origin: " + origin() + "\r\nOrigin: http://attacker.example\r\n",
                                            "Sec-Fetch-Site: same-site\r\n",
                                            "Sec-Fetch-Site: cross-site\r\n"};
  for (const auto& o : origins) {
    // The key is right in both places here, so the 403 can only come from the added header.
    EXPECT_EQ(call("echo_args", "{}", o).status, 403) << o;
    EXPECT_EQ(get("/" + key_ + "/__zov/events", o).status, 403) << o;
  }
  EXPECT_EQ(calls_.load(), 0);
  // The page's own origin, or none at all (a same-origin GET sends none).
  EXPECT_EQ(call("echo_args", "{}", "Origin: " + origin() + "\r\nSec-Fetch-Site: same-origin\r\n").status, 200);
  EXPECT_EQ(call("echo_args").status, 200);
  EXPECT_EQ(calls_.load(), 2);
}

TEST_F(PageHostTest, CommandsArePostOnlyAndNoAnswerCarriesACorsHeader) {
  Answer a = call("echo_args", "", "", "GET");
  EXPECT_EQ(a.status, 405);
  // The refusal names the method that would have been accepted.
  EXPECT_NE(a.body.find("POST"), std::string::npos);
  // A cross-origin preflight meets no CORS headers, so the browser stops there.
  Answer pre = send("OPTIONS /" + key_ + "/__zov/invoke/echo_args HTTP/1.1\r\nHost: " + host_header() +
                    "\r\nOrigin: " + origin() +
                    "\r\nAccess-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: x-zov-key\r\n"
                    "Connection: close\r\n\r\n");
  EXPECT_EQ(pre.status, 405);
  for (const std::string method : {"PUT", "DELETE", "PATCH"}) EXPECT_EQ(call("echo_args", "{}", "", method).status, 405);
  // A POST anywhere but a command.
  EXPECT_EQ(send("POST /" + key_ + "/index.html HTTP/1.1\r\nHost: " + host_header() +
                 "\r\nContent-Type: application/json\r\nX-Zov-Key: " + key_ +
                 "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}")
                .status,
            405);
  // A form post (no preflight in a browser) is not a command call.
  EXPECT_EQ(send("POST /" + key_ + "/__zov/invoke/echo_args HTTP/1.1\r\nHost: " + host_header() +
                 "\r\nContent-Type: text/plain\r\nX-Zov-Key: " + key_ +
                 "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}")
                .status,
            415);
  // Has to come before the loop below, whose list runs echo_args once.
  EXPECT_EQ(calls_.load(), 0);
  // Covers refusals with 405 and 403 as well as successful answers, since a CORS header on any of
  // them would let another origin's script read it.
  for (const Answer& x : {a, pre, call("echo_args"), get("/" + key_ + "/index.html"), get("/index.html")}) {
    EXPECT_EQ(x.head.find("Access-Control-"), std::string::npos) << x.head;
  }
}

TEST_F(PageHostTest, ThePageIsServedWithItsPolicyAndItsFilesUnderTheKey) {
  // A browser sends "none" when the user opens an address directly, so the launch address has to
  // work with it.
  Answer page = get("/" + key_ + "/index.html", "Sec-Fetch-Site: none\r\n");
  ASSERT_EQ(page.status, 200) << page.head;
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  // The semicolon is part of the check: it ends the directive right after 'self', so no further
  // script source such as 'unsafe-inline' can follow.
  EXPECT_NE(page.header("Content-Security-Policy").find("script-src 'self';"), std::string::npos);
  EXPECT_NE(page.header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(page.header("Cache-Control"), "no-store");
  EXPECT_EQ(page.header("Referrer-Policy"), "no-referrer");
  // The host script first in <head>, before the page's own module script.
  const std::string host_tag = "<head><script src=\"/" + key_ + "/__zov/host.js\"></script>";
  EXPECT_NE(page.body.find(host_tag), std::string::npos) << page.body;
  // The document says "/assets/index-1.js". Without the key in front, the browser's request for it
  // would get a 403.
  EXPECT_NE(page.body.find("src=\"/" + key_ + "/assets/index-1.js\""), std::string::npos);
  EXPECT_NE(page.body.find("href=\"/" + key_ + "/assets/index-1.css\""), std::string::npos);
  EXPECT_NE(page.body.find("href=\"/" + key_ + "/icon.png\""), std::string::npos);
  // An address starting with two slashes names another host, so putting the key in front would
  // break the link and send the key there.
  EXPECT_NE(page.body.find("href=\"//example.invalid/x\""), std::string::npos);

  Answer script = get("/" + key_ + "/assets/index-1.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, "console.log(1);");
  EXPECT_EQ(script.header("Content-Type"), "text/javascript");
  EXPECT_EQ(script.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(get("/" + key_ + "/icon.png").header("Content-Type"), "image/png");

  Answer host = get("/" + key_ + "/__zov/host.js");
  EXPECT_EQ(host.status, 200);
  EXPECT_NE(host.body.find("__ZOV_HOST__"), std::string::npos);
  // The script carries the key because the page has to send it as a header with each command.
  EXPECT_NE(host.body.find(key_), std::string::npos);

  // Only the packaged table: no file system, no way out of it, no redirect.
  for (const std::string path : {"/etc/passwd", "/../index.html", "/assets/../index.html", "/assets/", "/", "/%2e%2e/x"}) {
    Answer a = get("/" + key_ + path);
    // Either status will do: a path may be rejected as malformed or simply not be found in the
    // table.
    EXPECT_TRUE(a.status == 404 || a.status == 400) << path << " " << a.head;
    EXPECT_EQ(a.header("Location"), "") << path;
  }
}

TEST_F(PageHostTest, OversizedHeadsAndBodiesAreRefusedAndTheHostStaysUp) {
  // One header line, many headers, a long address.
  std::vector<std::string> heads;
  heads.push_back("GET /" + key_ + "/index.html HTTP/1.1\r\nHost: " + host_header() + "\r\nX-Big: " +
                  std::string(40000, 'a') + "\r\nConnection: close\r\n\r\n");
  std::string many = "GET /" + key_ + "/index.html HTTP/1.1\r\nHost: " + host_header() + "\r\n";
  // Each header is tiny, so this one tests the total rather than the length of a single line.
  for (int i = 0; i < 200; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
  heads.push_back(many + "Connection: close\r\n\r\n");
  heads.push_back("GET /" + key_ + "/" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: " + host_header() +
                  "\r\nConnection: close\r\n\r\n");
  for (const auto& h : heads) {
    Answer a = send(h);
    // Any 4xx is accepted, because the three heads break different limits.
    EXPECT_GE(a.status, 400) << h.substr(0, 60) << " " << a.head.substr(0, 200);
    EXPECT_LT(a.status, 500) << a.head.substr(0, 200);
    EXPECT_TRUE(a.closed);
  }
  // A line that never ends is not HTTP: the server stops reading it and closes.
  Answer endless = send("GET /" + std::string(1 << 20, 'a'));
  EXPECT_TRUE(endless.closed);
  // No status line came back, so the connection was ended without an HTTP answer.
  EXPECT_EQ(endless.status, 0);
  // A body over the limit is refused on its declared length, unread.
  auto c = connect();
  ASSERT_TRUE(c);
  // Declares 100,000,000 bytes and sends one. A host that waited for the body would not answer
  // here, so the 413 has to come from the header alone.
  c->send_all("POST /" + key_ + "/__zov/invoke/echo_args HTTP/1.1\r\nHost: " + host_header() +
              "\r\nContent-Type: application/json\r\nX-Zov-Key: " + key_ +
              "\r\nContent-Length: 100000000\r\nConnection: close\r\n\r\n{");
  Answer big = read_answer(*c);
  EXPECT_EQ(big.status, 413);
  EXPECT_NE(big.body.find("너무 큽니다"), std::string::npos);
  // A chunked body that grows past the limit.
  auto d = connect();
  ASSERT_TRUE(d);
  std::string chunked = "POST /" + key_ + "/__zov/invoke/echo_args HTTP/1.1\r\nHost: " + host_header() +
                        "\r\nContent-Type: application/json\r\nX-Zov-Key: " + key_ +
                        "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  const std::string chunk(16384, ' ');
  // 4000 in hex is 16384, so eight chunks make 131072 bytes, twice the limit of 65536. No length
  // is declared, so the host has to count while it reads.
  for (int i = 0; i < 8; ++i) chunked += "4000\r\n" + chunk + "\r\n";
  d->send_all(chunked + "0\r\n\r\n");
  Answer grown = read_answer(*d);
  EXPECT_EQ(grown.status, 413);
  EXPECT_EQ(calls_.load(), 0);
  EXPECT_EQ(call("echo_args").status, 200);
}

TEST_F(PageHostTest, ASlowClientIsCutOffWhileThePageIsStillAnswered) {
  // Restarts the host with a short limit, so the connection has to be opened after this line.
  start(500ms);
  auto slow = connect();
  ASSERT_TRUE(slow);
  std::atomic<bool> cut{false};
  std::thread trickle([&] {
    const std::string head = "GET /" + key_ + "/index.html HTTP/1.1\r\nHost: " + host_header() + "\r\nX-Slow: ";
    std::size_t i = 0;
    // One byte at a time, never finishing the head, until the server ends it.
    while (!cut) {
      // Once the head text is used up, it goes on adding to the value of X-Slow, so the blank line
      // that ends a head never comes.
      if (!slow->send_all(std::string(1, i < head.size() ? head[i] : 'a'))) break;
      ++i;
      char buf[512];
      // Waiting up to 100 ms also sets the pace. Bytes keep arriving well within 500 ms of each
      // other, so a limit on idle time alone would never trigger; it has to cover the whole
      // request.
      auto n = slow->receive(buf, sizeof buf, 100ms);
      if (n && *n <= 0) cut = true;
      if (n && *n > 0) cut = true;  // a refusal, then the close
    }
    cut = true;
  });
  // Sent while the slow client still holds its connection, so one unfinished request must not
  // block the others.
  EXPECT_EQ(call("echo_args").status, 200);
  EXPECT_TRUE(eventually([&] { return cut.load(); }));
  trickle.join();
  EXPECT_EQ(call("echo_args").status, 200);
}

TEST_F(PageHostTest, ArgumentsThatAreNotUtf8OrNotJsonAreRefusedUnrun) {
  // C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and not a continuation byte.
  Answer bad = call("echo_args", "{\"path\":\"\xC3\x28\"}");
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.body.find("UTF-8"), std::string::npos);
  // The refusal must not echo the broken bytes, or the answer itself would be invalid.
  EXPECT_TRUE(text::is_valid_utf8(bad.body));
  EXPECT_EQ(call("echo_args", "{\"a\":").status, 400);
  // A complete value followed by more text is refused too, not cut down to its first part.
  EXPECT_EQ(call("echo_args", "{\"a\":1} {}").status, 400);
  EXPECT_EQ(calls_.load(), 0);
  // An empty body counts as a call without arguments, not as broken JSON, hence `n` is 0. The
  // label "main" comes from the host, as the request doesn't mention a window.
  Answer empty = call("echo_args", "");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "{\"value\":{\"label\":\"main\",\"n\":0}}");
  EXPECT_EQ(call("echo_args", "{\"a\":1,\"b\":\"한글\"}").body, "{\"value\":{\"label\":\"main\",\"n\":2}}");
}

TEST_F(PageHostTest, ACommandNameThatIsNotACommandIsRefused) {
  // The name is well formed, so it is passed on, and the 404 follows from the backend returning
  // false.
  Answer unknown = call("format_disk");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, "{\"error\":\"Command format_disk not found\"}");
  EXPECT_EQ(calls_.load(), 1);  // the backend decided
  // Names no backend command can have never reach it.
  for (const std::string& name : std::vector<std::string>{"", "Echo_args", "echo-args", "echo_args%00", "..%2fx", std::string(65, 'a')}) {
    Answer a = call(name);
    EXPECT_EQ(a.status, 404) << name;
    EXPECT_TRUE(text::is_valid_utf8(a.body));
  }
  EXPECT_EQ(call("echo_args/x").status, 404);
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(PageHostTest, AnswersComeFromAnyThreadAndAFailureCarriesItsSentence) {
  std::optional<Answer> answered;
  // The call blocks until it is answered, so it needs its own thread. `answered` is read only
  // after the join, which is why it has no lock.
  std::thread caller([&] { answered = call("later", "{\"x\":1}"); });
  {
    std::unique_lock lock(mu_);
    // Waits until the backend has stored the answer; `held_.front()` would be undefined on an
    // empty vector.
    ASSERT_TRUE(cv_.wait_for(lock, 120s, [&] { return !held_.empty(); }));
  }
  // The first call waits; others are answered meanwhile.
  EXPECT_EQ(call("echo_args").status, 200);
  std::thread answerer([this] {
    std::lock_guard lock(mu_);
    held_.front()(true, "{\"done\":true}");
    held_.front()(false, "두 번째 답은 버려집니다");  // only the first answer counts
  });
  answerer.join();
  caller.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(answered->body, "{\"value\":{\"done\":true}}");

  Answer failed = call("fails");
  // A command that ran and failed is still a 200, with the failure in the body. Error statuses are
  // left to requests that were refused or got no answer from the backend.
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.body, "{\"error\":\"디스크를 읽지 못했습니다.\"}");
  Answer forgotten = call("forgets");
  // Dropping the answer function unused makes the host reply with an error that names the command,
  // so the page isn't left waiting.
  EXPECT_NE(forgotten.body.find("\"error\""), std::string::npos);
  EXPECT_NE(forgotten.body.find("forgets"), std::string::npos);
}

// Reads an event stream until `want` has arrived.
bool stream_sees(net::Connection& c, std::string& seen, std::string_view want) {
  char buf[4096];
  return eventually([&] {
    // `seen` is kept between calls, and one read may already have brought the text wanted next, so
    // it is searched before reading again.
    if (seen.find(want) != std::string::npos) return true;
    // A short wait lets the loop around it notice its own time limit on a silent stream.
    auto n = c.receive(buf, sizeof buf, 50ms);
    if (n && *n > 0) seen.append(buf, static_cast<std::size_t>(*n));
    return seen.find(want) != std::string::npos;
  });
}

TEST_F(PageHostTest, AnEventReachesEveryConnectedStreamAtOnce) {
  std::vector<std::unique_ptr<net::Connection>> streams;
  std::vector<std::string> seen(2);
  for (int i = 0; i < 2; ++i) {
    streams.push_back(connect());
    ASSERT_TRUE(streams.back());
    streams.back()->send_all("GET /" + key_ + "/__zov/events HTTP/1.1\r\nHost: " + host_header() +
                             "\r\nAccept: text/event-stream\r\n\r\n");
    // Waiting for the opening line makes sure the stream is registered. An event sent earlier
    // could miss it, and the checks below would fail at random.
    ASSERT_TRUE(stream_sees(*streams.back(), seen[i], ": open"));
    EXPECT_NE(seen[i].find("Content-Type: text/event-stream"), std::string::npos) << seen[i];
  }
  std::thread emitter([this] {
    host_->emit_event("settings-changed", "{\"theme\":\"dark\",\n \"n\":[1,2]}");
    // The payload is not JSON, so the event has to be dropped rather than break the streams.
    host_->emit_event("bad", "{not json");
    host_->emit_event("blackbox-changed", "true");
  });
  emitter.join();
  for (int i = 0; i < 2; ++i) {
    // This event was sent last, so once it has arrived the earlier ones must be there too. That is
    // what gives the check for the missing "bad" event its meaning.
    EXPECT_TRUE(stream_sees(*streams[i], seen[i], "data: {\"event\":\"blackbox-changed\",\"payload\":true}\n\n"))
        << seen[i];
    // In an event stream a line break ends the field, so the second payload line needs its own
    // "data: ". The payload's own space follows that prefix, hence the two spaces before "n".
    EXPECT_NE(seen[i].find("data: {\"event\":\"settings-changed\",\"payload\":{\"theme\":\"dark\",\ndata:  \"n\":[1,2]}}\n\n"),
              std::string::npos)
        << seen[i];
    EXPECT_EQ(seen[i].find("bad"), std::string::npos);
  }
}

TEST_F(PageHostTest, EndingTheHostEndsStreamsAndWaitingCalls) {
  auto stream = connect();
  ASSERT_TRUE(stream);
  stream->send_all("GET /" + key_ + "/__zov/events HTTP/1.1\r\nHost: " + host_header() + "\r\n\r\n");
  std::string seen;
  ASSERT_TRUE(stream_sees(*stream, seen, ": open"));
  std::optional<Answer> waiting;
  std::thread caller([&] { waiting = call("later"); });
  {
    std::unique_lock lock(mu_);
    // The call has to be open in the backend before the host ends, or there would be no waiting
    // call to test.
    ASSERT_TRUE(cv_.wait_for(lock, 120s, [&] { return !held_.empty(); }));
  }
  // Has to return even though a stream is connected and a call has no answer. From here `host_` is
  // null, so `call`, `get` and `connect` can't be used any more.
  host_.reset();
  caller.join();
  ASSERT_TRUE(waiting);
  // The waiting client gets a proper answer and not just a dropped connection.
  EXPECT_EQ(waiting->status, 503);
  Answer rest = read_answer(*stream);
  EXPECT_TRUE(rest.closed);
  // The late answer finds nobody waiting and harms nothing.
  std::lock_guard lock(mu_);
  // The stored function outlives the host it came from, so calling it must not reach into what the
  // host has freed.
  held_.front()(true, "{}");
}

TEST(PageHostParts, SecretsCompareByContentAndLength) {
  EXPECT_TRUE(page_host_detail::same_secret("abc", "abc"));
  EXPECT_FALSE(page_host_detail::same_secret("abc", "abd"));
  // A matching beginning is not enough, the lengths have to agree as well.
  EXPECT_FALSE(page_host_detail::same_secret("abc", "ab"));
  EXPECT_FALSE(page_host_detail::same_secret("", "a"));
}

TEST(PageHostParts, ADocumentWithoutHeadStillGetsTheHostScriptFirst) {
  // The second argument is the prefix, with a leading slash and none at the end: "/a.png" becomes
  // "/k/a.png". With no head to insert into, the script tag goes before everything else.
  EXPECT_EQ(page_host_detail::page_document("<p><img src=\"/a.png\"></p>", "/k"),
            "<script src=\"/k/__zov/host.js\"></script><p><img src=\"/k/a.png\"></p>");
}

}  // namespace
}  // namespace zov::platform
