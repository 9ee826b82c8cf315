/*
 * Provides TCP over IPv4 loopback on plain blocking sockets. A listener is bound to a port the
 * kernel picks, its number is read back for clients to pass to connect_loopback, and both ends
 * then hold the same connection type. Accepting and receiving first wait in poll, which is what
 * bounds them in time; sending has no such wait. Each object owns its descriptor and closes it on
 * destruction.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/os_error.hpp"
#include "platform/loopback_socket.hpp"

namespace zov::platform::net {
namespace {

// Follows poll's result: positive when a read or accept has something to report, including hang-up
// or error, 0 when the wait ran out, negative on failure.
int wait_readable(int fd, Millis wait) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

class SocketConnection final : public Connection {
 public:
  explicit SocketConnection(int fd) : fd_(fd) {}
  ~SocketConnection() override { close(); }
  // Three outcomes stay distinct: nullopt means nothing arrived in time, 0 means the peer ended
  // its stream, and -1 means an error or an already closed connection.
  std::optional<long> receive(char* buf, std::size_t size, Millis wait) override {
    if (fd_ < 0) return -1L;
    const int r = wait_readable(fd_, wait);
    if (r == 0) return std::nullopt;
    if (r < 0) return -1L;
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? -1L : static_cast<long>(n);
    }
  }
  bool send_all(std::string_view data) override {
    while (!data.empty() && fd_ >= 0) {
      // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; otherwise SIGPIPE would
      // by default end the process.
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      // send may take part of the data: if 4 of 10 bytes go, the next pass offers the remaining 6.
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return data.empty();
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    // Lets close be called again, as the destructor does, without closing a reused descriptor
    // number.
    fd_ = -1;
  }

 private:
  int fd_;
};

class SocketListener final : public Listener {
 public:
  SocketListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  ~SocketListener() override { ::close(fd_); }
  std::uint16_t port() const override { return port_; }
  std::unique_ptr<Connection> accept(Millis wait) override {
    if (wait_readable(fd_, wait) <= 0) return nullptr;
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return nullptr;
    return std::make_unique<SocketConnection>(c);
  }

 private:
  int fd_;
  std::uint16_t port_;
};

}  // namespace

Result<std::unique_ptr<Listener>> listen_loopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(linux_impl::os_error_text(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel for a free port; getsockname below writes the chosen one into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return fail(linux_impl::os_error_text(err));
  }
  return std::unique_ptr<Listener>(std::make_unique<SocketListener>(fd, ntohs(addr.sin_port)));
}

Result<std::unique_ptr<Connection>> connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(linux_impl::os_error_text(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    ::close(fd);
    return fail(linux_impl::os_error_text(err));
  }
  return std::unique_ptr<Connection>(std::make_unique<SocketConnection>(fd));
}

}  // namespace zov::platform::net
