// Winsock: GetAddrInfoW (stream sockets only) and a non-blocking connect
// watched by select. Winsock is started once for the process.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>

#include "platform/net_probe.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform {
namespace {

using win32util::error_text;

// Starts Winsock 2.2 on the first call and caches the outcome. A static local is initialised once
// even when threads race, and a failed start is not retried: later calls return the same false,
// and the callers report WSANOTINITIALISED.
bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

// Sole owner of a socket handle, so every early return in the functions below closes it. Copying
// is deleted because two owners would close the same handle twice.
class Socket {
 public:
  explicit Socket(SOCKET s) : s_(s) {}
  ~Socket() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return s_; }
  // Hands the handle to the caller and leaves INVALID_SOCKET behind, which makes the destructor
  // skip closesocket.
  SOCKET release() {
    SOCKET s = s_;
    s_ = INVALID_SOCKET;
    return s;
  }

 private:
  SOCKET s_;
};

}  // namespace

// Returns the numeric text of each IPv4 and IPv6 address in the order the resolver gave them. The
// list may be empty on success, if no entry could be turned into text.
Result<std::vector<std::string>> resolve_tcp(const std::string& host, std::uint16_t port) {
  if (!winsock_ready()) return fail(error_text(WSANOTINITIALISED));
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver may list the same address once per type, giving duplicates.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* list = nullptr;
  const std::wstring whost = win32util::widen(host);
  const std::wstring service = std::to_wstring(port);
  const int rc = GetAddrInfoW(whost.c_str(), service.c_str(), &hints, &list);
  // The error code is the return value itself, so WSAGetLastError is not consulted here.
  if (rc != 0) return fail(error_text(static_cast<DWORD>(rc)));
  std::vector<std::string> out;
  for (ADDRINFOW* a = list; a != nullptr; a = a->ai_next) {
    wchar_t buf[INET6_ADDRSTRLEN] = {};
    // Stays null for any other address family, and the entry is then skipped.
    const void* src = nullptr;
    if (a->ai_family == AF_INET)
      src = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
    else if (a->ai_family == AF_INET6)
      src = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
    if (src && InetNtopW(a->ai_family, src, buf, INET6_ADDRSTRLEN)) out.push_back(win32util::narrow(buf));
  }
  FreeAddrInfoW(list);
  return out;
}

// Takes a numeric address only: a host name fails both parses and yields WSAEINVAL, so names go
// through resolve_tcp first. Success means the connection was established; the socket is closed
// again on return.
Status tcp_connect(const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout) {
  if (!winsock_ready()) return fail(error_text(WSANOTINITIALISED));
  // One zeroed buffer large enough for either family. v4 and v6 both point into it, and the family
  // is written only after the matching parse succeeds.
  sockaddr_storage ss{};
  int len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  const std::wstring waddr = win32util::widen(address);
  if (InetPtonW(AF_INET, waddr.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof(sockaddr_in);
  } else if (InetPtonW(AF_INET6, waddr.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof(sockaddr_in6);
  } else {
    return fail(error_text(WSAEINVAL));
  }
  // The handle is not inheritable, so a child process started meanwhile cannot keep the connection
  // open.
  Socket s(WSASocketW(ss.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (s.get() == INVALID_SOCKET) return fail(error_text(static_cast<DWORD>(WSAGetLastError())));
  u_long nonblocking = 1;
  if (ioctlsocket(s.get(), FIONBIO, &nonblocking) != 0) return fail(error_text(static_cast<DWORD>(WSAGetLastError())));
  if (connect(s.get(), reinterpret_cast<const sockaddr*>(&ss), len) == 0) return ok_status();
  const int err = WSAGetLastError();
  // WSAEWOULDBLOCK means the attempt is under way; any other code is a final failure.
  if (err != WSAEWOULDBLOCK) return fail(error_text(static_cast<DWORD>(err)));
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s.get(), &writable);
  // Winsock reports a failed connect in the except set, not the writable one. Without this set a
  // refused connection would look like a timeout.
  FD_SET(s.get(), &failed);
  timeval tv{};
  // Splits milliseconds into seconds and microseconds: 2500 ms becomes tv_sec 2 and tv_usec
  // 500000.
  tv.tv_sec = static_cast<long>(timeout.count() / 1000);
  tv.tv_usec = static_cast<long>((timeout.count() % 1000) * 1000);
  const int rc = select(0, nullptr, &writable, &failed, &tv);
  if (rc == SOCKET_ERROR) return fail(error_text(static_cast<DWORD>(WSAGetLastError())));
  if (rc == 0) return fail(error_text(WSAETIMEDOUT));
  // select only tells that the attempt ended; SO_ERROR holds the reason, with 0 for none.
  int so_error = 0;
  int so_len = sizeof so_error;
  if (getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &so_len) != 0)
    return fail(error_text(static_cast<DWORD>(WSAGetLastError())));
  if (so_error != 0) return fail(error_text(static_cast<DWORD>(so_error)));
  // Reached when only the except set fired yet SO_ERROR was 0; it still counts as a failure.
  if (!FD_ISSET(s.get(), &writable)) return fail(error_text(WSAECONNREFUSED));
  return ok_status();
}

Result<LoopbackListener> LoopbackListener::open() {
  if (!winsock_ready()) return fail(error_text(WSANOTINITIALISED));
  Socket s(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (s.get() == INVALID_SOCKET) return fail(error_text(static_cast<DWORD>(WSAGetLastError())));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads the chosen one back into the
  // same structure.
  a.sin_port = 0;
  if (bind(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(s.get(), 16) != 0)
    return fail(error_text(static_cast<DWORD>(WSAGetLastError())));
  int len = sizeof a;
  if (getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return fail(error_text(static_cast<DWORD>(WSAGetLastError())));
  // Ownership moves to the listener only here, after the last step that can fail.
  return LoopbackListener(static_cast<std::intptr_t>(s.release()), ntohs(a.sin_port));
}

LoopbackListener::~LoopbackListener() {
  if (socket_ != kNone) closesocket(static_cast<SOCKET>(socket_));
}

}  // namespace zov::platform
