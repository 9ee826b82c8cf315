// getaddrinfo (stream sockets only, so each address comes once) and a
// non-blocking connect watched by poll.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/os_error.hpp"
#include "platform/net_probe.hpp"

namespace zov::platform {
namespace {

using linux_impl::os_error_text;

// Owns a descriptor so that each early return closes it; release() hands it over to a longer-lived
// owner.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

}  // namespace

// Gives the IPv4 and IPv6 results as numeric text, in getaddrinfo's order, the form that
// tcp_connect takes.
Result<std::vector<std::string>> resolve_tcp(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    // For EAI_SYSTEM the cause is in errno; the other codes have their own text.
    if (rc == EAI_SYSTEM) return fail(os_error_text(errno));
    return fail(std::string(::gai_strerror(rc)));
  }
  std::vector<std::string> out;
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    char buf[INET6_ADDRSTRLEN] = {};
    const void* src = nullptr;
    if (a->ai_family == AF_INET)
      src = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
    else if (a->ai_family == AF_INET6)
      src = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
    if (src && ::inet_ntop(a->ai_family, src, buf, sizeof buf)) out.emplace_back(buf);
  }
  ::freeaddrinfo(list);
  return out;
}

// Takes a numeric address only, so no name lookup can delay it. The socket is closed on return:
// success says just that the connection was established in time.
Status tcp_connect(const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout) {
  sockaddr_storage ss{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  // Both pointers view the same storage. The parse that succeeds decides the family, which the
  // socket call reads back, and the length for connect.
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof(sockaddr_in);
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof(sockaddr_in6);
  } else {
    return fail(os_error_text(EINVAL));
  }
  Fd fd(::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return fail(os_error_text(errno));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&ss), len) == 0) return ok_status();
  // EINPROGRESS is the usual answer of a non-blocking connect: the attempt goes on and the loop
  // below waits for its outcome.
  if (errno != EINPROGRESS) return fail(os_error_text(errno));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Worked out anew each round, so interruptions do not extend the total: with a 500 ms timeout
    // and a signal after 200 ms, the next poll gets about 300. The cast drops fractions, so less
    // than 1 ms left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail(os_error_text(ETIMEDOUT));
    pollfd p{fd.get(), POLLOUT, 0};
    const int pr = ::poll(&p, 1, static_cast<int>(left.count()));
    if (pr < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (pr == 0) return fail(os_error_text(ETIMEDOUT));
    int err = 0;
    socklen_t elen = sizeof err;
    // Being writable only means that the attempt has ended. SO_ERROR holds 0 if it succeeded, or
    // else the reason, such as ECONNREFUSED.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &elen) != 0) return fail(os_error_text(errno));
    if (err != 0) return fail(os_error_text(err));
    return ok_status();
  }
}

Result<LoopbackListener> LoopbackListener::open() {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return fail(os_error_text(errno));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return fail(os_error_text(errno));
  if (::listen(fd.get(), 16) != 0) return fail(os_error_text(errno));
  socklen_t len = sizeof a;
  // Binding to port 0 let the kernel choose; this replaces the 0 in `a` with the real port.
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return fail(os_error_text(errno));
  // release() keeps Fd from closing the socket on return; from here the listener's destructor does
  // it.
  return LoopbackListener(fd.release(), ntohs(a.sin_port));
}

LoopbackListener::~LoopbackListener() {
  if (socket_ != kNone) ::close(static_cast<int>(socket_));
}

}  // namespace zov::platform
