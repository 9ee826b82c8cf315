// Name resolution and TCP connects for the network diagnosis. Nothing is sent
// or received: a connection is opened and closed at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zov::platform {

// The addresses of `host` for a TCP connection to `port` through the
// system's resolver, in its order, each as the IP address alone ("1.2.3.4",
// "::1"). Fails with the resolver's description.
Result<std::vector<std::string>> resolve_tcp(const std::string& host, std::uint16_t port);

// Opens a TCP connection to the IP address `address` and `port`, waiting at
// most `timeout`, and closes it. Fails with the system's description (a
// refusal, a time-out, an address that does not parse).
Status tcp_connect(const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout);

// A TCP socket listening on 127.0.0.1 at a port the system chose: a target
// that answers, for tests of the connects. Connections are never accepted.
class LoopbackListener {
 public:
  static Result<LoopbackListener> open();
  LoopbackListener(LoopbackListener&& other) noexcept : socket_(other.socket_), port_(other.port_) {
    other.socket_ = kNone;
  }
  LoopbackListener& operator=(LoopbackListener&&) = delete;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();
  std::uint16_t port() const { return port_; }

 private:
  static constexpr std::intptr_t kNone = -1;
  LoopbackListener(std::intptr_t socket, std::uint16_t port) : socket_(socket), port_(port) {}
  std::intptr_t socket_ = kNone;
  std::uint16_t port_ = 0;
};

}  // namespace zov::platform
