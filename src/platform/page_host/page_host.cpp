// The page host over cpp-httplib. Every answer needs the per-launch key as the
// first path segment ("/<key>/index.html"): the page's own document, script
// and stylesheet are named under it (index.html is rewritten as it is served),
// so a reload keeps working and nothing reaches a request that lacks it.
// Commands also carry the key in a header of their own, which no other origin
// can send without a preflight that this server never answers with CORS.
// Cookies would not do: every port of 127.0.0.1 shares them.

// Tighter than the library's defaults: a browser's head is a few kilobytes.
// A request line longer than the address limit is answered 414; a line that
// runs past CPPHTTPLIB_MAX_LINE_LENGTH (the library's default) without ending
// is not HTTP, and its connection is closed unanswered.
#define CPPHTTPLIB_HEADER_MAX_COUNT 64
#define CPPHTTPLIB_REQUEST_URI_MAX_LENGTH 4096
#define CPPHTTPLIB_HEADER_MAX_LENGTH 8192
#include <httplib.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>

#include "common/json_read.hpp"
#include "common/text.hpp"
#include "platform/page_host.hpp"
#include "platform/page_host/page_host_detail.hpp"
#include "platform/random.hpp"

namespace zov::platform {

namespace page_host_detail {

bool same_secret(std::string_view a, std::string_view b) {
  // The key's length is no secret (always 64 hex digits); its content is.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  return diff == 0;
}

bool is_command_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string page_document(std::string_view html, std::string_view prefix) {
  // The packaged document names its files from the origin's root
  // (src="/assets/…"); under the key they are "/<key>/assets/…". The host
  // script goes first in <head>, so it runs before the page's module script.
  std::string out;
  out.reserve(html.size() + 256);
  std::size_t i = 0;
  while (i < html.size()) {
    bool rewrote = false;
    for (std::string_view attr : {std::string_view("src=\"/"), std::string_view("href=\"/")}) {
      if (html.substr(i, attr.size()) != attr) continue;
      // Only own absolute paths; "//host/x" would be another origin.
      if (i + attr.size() < html.size() && html[i + attr.size()] == '/') continue;
      out.append(attr.substr(0, attr.size() - 1));
      out.append(prefix);
      out.push_back('/');
      i += attr.size();
      rewrote = true;
      break;
    }
    if (rewrote) continue;
    out.push_back(html[i++]);
  }
  const std::string tag = fmt::format("<script src=\"{}/__zov/host.js\"></script>", prefix);
  const std::size_t head = out.find("<head>");
  if (head == std::string::npos)
    out.insert(0, tag);
  else
    out.insert(head + 6, tag);
  return out;
}

}  // namespace page_host_detail

namespace {

using namespace page_host_detail;
using Clock = std::chrono::steady_clock;

// The refusals, in the words the page shows.
constexpr const char* kRefused = "허용되지 않은 요청입니다.";
constexpr const char* kPostOnly = "명령은 POST로만 호출할 수 있습니다.";
constexpr const char* kBadMethod = "허용되지 않은 요청 방식입니다.";
constexpr const char* kNotFound = "찾을 수 없는 경로입니다.";
constexpr const char* kBadBody = "잘못된 명령 호출입니다.";
constexpr const char* kBadUtf8 = "명령 인자가 올바른 UTF-8 텍스트가 아닙니다.";
constexpr const char* kBodyTooLarge = "요청 본문이 너무 큽니다.";
constexpr const char* kHeadTooLarge = "요청 머리글이 너무 큽니다.";
constexpr const char* kBadRequest = "잘못된 요청입니다.";
constexpr const char* kBusy = "연결이 너무 많습니다. 잠시 후 다시 시도하세요.";
constexpr const char* kStopping = "프로그램이 끝나는 중이라 명령에 답할 수 없습니다.";
constexpr const char* kUnanswered = "명령 {}에 대한 답이 없습니다.";

// The same policy as the Linux window's pages.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self' data:; connect-src 'self'; object-src 'none'; frame-src 'none'; child-src 'none'; "
    "worker-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// Put in the page's <head> before its own script: the same host object as
// the Linux window's, over fetch and an event stream.
constexpr const char* kHostScript = R"JS((() => {
  'use strict';
  const key = '@KEY@';
  const base = '/' + key + '/__zov/';
  const listeners = new Map();
  let nextId = 1;
  const unanswered = '@UNANSWERED@';
  const unreachable = '@UNREACHABLE@';
  function dispatch(event, payload) {
    for (const entry of Array.from(listeners.values())) {
      if (entry.event !== event) continue;
      try { entry.handler({ event, payload }); } catch (e) { /* one listener's fault stays its own */ }
    }
  }
  const host = Object.freeze({
    async invoke(cmd, args) {
      let response;
      try {
        response = await fetch(base + 'invoke/' + encodeURIComponent(String(cmd)), {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Zov-Key': key },
          body: JSON.stringify(args === undefined ? {} : args),
          cache: 'no-store', credentials: 'omit', redirect: 'error', referrerPolicy: 'no-referrer',
        });
      } catch (e) {
        throw new Error(unreachable);  // the program has ended, or the network layer refused
      }
      let reply;
      try { reply = await response.json(); } catch (e) { throw new Error(unanswered); }
      if (reply && typeof reply === 'object' && Object.prototype.hasOwnProperty.call(reply, 'value')) return reply.value;
      throw new Error(reply && typeof reply.error === 'string' ? reply.error : unanswered);
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event: String(event), handler });
      return () => { listeners.delete(id); };
    },
  });
  // The browser reconnects the stream by itself after a break.
  const stream = new EventSource(base + 'events');
  stream.onmessage = (message) => {
    let data;
    try { data = JSON.parse(message.data); } catch (e) { return; }
    if (data && typeof data.event === 'string') dispatch(data.event, data.payload);
  };
  Object.defineProperty(window, '__ZOV_HOST__', { value: host, writable: false, configurable: false, enumerable: false });
})();
)JS";

