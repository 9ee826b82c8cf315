// A small HTTP/1.1 server on 127.0.0.1 for the tests of HTTP clients: one
// handler answers every request, each connection on its own thread, one
// request per connection. It records what it was sent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "platform/loopback_socket.hpp"

namespace zov::test {

// Answers real HTTP requests over a loopback socket with whatever a test's handler returns,
// including deliberately late, short or mislabelled replies. An accept thread hands each
// connection to a worker thread, which reads one request, records it, calls the handler, sends the
// reply and closes. The recorded requests, the worker list and the stop flag share one mutex, and
// a condition variable cuts planned waits short. stop() raises the flag, wakes the waiters and
// joins the threads; the destructor calls it.
struct SeenRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (text::iequals_ascii(k, name)) return v;
    return {};
  }
};

// serve() adds Content-Length and Connection by itself, so putting them in headers as well would
// send them twice. Of the length fields, length_text wins over omit_length, which wins over
// declared_length.
struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Waits this long before answering; cut short when the server stops.
  std::chrono::milliseconds delay{0};
  // Announces this Content-Length instead of the body's (a short body when larger).
  std::optional<std::size_t> declared_length;
  // Sends no Content-Length: the body ends when the connection closes.
  bool omit_length = false;
  // Sends the head and the first half of the body, waits this long, then the
  // rest; cut short when the server stops.
  std::chrono::milliseconds body_delay{0};
  // With body_delay: how much of the body goes before the wait (0: the head alone).
  std::optional<std::size_t> before_delay;
  // Announces this text as the Content-Length ("+76", a number past 64 bits).
  std::optional<std::string> length_text;
};

inline Reply json_reply(std::string body, int status = 200) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

inline Reply redirect_reply(int status, std::string location) {
  Reply r;
  r.status = status;
  r.headers = {{"Location", std::move(location)}};
  r.body = "moved";
  return r;
}

class LoopbackHttpServer {
 public:
  using Handler = std::function<Reply(const SeenRequest&)>;

