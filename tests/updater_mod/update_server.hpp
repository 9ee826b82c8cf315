// The tests' update server on 127.0.0.1: a manifest, an installer, redirect
// chains, a missing document and a slow one, all served by one loopback
// server whose answers a test can change.
#pragma once

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "platform/http.hpp"
#include "support/loopback_http.hpp"

namespace zov::updater::test {

using zov::test::Reply;

class UpdateServer {
 public:
  UpdateServer() : server_([this](const zov::test::SeenRequest& r) { return answer(r); }) {}

  std::string url(std::string_view path) const { return server_.url(path); }
  std::vector<zov::test::SeenRequest> requests() const { return server_.requests(); }
  std::size_t requests_for(std::string_view target) const {
    std::size_t n = 0;
    for (const auto& r : server_.requests())
      if (r.target == target) ++n;
    return n;
  }

  void set_manifest(std::string body) {
    std::lock_guard lock(mu_);
    manifest_ = std::move(body);
  }
  void set_installer(Reply reply) {
    std::lock_guard lock(mu_);
    installer_ = std::move(reply);
  }
  // Serves `reply` at `path` (before the fixed documents).
  void set_document(std::string path, Reply reply) {
    std::lock_guard lock(mu_);
    documents_[std::move(path)] = std::move(reply);
  }

 private:
  Reply answer(const zov::test::SeenRequest& r) {
    std::lock_guard lock(mu_);
    const std::string& t = r.target;
    if (auto it = documents_.find(t); it != documents_.end()) return it->second;
    if (t == "/latest.json") return zov::test::json_reply(manifest_);
    if (t == "/setup.exe") return installer_;
    if (t == "/404" || t == "/missing.exe") return zov::test::json_reply("{\"error\":\"not here\"}", 404);
    if (t == "/slow") {
      Reply slow = zov::test::json_reply(manifest_);
      slow.delay = std::chrono::milliseconds(7000);
      return slow;
    }
    // /r/N/<path>: N more redirects before <path>.
    if (t.rfind("/r/", 0) == 0) {
      const auto slash = t.find('/', 3);
      const int n = std::stoi(t.substr(3, slash - 3));
      const std::string rest = t.substr(slash);
      return zov::test::redirect_reply(302, n <= 1 ? rest : fmt::format("/r/{}{}", n - 1, rest));
    }
    return zov::test::json_reply("{}", 404);
  }

  mutable std::mutex mu_;
  std::string manifest_ = "{}";
  Reply installer_;
  std::map<std::string, Reply> documents_;
  zov::test::LoopbackHttpServer server_;
};

// Answers every https request with a redirect to the loopback server's http
// address, and passes http on to the real transport.
class DowngradingTransport final : public platform::http::Transport {
 public:
  DowngradingTransport(platform::http::Transport& real, std::string target) : real_(real), target_(std::move(target)) {}
  std::variant<platform::http::ExchangeHead, platform::http::TransportFailure> perform(
      const platform::http::Exchange& ex) override {
    if (ex.url.scheme != "https") return real_.perform(ex);
    ++https_requests;
    platform::http::ExchangeHead head;
    head.status = 302;
    head.location = target_;
    if (ex.on_head) ex.on_head(head);
    return head;
  }
  int https_requests = 0;

 private:
  platform::http::Transport& real_;
  std::string target_;
};

}  // namespace zov::updater::test