std::string error_body(std::string_view sentence) {
  nlohmann::json j = {{"error", std::string(sentence)}};
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void refuse(httplib::Response& res, int status, std::string_view sentence) {
  res.status = status;
  res.set_content(error_body(sentence), "application/json; charset=utf-8");
}

// One accepted connection, as the slow-client guard sees it.
struct Connection {
  socket_t sock;
  Clock::time_point deadline;
  bool exempt = false;  // a handler runs or an event stream is open
  bool ending = false;  // refused: ends once the answer is written
  bool shut = false;
};

// One page's event stream.
struct Stream {
  std::deque<std::string> queue;
  bool overflowed = false;
};

// A command call's answer, handed over from whichever thread answers.
struct Pending {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool ok = false;
  std::string body;

  void settle(bool ok_, std::string body_) {
    {
      std::lock_guard lock(mu);
      if (done) return;
      done = true;
      ok = ok_;
      body = std::move(body_);
    }
    cv.notify_all();
  }
};

// Settles the call with a failure when every copy of the answer goes away unused.
struct AnswerGuard {
  AnswerGuard(std::shared_ptr<Pending> p, std::string c) : pending(std::move(p)), command(std::move(c)) {}
  AnswerGuard(const AnswerGuard&) = delete;
  AnswerGuard& operator=(const AnswerGuard&) = delete;
  std::shared_ptr<Pending> pending;
  std::string command;
  ~AnswerGuard() { pending->settle(false, fmt::format(kUnanswered, command)); }
};

class HttpPageHost;

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(HttpPageHost* host) : host_(host) {}

 protected:
  bool process_and_close_socket(socket_t sock) override;

 private:
  HttpPageHost* host_;
};

thread_local Connection* t_connection = nullptr;

