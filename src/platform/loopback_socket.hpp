// TCP on the loopback interface only: a listener on 127.0.0.1 with a port the
// system picks, and its connections, and a client connection to such a port. Used by the local fake servers that the
// tests of network clients start; nothing here can reach another machine.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "common/result.hpp"

namespace zov::platform::net {

using Millis = std::chrono::milliseconds;

class Connection {
 public:
  virtual ~Connection() = default;
  // Waits at most `wait` for data: the bytes read (0 when the peer closed),
  // none on a time-out, -1 on an error.
  virtual std::optional<long> receive(char* buf, std::size_t size, Millis wait) = 0;
  virtual bool send_all(std::string_view data) = 0;
  // Ends the connection at once (the peer sees the close).
  virtual void close() = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;
  virtual std::uint16_t port() const = 0;
  // The next connection, or null when none came within `wait`.
  virtual std::unique_ptr<Connection> accept(Millis wait) = 0;
};

Result<std::unique_ptr<Listener>> listen_loopback();
// A connection to 127.0.0.1:`port` (the tests' own client of a local server).
Result<std::unique_ptr<Connection>> connect_loopback(std::uint16_t port);

}  // namespace zov::platform::net
