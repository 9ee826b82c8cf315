// One HTTP exchange through WinHTTP, behaving as the libcurl side: no
// redirects (the portable layer follows them), the connection time-out for
// connecting, and every other wait bounded by what is left of the request's
// deadline, checked again before each block of the body.
#include <windows.h>
#include <winhttp.h>

#include <fmt/format.h>

#include <chrono>
#include <vector>

#include "platform/default_impls.hpp"
#include "platform/http.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform::http {
namespace {

using win32util::narrow;
using win32util::widen;

// Owns one WinHTTP handle and closes it once, which is why it can't be copied. In perform() the
// session, connection and request are locals declared in that order, so they close in reverse, the
// request first, on every return.
class Internet {
 public:
  explicit Internet(HINTERNET h = nullptr) : h_(h) {}
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  ~Internet() {
    if (h_) WinHttpCloseHandle(h_);
  }
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

int clamp_ms(std::chrono::milliseconds ms) {
  // WinHTTP takes a time-out of 0 as no limit, so a remainder of 0 or less becomes 1 ms. A
  // deadline 0.4 ms away is cut to 0 and would otherwise turn into an endless wait.
  if (ms.count() < 1) return 1;
  if (ms.count() > 0x7FFFFFFF) return 0x7FFFFFFF;
  return static_cast<int>(ms.count());
}

int left_ms(const Exchange& ex) {
  return clamp_ms(std::chrono::duration_cast<std::chrono::milliseconds>(ex.deadline - std::chrono::steady_clock::now()));
}

bool passed(const Exchange& ex) { return std::chrono::steady_clock::now() >= ex.deadline; }

std::string winhttp_error(DWORD code) {
  // The texts for WinHTTP's own codes are in winhttp.dll and not in the system's table, so that
  // module is passed along. When no text is found the number alone is reported.
  const std::string text = win32util::system_message(code, GetModuleHandleW(L"winhttp.dll"));
  if (text.empty()) return fmt::format("WinHTTP error {}", code);
  return fmt::format("{} (WinHTTP error {})", text, code);
}

// Maps an error code to a kind first and to a text second. The flag tells whether the body was
// being read: a broken connection is then ShortBody, while before that it is Other. A secure
// failure keeps the kind Other and differs by its text.
TransportFailure failure(DWORD code, bool reading) {
  TransportError kind = TransportError::Other;
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case 10060:  // WSAETIMEDOUT, which Wine passes through
      kind = TransportError::Timeout;
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: kind = TransportError::Connect; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: kind = reading ? TransportError::ShortBody : TransportError::Other; break;
    default: break;
  }
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return TransportFailure{kind, kNameNotFoundText};
    case ERROR_WINHTTP_CANNOT_CONNECT: return TransportFailure{kind, kNoAnswerText};
    case ERROR_WINHTTP_SECURE_FAILURE: return TransportFailure{kind, kSecureFailureText};
    default: return TransportFailure{kind, winhttp_error(code)};
  }
}