class HttpPageHost final : public PageHost {
 public:
  HttpPageHost(PageHostConfig config, std::string key)
      : config_(std::move(config)), key_(std::move(key)), prefix_("/" + key_), server_(this) {}

  ~HttpPageHost() override {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    server_.stop();
    if (listener_.joinable()) listener_.join();
    if (guard_.joinable()) guard_.join();
  }

  Status start() {
    configure();
    const int port = server_.bind_to_any_port("127.0.0.1");
    if (port <= 0) return fail("페이지 서버가 127.0.0.1에서 열 포트를 얻지 못했습니다.");
    port_ = static_cast<std::uint16_t>(port);
    host_header_ = fmt::format("127.0.0.1:{}", port_);
    origin_ = fmt::format("http://127.0.0.1:{}", port_);
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() in the destructor only reaches a server that is running.
    server_.wait_until_ready();
    guard_ = std::thread([this] { guard_loop(); });
    return ok_status();
  }

  std::uint16_t port() const override { return port_; }
  std::string launch_url() const override { return fmt::format("{}{}/index.html", origin_, prefix_); }

  void emit_event(std::string_view event, std::string payload_json) override {
    if (!json::parse(payload_json)) return;  // only well-formed JSON reaches the page
    std::string data = fmt::format("{{\"event\":{},\"payload\":{}}}",
                                   nlohmann::json(text::to_valid_utf8(event)).dump(), payload_json);
    // An event-stream field ends at a line break; JSON allows them only as spacing.
    std::string frame;
    std::size_t start = 0;
    while (start <= data.size()) {
      std::size_t end = data.find_first_of("\r\n", start);
      if (end == std::string::npos) end = data.size();
      frame += "data: ";
      frame.append(data, start, end - start);
      frame += '\n';
      start = end + 1;
    }
    frame += '\n';
    {
      std::lock_guard lock(mu_);
      for (Stream* s : streams_) {
        if (s->queue.size() >= kStreamQueueLimit) {
          s->overflowed = true;  // the page reconnects rather than the queue growing
          continue;
        }
        s->queue.push_back(frame);
      }
    }
    cv_.notify_all();
  }

  bool run_connection(socket_t sock, const std::function<bool()>& process) {
    auto it = track(sock);
    Connection* previous = t_connection;
    t_connection = &*it;
    bool ret = false;
    try {
      ret = process();
    } catch (...) {
      // A fault in one connection ends that connection only.
    }
    t_connection = previous;
    untrack(it);
    return ret;
  }

 private:
  static constexpr std::size_t kStreamQueueLimit = 256;
  static constexpr std::size_t kMaxStreams = 8;