  // When no listener can be had, the test is marked failed but the object stays usable: port()
  // gives 0 and no accept thread exists. Otherwise listener_ must be set before the thread starts,
  // because accept_loop() dereferences it.
  explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    auto l = platform::net::listen_loopback();
    if (!l) {
      ADD_FAILURE() << "no loopback listener: " << l.error();
      return;
    }
    listener_ = std::move(l.value());
    accept_thread_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackHttpServer() { stop(); }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return listener_ ? listener_->port() : 0; }
  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
  }
  std::vector<SeenRequest> requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

  // A second call returns at once. It must not be called from the handler, whose worker thread
  // would then have to join itself.
  void stop() {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      stopping_ = true;
    }
    cv_.notify_all();
    // The accept thread is joined before the workers are collected, so no new worker can be added
    // after the swap.
    if (accept_thread_.joinable()) accept_thread_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mu_);
      workers.swap(workers_);
    }
    // Joined without mu_, which workers still need in order to see the flag and finish.
    for (auto& t : workers) t.join();
  }

 private:
  // Locks mu_, so it cannot be used where the lock is already held; the wait predicates in serve()
  // read stopping_ directly for that reason.
  bool stopping() const {
    std::lock_guard lock(mu_);
    return stopping_;
  }

  void accept_loop() {
    while (!stopping()) {
      // The short time-out bounds how long stop() waits for this loop to notice the flag.
      auto conn = listener_->accept(std::chrono::milliseconds(50));
      if (!conn) continue;
      std::shared_ptr<platform::net::Connection> c(std::move(conn));
      std::lock_guard lock(mu_);
      // The lambda's copy of the pointer keeps the connection alive until serve() returns.
      workers_.emplace_back([this, c] { serve(*c); });
    }
  }

  void serve(platform::net::Connection& c) {
    std::string data;
    char buf[4096];
    std::size_t head_end = std::string::npos;
    std::size_t length = 0;
    SeenRequest req;
    // Reads the head, then the announced body.
    for (;;) {
      if (stopping()) return;
      auto n = c.receive(buf, sizeof buf, std::chrono::milliseconds(50));
      // An empty result leads back to the stop check; zero or a negative count ends the connection
      // with no request recorded.
      if (!n) continue;
      if (*n <= 0) return;
      data.append(buf, static_cast<std::size_t>(*n));
      if (head_end == std::string::npos) {
        head_end = data.find("\r\n\r\n");
        // The blank line may arrive split over two reads, so the search runs again over all the
        // data gathered so far.
        if (head_end == std::string::npos) continue;
        parse_head(std::string_view(data).substr(0, head_end), req);
        const std::string cl = req.header("Content-Length");
        length = cl.empty() ? 0 : std::stoul(cl);
      }
      // With head_end at 60 and a Content-Length of 76, reading goes on until 60 + 4 + 76 = 140
      // bytes are there; the 4 is the blank line's "\r\n\r\n".
      if (data.size() >= head_end + 4 + length) break;
    }
    req.body = data.substr(head_end + 4, length);
    {
      std::lock_guard lock(mu_);
      // Recorded before the handler runs, so a handler that calls requests() finds its own request
      // there.
      seen_.push_back(req);
    }
    // Called without mu_, and on several threads at once when connections overlap, so state the
    // handler shares needs its own protection.
    Reply reply = handler_(req);
    if (reply.delay.count() > 0) {
      std::unique_lock lock(mu_);
      // True means the server is stopping, and the client then gets no answer at all.
      if (cv_.wait_for(lock, reply.delay, [this] { return stopping_; })) return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    if (reply.length_text)
      out += "Content-Length: " + *reply.length_text + "\r\n";
    else if (!reply.omit_length)
      out += "Content-Length: " + std::to_string(reply.declared_length.value_or(reply.body.size())) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (reply.body_delay.count() > 0) {
      // The five-byte body "moved" splits by default into "mo" and "ved". The cap at the body's
      // size keeps the later substr(half) from throwing when before_delay is larger.
      const std::size_t half = std::min(reply.before_delay.value_or(reply.body.size() / 2), reply.body.size());
      c.send_all(out + reply.body.substr(0, half));
      std::unique_lock lock(mu_);
      if (cv_.wait_for(lock, reply.body_delay, [this] { return stopping_; })) {
        lock.unlock();
        c.close();
        return;
      }
      // Released before sending, so a slow client does not hold up the other threads that need
      // mu_.
      lock.unlock();
      c.send_all(reply.body.substr(half));
    } else {
      out += reply.body;
      c.send_all(out);
    }
    c.close();
  }

  static void parse_head(std::string_view head, SeenRequest& req) {
    std::size_t pos = head.find("\r\n");
    std::string_view first = head.substr(0, pos);
    const auto sp1 = first.find(' ');
    const auto sp2 = first.find(' ', sp1 + 1);
    req.method = std::string(first.substr(0, sp1));
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4:
    // "/a".
    req.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
    while (pos != std::string_view::npos) {
      const auto start = pos + 2;
      // The head comes without its closing blank line, so the last header has no "\r\n" after it;
      // npos then takes the rest as the line and ends the loop.
      pos = head.find("\r\n", start);
      std::string_view line = head.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      // Names keep the case they were sent in and duplicates stay in order; header() ignores case
      // and gives the first match.
      req.headers.emplace_back(std::string(line.substr(0, colon)), std::string(text::trim_ascii(line.substr(colon + 1))));
    }
  }

  static const char* reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 301: return "Moved Permanently";
      case 302: return "Found";
      case 303: return "See Other";
      case 307: return "Temporary Redirect";
      case 308: return "Permanent Redirect";
      case 404: return "Not Found";
      case 500: return "Internal Server Error";
      default: return "Status";
    }
  }

  Handler handler_;
  std::unique_ptr<platform::net::Listener> listener_;
  std::thread accept_thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  // Never reset, so a stopped server cannot be started again.
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::vector<SeenRequest> seen_;
};

}  // namespace zov::test
