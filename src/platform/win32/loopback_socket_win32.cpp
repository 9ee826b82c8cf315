#include <winsock2.h>
#include <ws2tcpip.h>

#include <fmt/format.h>

#include <mutex>

#include "platform/loopback_socket.hpp"

namespace zov::platform::net {
namespace {

bool startup() {
  // A function-local static runs once even with several threads, and the outcome is kept, so a
  // failed start is not retried.
  static bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

std::string wsa_text(int code) { return fmt::format("Winsock error {}", code); }

// Positive when ready, 0 when the time ran out, negative on error. A negative wait blocks without
// limit.
int wait_readable(SOCKET s, Millis wait) {
  WSAPOLLFD p{};
  p.fd = s;
  p.events = POLLRDNORM;
  return WSAPoll(&p, 1, static_cast<INT>(wait.count()));
}

class SocketConnection final : public Connection {
 public:
  explicit SocketConnection(SOCKET s) : s_(s) {}
  ~SocketConnection() override { close(); }
  // Three outcomes: nullopt when nothing came in time, 0 when the peer has closed its side, -1 on
  // error or after close().
  std::optional<long> receive(char* buf, std::size_t size, Millis wait) override {
    if (s_ == INVALID_SOCKET) return -1L;
    const int r = wait_readable(s_, wait);
    if (r == 0) return std::nullopt;
    if (r < 0) return -1L;
    const int n = ::recv(s_, buf, static_cast<int>(size), 0);
    return n < 0 ? -1L : static_cast<long>(n);
  }
  bool send_all(std::string_view data) override {
    // A send may take only part: if 4 of 10 bytes go, the remaining 6 are sent next.
    while (!data.empty() && s_ != INVALID_SOCKET) {
      const int n = ::send(s_, data.data(), static_cast<int>(data.size()), 0);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return data.empty();
  }
  void close() override {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
    // Makes a second close harmless, as the destructor calls it again.
    s_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_;
};

class SocketListener final : public Listener {
 public:
  SocketListener(SOCKET s, std::uint16_t port) : s_(s), port_(port) {}
  ~SocketListener() override { ::closesocket(s_); }
  std::uint16_t port() const override { return port_; }
  std::unique_ptr<Connection> accept(Millis wait) override {
    if (wait_readable(s_, wait) <= 0) return nullptr;
    const SOCKET c = ::accept(s_, nullptr, nullptr);
    if (c == INVALID_SOCKET) return nullptr;
    return std::make_unique<SocketConnection>(c);
  }

 private:
  SOCKET s_;
  std::uint16_t port_;
};

}  // namespace

Result<std::unique_ptr<Listener>> listen_loopback() {
  if (!startup()) return fail(wsa_text(WSAGetLastError()));
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return fail(wsa_text(WSAGetLastError()));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then reads back which one.
  addr.sin_port = 0;
  int len = sizeof(addr);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(s, 64) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved first, because closesocket may replace it.
    const int err = WSAGetLastError();
    ::closesocket(s);
    return fail(wsa_text(err));
  }
  return std::unique_ptr<Listener>(std::make_unique<SocketListener>(s, ntohs(addr.sin_port)));
}

Result<std::unique_ptr<Connection>> connect_loopback(std::uint16_t port) {
  if (!startup()) return fail(wsa_text(WSAGetLastError()));
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return fail(wsa_text(WSAGetLastError()));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    const int err = WSAGetLastError();
    ::closesocket(s);
    return fail(wsa_text(err));
  }
  return std::unique_ptr<Connection>(std::make_unique<SocketConnection>(s));
}

}  // namespace zov::platform::net