std::optional<std::wstring> query_text(HINTERNET req, DWORD what) {
  DWORD size = 0;
  // Asks for the size with no buffer; this call is meant to fail with ERROR_INSUFFICIENT_BUFFER.
  // Another error, such as a header that isn't there, gives nullopt.
  WinHttpQueryHeaders(req, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(req, what, WINHTTP_HEADER_NAME_BY_INDEX, buf.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  // Sizes are in bytes, and after the second call without the NUL: "text/html" comes back as 18
  // bytes, so 9 characters are taken.
  return std::wstring(buf.data(), size / sizeof(wchar_t));
}

class WinHttpTransport final : public Transport {
 public:
  std::variant<ExchangeHead, TransportFailure> perform(const Exchange& ex) override {
    if (passed(ex)) return TransportFailure{TransportError::Timeout, "deadline passed"};
    // The local endpoint is never reached through a proxy (as on the libcurl side).
    const bool loopback = ex.url.host == "127.0.0.1" || ex.url.host == "localhost" || ex.url.host == "::1";
    // Opened without the asynchronous flag, so each call below blocks until it is done or its
    // time-out ends it. Every exchange has a session of its own, and nothing is kept for the next
    // one.
    Internet session(WinHttpOpen(L"ZOV_AVODUZ", loopback ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return failure(GetLastError(), false);
    const int left = left_ms(ex);
    // The four values are for resolving, connecting, sending and receiving. Connecting gets the
    // smaller of its own limit and the time left: a limit of 10000 ms with 8000 ms left gives
    // 8000.
    WinHttpSetTimeouts(session.get(), left, std::min(clamp_ms(ex.connect_timeout), left), left, left);

    Internet connection(WinHttpConnect(session.get(), widen(ex.url.host).c_str(), ex.url.port, 0));
    if (!connection) return failure(GetLastError(), false);
    const DWORD flags = ex.url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0;
    Internet req(WinHttpOpenRequest(connection.get(), widen(ex.method).c_str(), widen(ex.url.target).c_str(), nullptr,
                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!req) return failure(GetLastError(), false);
    // Set on the request too: it is the handle the waits belong to.
    WinHttpSetTimeouts(req.get(), left, std::min(clamp_ms(ex.connect_timeout), left), left, left);
    // Waiting for the answer's head has a time-out of its own.
    DWORD head_wait = static_cast<DWORD>(left);
    WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_wait, sizeof(head_wait));
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));

    std::wstring headers;
    for (const auto& [k, v] : ex.headers) headers += widen(k) + L": " + widen(v) + L"\r\n";
    // A length of -1 tells WinHTTP to measure the text up to its NUL.
    if (!headers.empty() &&
        !WinHttpAddRequestHeaders(req.get(), headers.c_str(), static_cast<DWORD>(-1L), WINHTTP_ADDREQ_FLAG_ADD))
      return failure(GetLastError(), false);

    // The cast is there because the parameter is not const; WinHTTP only reads the data. As the
    // calls block, ex.body outlives its use.
    void* body = ex.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(ex.body.data());
    const auto body_len = static_cast<DWORD>(ex.body.size());
    // The two equal lengths say that the whole body goes with this call, so no further write
    // follows. The answer's headers can be queried only after WinHttpReceiveResponse has
    // succeeded.
    if (!WinHttpSendRequest(req.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, body_len, body_len, 0) ||
        !WinHttpReceiveResponse(req.get(), nullptr)) {
      const DWORD err = GetLastError();
      // Once the deadline is over, whatever error ended the wait is reported as a time-out, with
      // the original text kept for the message.
      if (passed(ex)) return TransportFailure{TransportError::Timeout, winhttp_error(err)};
      return failure(err, false);
    }

    ExchangeHead head;
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return failure(GetLastError(), false);
    head.status = static_cast<long>(status);
    if (auto loc = query_text(req.get(), WINHTTP_QUERY_LOCATION)) head.location = narrow(*loc);
    if (auto type = query_text(req.get(), WINHTTP_QUERY_CONTENT_TYPE)) head.content_type = narrow(*type);
    if (auto len = query_text(req.get(), WINHTTP_QUERY_CONTENT_LENGTH)) {
      std::string v = narrow(*len);
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(v.begin());
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
      head.content_length = parse_content_length(v);
    }
    // Called before any block of the body is read, so the receiver knows status, type and length
    // when the first data arrives.
    if (ex.on_head) ex.on_head(head);

    std::vector<char> buf(64 * 1024);
    for (;;) {
      if (passed(ex)) return TransportFailure{TransportError::Timeout, "deadline passed"};
      // The limit applies to a single wait, so a server sending a little at a time could stretch
      // the exchange far past its deadline. Set anew for each block, it shrinks with the time
      // left: 9 s into a 10 s request, the next read waits at most 1 s.
      int left_now = left_ms(ex);
      WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &left_now, sizeof(left_now));
      DWORD got = 0;
      if (!WinHttpReadData(req.get(), buf.data(), static_cast<DWORD>(buf.size()), &got)) {
        const DWORD err = GetLastError();
        if (passed(ex)) return TransportFailure{TransportError::Timeout, winhttp_error(err)};
        return failure(err, true);
      }
      // A successful read of 0 bytes marks the end of the body.
      if (got == 0) break;
      // The view points into buf, which the next read overwrites, so a receiver must copy what it
      // wants to keep. Returning false stops the exchange.
      if (ex.sink && !ex.sink(std::string_view(buf.data(), got)))
        return TransportFailure{TransportError::Aborted, "stopped by the receiver"};
    }
    return head;
  }
};

}  // namespace

Transport& default_http_transport() {
  // One object serves all callers. It has no fields, and perform() keeps its handles and buffers
  // in locals, so exchanges do not share state through it.
  static WinHttpTransport t;
  return t;
}

}  // namespace zov::platform::http
