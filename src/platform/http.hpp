// A blocking HTTP(S) client: GET into memory, GET streamed to a receiver,
// POST of a JSON body. libcurl on Linux, WinHTTP on Windows; both sit under one
// portable layer (http.cpp) that owns the behaviour, so it is the same on
// both systems:
//
// - Only http:// and https:// URLs. Redirects (301, 302, 303, 307, 308) are
//   followed by this layer, at most kMaxRedirects of them; one more fails.
//   A redirect from https to http is refused. 303, and 301/302 after a POST,
//   continue as a GET without a body (what browsers do).
// - Two time limits: `connect_timeout` for each connection, and `deadline`
//   for the whole request, redirects and the whole body included. Passing it
//   is a failure.
// - A status of 400 or above is a failure whose text carries the status, in
//   words for the common ones, and the message of a JSON error answer; the
//   error page itself is never quoted. A body shorter than its Content-Length
//   is a failure.
// - A failure text names the URL only when it is not the one the caller
//   asked for (after a redirect): the caller's own sentence names that one.
// - Every failure is one Korean sentence (Result's error text); nothing is
//   logged.
//
// All calls block the calling thread: run them on workers, never on the
// window's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.hpp"

namespace zov::platform::http {

using Millis = std::chrono::milliseconds;

inline constexpr int kMaxRedirects = 5;
// How much of an error body is kept to look for the server's message, and
// how much of that message a failure text quotes.
inline constexpr std::size_t kErrorBodyKept = 4096;
inline constexpr std::size_t kErrorMessageQuote = 200;

struct Options {
  Millis connect_timeout{10'000};
  // The whole request, from the first connection to the last byte.
  Millis deadline{30'000};
  // GET and POST into memory: a longer body is a failure. A streamed GET
  // has no limit of its own: its receiver keeps count.
  std::uint64_t max_body_bytes = 16u * 1024 * 1024;
};

struct Response {
  long status = 0;          // the final status (below 400)
  std::string final_url;    // the URL that answered, after redirects
  std::string content_type; // empty when the server sent none
  std::string body;
};

// GET `url`, the body into memory.
Result<Response> get(std::string_view url, const Options& options = {});

// POST `json_body` with Content-Type "application/json" and Accept
// "application/json"; the answer's body into memory.
Result<Response> post_json(std::string_view url, std::string_view json_body, const Options& options = {});

struct Download {
  long status = 0;
  std::string final_url;
  std::uint64_t bytes = 0;
};

struct ExchangeHead;

// GET `url`, the final answer's body handed over block by block as it
// arrives, for callers that keep the bytes themselves. `on_head` is called
// once with the final answer's head (after the redirects, status 200 to 399),
// before its first block; `on_block` receives each block. Either answering
// false stops the request, which then fails with kStoppedText. A failure
// after `on_head` was called is one of receiving the body (a time-out, a
// broken connection, a body shorter than its Content-Length).
struct StreamHandlers {
  std::function<bool(const ExchangeHead& head)> on_head;
  std::function<bool(std::string_view block)> on_block;
};
Result<Download> get_streamed(std::string_view url, const StreamHandlers& handlers, const Options& options);

inline constexpr const char* kStoppedText = "요청을 중단했습니다.";

// ---------------------------------------------------------------------------
// The transport beneath: one exchange on one connection, no redirects. The
// build supplies libcurl or WinHTTP; tests may put their own in place.

struct Url {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without brackets
  std::uint16_t port = 0;
  std::string target;  // path and query, at least "/"
  std::string text() const;
};
// Only absolute http(s) URLs with a host; none otherwise.
std::optional<Url> parse_url(std::string_view text);
// A Location header against the URL that sent it (absolute, "//host/...",
// "/path" or a relative path); none when it cannot be resolved.
std::optional<Url> resolve_location(const Url& base, std::string_view location);

// A Content-Length value: ASCII digits after an optional "+". Anything
// else, or a number beyond 64 bits, announces no length (none).
std::optional<std::uint64_t> parse_content_length(std::string_view value);

struct ExchangeHead {
  long status = 0;
  std::optional<std::string> location;
  std::optional<std::uint64_t> content_length;
  std::string content_type;
};

struct Exchange {
  std::string method;  // "GET" or "POST"
  Url url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Millis connect_timeout{};
  std::chrono::steady_clock::time_point deadline{};
  // Called once with the answer's head, before any block of its body.
  std::function<void(const ExchangeHead& head)> on_head;
  // Receives the body in blocks; false stops the exchange (its reason is the
  // caller's).
  std::function<bool(std::string_view block)> sink;
};

enum class TransportError { Connect, Timeout, Aborted, ShortBody, Other };

// What both transports say for the failures a user meets most, instead of
// the library's English: a name that does not resolve, a connection nobody
// takes, a secure connection that cannot be set up.
inline constexpr const char* kNameNotFoundText = "호스트 이름을 찾을 수 없습니다";
inline constexpr const char* kNoAnswerText = "연결이 거부되었거나 서버가 응답하지 않습니다";
inline constexpr const char* kSecureFailureText = "보안 연결(TLS)을 맺지 못했습니다";

struct TransportFailure {
  TransportError kind = TransportError::Other;
  std::string detail;  // the library's or the system's own words
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Performs one exchange. On success the head describes the answer and the
  // body (unless a redirect) has gone to the sink.
  virtual std::variant<ExchangeHead, TransportFailure> perform(const Exchange& ex) = 0;
};

Transport& transport();
// As set_registry_for_tests: answers the replacement that was in place.
Transport* set_transport_for_tests(Transport* replacement);

}  // namespace zov::platform::http