  void configure() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers, kQueuedConnections); };
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(5, 0);
    server_.set_keep_alive_timeout(5);
    server_.set_keep_alive_max_count(1000);
    server_.set_payload_max_length(config_.max_body_bytes);
    server_.set_tcp_nodelay(true);
    server_.set_default_headers({
        {"Content-Security-Policy", kContentSecurityPolicy},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
        {"X-Frame-Options", "DENY"},
    });
    // Nothing is promised before the head has been checked.
    server_.set_expect_100_continue_handler([](const httplib::Request&, httplib::Response&) { return 417; });
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return screen(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
    });
    server_.set_post_routing_handler([this](const httplib::Request&, httplib::Response&) { handler_ended(); });
    // The library's own refusals (a head too large, a bad request line, a body
    // over the limit) get a sentence as well.
    server_.set_error_handler([this](const httplib::Request&, httplib::Response& res) {
      // After a refusal the rest of what the client sent (an unread body, the
      // tail of an overlong line) is not read as further requests: the
      // connection ends once the answer is on its way.
      res.set_header("Connection", "close");
      if (t_connection) end_soon();
      if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
      const char* sentence = kBadRequest;
      if (res.status == 413) sentence = kBodyTooLarge;
      if (res.status == 414 || res.status == 431) sentence = kHeadTooLarge;
      if (res.status == 404) sentence = kNotFound;
      if (res.status == 405) sentence = kBadMethod;
      refuse(res, res.status, sentence);
      return httplib::Server::HandlerResponse::Handled;
    });
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      refuse(res, 500, kBadRequest);
    });

    const std::string under = "/" + key_;  // the key has only hex digits: no regex meaning
    server_.Post(under + "/__zov/invoke/([^/]*)", [this](const httplib::Request& req, httplib::Response& res) {
      handler_started();
      answer_command(req, res);
    });
    server_.Get(under + "/__zov/invoke/.*", [this](const httplib::Request&, httplib::Response& res) {
      handler_started();
      refuse(res, 405, kPostOnly);
      res.set_header("Allow", "POST");
    });
    server_.Get(under + "/__zov/events", [this](const httplib::Request&, httplib::Response& res) {
      handler_started();
      open_stream(res);
    });
    server_.Get(under + "/__zov/host.js", [this](const httplib::Request&, httplib::Response& res) {
      handler_started();
      res.set_content(host_script(), "text/javascript; charset=utf-8");
    });
    server_.Get(under + "(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      handler_started();
      serve_file(req.matches[1].str(), res);
    });
  }

  // The checks every request passes before anything else is done for it.
  bool screen(const httplib::Request& req, httplib::Response& res) {
    // DNS rebinding: a foreign name that resolves here still names itself.
    if (req.get_header_value_count("Host") != 1 || req.get_header_value("Host") != host_header_) {
      refuse(res, 403, kRefused);
      return false;
    }
    // The key first, so that a request without it learns nothing else.
    const std::string& path = req.path;
    const std::size_t second = path.find('/', 1);
    if (path.empty() || path[0] != '/' || second == std::string::npos ||
        !same_secret(std::string_view(path).substr(1, second - 1), key_)) {
      refuse(res, 403, kRefused);
      return false;
    }
    if (req.has_header("Origin") &&
        (req.get_header_value_count("Origin") != 1 || req.get_header_value("Origin") != origin_)) {
      refuse(res, 403, kRefused);
      return false;
    }
    // A page of another origin (other ports of 127.0.0.1 are "same-site").
    if (req.has_header("Sec-Fetch-Site")) {
      const std::string site = req.get_header_value("Sec-Fetch-Site");
      if (site != "same-origin" && site != "none") {
        refuse(res, 403, kRefused);
        return false;
      }
    }
    if (req.method != "GET" && req.method != "POST") {
      refuse(res, 405, kBadMethod);
      res.set_header("Allow", "GET, POST");
      return false;
    }
    const std::string invoke_prefix = prefix_ + "/__zov/invoke/";
    if (req.method == "POST") {
      if (path.compare(0, invoke_prefix.size(), invoke_prefix) != 0) {
        refuse(res, 405, kBadMethod);
        res.set_header("Allow", "GET");
        return false;
      }
      if (req.get_header_value_count("X-Zov-Key") != 1 || !same_secret(req.get_header_value("X-Zov-Key"), key_)) {
        refuse(res, 403, kRefused);
        return false;
      }
      // Refused on its declared length, before a byte of it is read.
      if (req.has_header("Content-Length")) {
        const std::string length = req.get_header_value("Content-Length");
        if (length.size() > 18 || length.find_first_not_of("0123456789") != std::string::npos ||
            std::stoull("0" + length) > config_.max_body_bytes) {
          refuse(res, 413, kBodyTooLarge);
          return false;
        }
      }
      const std::string type = req.get_header_value("Content-Type");
      if (type != "application/json" && type.rfind("application/json;", 0) != 0) {
        refuse(res, 415, kBadBody);
        return false;
      }
    }
    return true;
  }

  void serve_file(const std::string& path, httplib::Response& res) {
    if (path == "/index.html") {
      auto file = config_.serve ? config_.serve(path) : std::nullopt;
      if (!file) return refuse(res, 404, kNotFound);
      res.set_content(page_document(file->bytes, prefix_), "text/html; charset=utf-8");
      return;
    }
    auto file = config_.serve ? config_.serve(path) : std::nullopt;
    if (!file) return refuse(res, 404, kNotFound);
    res.set_content(file->bytes.data(), file->bytes.size(), std::string(file->mime_type));
  }

  std::string host_script() const {
    std::string script = kHostScript;
    auto put = [&](std::string_view placeholder, std::string_view value) {
      script.replace(script.find(placeholder), placeholder.size(), value);
    };
    put("@KEY@", key_);
    put("@UNANSWERED@", "명령에 대한 답을 읽지 못했습니다.");
    put("@UNREACHABLE@", "프로그램에 연결하지 못했습니다. 프로그램이 실행 중인지 확인하세요.");
    return script;
  }

  void answer_command(const httplib::Request& req, httplib::Response& res) {
    const std::string command = req.matches[1].str();
    if (!is_command_name(command)) return refuse(res, 404, fmt::format("Command {} not found", text::to_valid_utf8(command)));
    if (!text::is_valid_utf8(req.body)) return refuse(res, 400, kBadUtf8);
    InvokeCall call;
    call.command = command;
    call.window_label = config_.window_label;
    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos) {
      call.args = json::Value{json::Value::Kind::Object};
    } else {
      auto parsed = json::parse(req.body);
      if (!parsed) return refuse(res, 400, kBadBody);
      call.args = std::move(parsed.value());
    }
    auto pending = std::make_shared<Pending>();
    auto guard = std::make_shared<AnswerGuard>(pending, command);
    call.answer = [guard](bool ok, std::string body) { guard->pending->settle(ok, std::move(body)); };
    bool recognised = false;
    try {
      recognised = config_.invoke && config_.invoke(call);
    } catch (const std::exception& e) {
      pending->settle(false, e.what());
      recognised = true;
    } catch (...) {
      pending->settle(false, fmt::format("명령 {} 처리 중 알 수 없는 오류", command));
      recognised = true;
    }
    if (!recognised) {
      pending->settle(false, "");  // the not-found refusal below, whatever the hook did
      return refuse(res, 404, fmt::format("Command {} not found", command));
    }
    // Our copy of the answer goes; the hook's copies decide from here.
    call.answer = nullptr;
    guard.reset();
    std::unique_lock lock(pending->mu);
    // Long commands hold only this worker; the pool is sized for them.
    while (!pending->done && !stopping()) pending->cv.wait_for(lock, std::chrono::milliseconds(100));
    if (!pending->done) return refuse(res, 503, kStopping);
    if (pending->ok) {
      std::string body;
      body.reserve(pending->body.size() + 10);
      body += "{\"value\":";
      body += pending->body.empty() ? "null" : pending->body;
      body += '}';
      res.set_content(std::move(body), "application/json; charset=utf-8");
    } else {
      res.set_content(error_body(pending->body), "application/json; charset=utf-8");
    }
  }

  void open_stream(httplib::Response& res) {
    auto stream = std::make_shared<Stream>();
    {
      std::lock_guard lock(mu_);
      if (streams_.size() >= kMaxStreams) return refuse(res, 503, kBusy);
      streams_.push_back(stream.get());
    }
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream; charset=utf-8",
        [this, stream, first = true](std::size_t, httplib::DataSink& sink) mutable {
          if (t_connection) set_exempt(true);
          if (first) {
            first = false;
            static constexpr std::string_view hello = "retry: 1000\n: open\n\n";
            return sink.write(hello.data(), hello.size());
          }
          std::deque<std::string> batch;
          {
            std::unique_lock lock(mu_);
            cv_.wait_for(lock, std::chrono::seconds(15),
                         [&] { return stopping_ || !stream->queue.empty() || stream->overflowed; });
            if (stopping_ || stream->overflowed) {
              lock.unlock();
              sink.done();
              return true;
            }
            batch.swap(stream->queue);
          }
          if (batch.empty()) {
            // A comment now and then finds a page that has gone away.
            static constexpr std::string_view ping = ": ping\n\n";
            return sink.write(ping.data(), ping.size());
          }
          for (const std::string& frame : batch)
            if (!sink.write(frame.data(), frame.size())) return false;
          return true;
        },
        [this, stream](bool) {
          std::lock_guard lock(mu_);
          streams_.remove(stream.get());
        });
  }

  bool stopping() {
    std::lock_guard lock(mu_);
    return stopping_;
  }

  // The slow-client guard: a connection gets request_time_limit to deliver
  // each request's head and body; one that trickles is shut down. Handlers
  // and open event streams are not limited (a log analysis takes seconds).
  std::list<Connection>::iterator track(socket_t sock) {
    std::lock_guard lock(conn_mu_);
    connections_.push_back(Connection{sock, Clock::now() + config_.request_time_limit});
    return std::prev(connections_.end());
  }

  void untrack(std::list<Connection>::iterator it) {
    std::lock_guard lock(conn_mu_);
    connections_.erase(it);
  }

  void set_exempt(bool exempt) {
    std::lock_guard lock(conn_mu_);
    if (t_connection->ending) return;
    t_connection->exempt = exempt;
    if (!exempt) t_connection->deadline = Clock::now() + config_.request_time_limit + std::chrono::seconds(5);
  }

  void end_soon() {
    std::lock_guard lock(conn_mu_);
    t_connection->exempt = false;
    t_connection->ending = true;
    t_connection->deadline = std::min(t_connection->deadline, Clock::now() + std::chrono::milliseconds(200));
  }

  void handler_started() {
    if (t_connection) set_exempt(true);
  }
  void handler_ended() {
    if (t_connection) set_exempt(false);
  }

  void guard_loop() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
      cv_.wait_for(lock, std::chrono::milliseconds(100));
      const auto now = Clock::now();
      std::lock_guard clock(conn_mu_);
      for (Connection& c : connections_) {
        if (c.shut || c.exempt || c.deadline > now) continue;
        c.shut = true;
        httplib::detail::shutdown_socket(c.sock);
      }
    }
    // Ending: wake every connection still reading so the workers can be joined.
    std::lock_guard clock(conn_mu_);
    for (Connection& c : connections_) {
      if (c.exempt || c.shut) continue;
      c.shut = true;
      httplib::detail::shutdown_socket(c.sock);
    }
  }

  static constexpr std::size_t kWorkers = 32;
  static constexpr std::size_t kQueuedConnections = 256;

  PageHostConfig config_;
  const std::string key_;
  const std::string prefix_;
  std::string host_header_;
  std::string origin_;
  std::uint16_t port_ = 0;

  std::mutex mu_;  // stopping_, streams_
  std::condition_variable cv_;
  bool stopping_ = false;
  std::list<Stream*> streams_;

  std::mutex conn_mu_;  // connections_
  std::list<Connection> connections_;

  GuardedServer server_;
  std::thread listener_;
  std::thread guard_;
};

bool GuardedServer::process_and_close_socket(socket_t sock) {
  return host_->run_connection(sock, [&] { return httplib::Server::process_and_close_socket(sock); });
}

}  // namespace

Result<std::unique_ptr<PageHost>> start_page_host(PageHostConfig config) {
  std::array<std::uint8_t, 32> bytes{};
  if (auto st = fill_system_random(bytes); !st) return fail("페이지 서버의 실행 키를 만들지 못했습니다: " + st.error());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 15]);
  }
  bytes.fill(0);
  auto host = std::make_unique<HttpPageHost>(std::move(config), std::move(key));
  if (auto st = host->start(); !st) return fail(st.error());
  return std::unique_ptr<PageHost>(std::move(host));
}

}  // namespace zov::platform
