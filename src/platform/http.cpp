// The behaviour of the HTTP client, shared by both transports: URL rules,
// redirects, the deadline, status and size checks, the download file.
#include "platform/http.hpp"

#include <fmt/format.h>

#include <system_error>

#include "common/json_read.hpp"
#include "common/text.hpp"
#include "platform/default_impls.hpp"
#include "platform/seam.hpp"

namespace zov::platform::http {
namespace {

Seam<Transport> g_transport;

// ASCII only and independent of the locale, which is what schemes, host names and header names
// need; bytes of multi-byte characters pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = lower(c);
  return out;
}

// Anything but "https" gets 80, which is sound only because parse_url lets no scheme but the two
// through, already in lower case.
std::uint16_t default_port(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

// The words for the error statuses a user is likely to meet.
std::string_view status_words(long status) {
  switch (status) {
    case 400: return "잘못된 요청";
    case 401: return "인증 필요";
    case 403: return "접근 거부";
    case 404: return "찾을 수 없음";
    case 405: return "허용되지 않는 요청 방식";
    case 408: return "요청 시간 초과";
    case 410: return "더 이상 제공되지 않음";
    case 429: return "요청이 너무 많음";
    case 500: return "서버 내부 오류";
    case 502: return "게이트웨이 오류";
    case 503: return "서비스를 사용할 수 없음";
    case 504: return "게이트웨이 시간 초과";
    default: return {};
  }
}

// An error page is the server's and may be anything (HTML, a JSON document);
// only the one-line message a JSON error answer carries ({"error": "..."} or
// {"message": "..."}) is worth a user's reading, cut to a sentence's length.
std::string server_message(std::string_view body) {
  auto doc = json::parse(body);
  if (!doc || doc->kind != json::Value::Kind::Object) return {};
  for (const char* key : {"error", "message"}) {
    const json::Value* v = doc->find(key);
    if (!v || v->kind != json::Value::Kind::String) continue;
    std::string line;
    for (char c : v->string) line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    std::string_view t = text::trim(line);
    if (t.empty()) continue;
    if (t.size() <= kErrorMessageQuote) return std::string(t);
    std::size_t cut = kErrorMessageQuote;
    while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
    return std::string(t.substr(0, cut)) + "…";
  }
  return {};
}

std::string status_failure(long status, std::string_view body) {
  std::string out = fmt::format("HTTP 오류 {}", status);
  if (const auto words = status_words(status); !words.empty()) out += fmt::format(" ({})", words);
  if (const auto message = server_message(body); !message.empty()) out += fmt::format(", 서버 메시지: {}", message);
  return out;
}

// Other 3xx codes, such as 304, are not followed: run treats them as final answers.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Why the sink stopped an exchange, when it did.
enum class Stop { None, TooLarge, Stopped };

struct Outcome {
  long status = 0;
  std::string final_url;
  std::string content_type;
  std::uint64_t body_bytes = 0;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

Headers base_headers() { return {{"User-Agent", "ZOV_AVODUZ"}}; }

// What is asked. A redirect may turn it into a GET without a body.
struct Request {
  std::string method = "GET";
  std::string_view url;
  std::string body;
  Headers headers = base_headers();
  std::uint64_t max_bytes = 0;  // of the final body; 0: no limit
};

// Where the final answer goes: `restart` sees each final head before its
// body, `deliver` each block of it and answers false to stop; `stop_reason`
// then says why.
struct Receiver {
  std::function<bool(std::string_view)> deliver;
  std::function<void(const ExchangeHead&)> restart;
  std::function<Stop()> stop_reason;
};

// One exchange's answer, as its sink saw it.
struct Hop {
  ExchangeHead head;
  std::string error_body;  // the start of an error answer's body, for its message
  std::uint64_t received = 0;
  bool too_large = false;
};

// The URL in a failure text, only when a redirect has led away from the one
// asked for: the caller's own sentence names that one.
std::string where(const Request& request, const Url& url) {
  const auto asked = parse_url(request.url);
  if (asked && asked->text() == url.text()) return {};
  return fmt::format(": {}", url.text());
}

// Why an exchange failed, in the user's words: a stop of this side's own
// first, then what the transport met.
std::string failure_text(const TransportFailure& f, const Hop& hop, const Request& request, const Url& url,
                         const Options& options, const Receiver& receiver) {
  if (hop.too_large) return fmt::format("응답이 너무 큽니다 (최대 {} 바이트){}", request.max_bytes, where(request, url));
  if (f.kind == TransportError::Aborted && receiver.stop_reason) {
    switch (receiver.stop_reason()) {
      case Stop::Stopped: return kStoppedText;
      default: break;
    }
  }
  switch (f.kind) {
    case TransportError::Connect:
      return fmt::format("서버에 연결할 수 없습니다 ({}:{}): {}", url.host, url.port, f.detail);
    case TransportError::Timeout:
      return fmt::format("요청 시간이 초과되었습니다 ({} ms){}", options.deadline.count(), where(request, url));
    case TransportError::ShortBody: return fmt::format("응답 본문이 도중에 끊겼습니다{}", where(request, url));
    default: return fmt::format("HTTP 요청 실패{}: {}", where(request, url), f.detail);
  }
}

// One exchange with `url`: a redirect's own page is dropped, an error
// answer's body kept to quote, a final body handed to the receiver within
// the request's limit.
Result<Hop> exchange_once(const Request& request, const Url& url, std::chrono::steady_clock::time_point deadline,
                          const Options& options, const Receiver& receiver) {
  Exchange ex;
  ex.method = request.method;
  ex.url = url;
  ex.headers = request.headers;
  ex.body = request.body;
  ex.connect_timeout = options.connect_timeout;
  ex.deadline = deadline;

  Hop hop;
  bool have_head = false;
  ex.on_head = [&](const ExchangeHead& h) {
    hop.head = h;
    have_head = true;
    if (!is_redirect(h.status) && h.status < 400 && receiver.restart) receiver.restart(h);
  };
  ex.sink = [&](std::string_view block) -> bool {
    if (!have_head) return false;
    if (is_redirect(hop.head.status)) return true;
    if (hop.head.status >= 400) {
      if (hop.error_body.size() < kErrorBodyKept)
        hop.error_body.append(block.substr(0, kErrorBodyKept - hop.error_body.size()));
      return true;
    }
    hop.received += block.size();
    if (request.max_bytes != 0 && hop.received > request.max_bytes) {
      hop.too_large = true;
      return false;
    }
    return receiver.deliver(block);
  };

  auto performed = transport().perform(ex);
  if (auto* f = std::get_if<TransportFailure>(&performed))
    return fail(failure_text(*f, hop, request, url, options, receiver));
  hop.head = std::get<ExchangeHead>(performed);
  return hop;
}

// Where a redirect leads, after `hops` of them: never from https to http. A
// 303, and a 301 or 302 after a POST, turn the request into a GET without a
// body or its content type.
Result<Url> follow_redirect(Request& request, const Url& url, const ExchangeHead& head, int hops) {
  if (hops >= kMaxRedirects)
    return fail(fmt::format("리디렉션이 너무 많습니다 (최대 {}회){}", kMaxRedirects, where(request, url)));
  if (!head.location) return fail(fmt::format("리디렉션할 위치가 없습니다 (HTTP {}){}", head.status, where(request, url)));
  auto next = resolve_location(url, *head.location);
  if (!next) return fail(fmt::format("리디렉션 위치가 올바르지 않습니다: {}", text::to_valid_utf8(*head.location)));
  if (url.scheme == "https" && next->scheme == "http")
    return fail(fmt::format("https에서 http로의 리디렉션은 허용되지 않습니다: {}", next->text()));
  if (head.status == 303 || ((head.status == 301 || head.status == 302) && request.method == "POST")) {
    request.method = "GET";
    request.body.clear();
    std::erase_if(request.headers, [](const auto& h) { return lower_ascii(h.first) == "content-type"; });
  }
  return *next;
}

// The last answer: an error status (told by its number and words and a JSON
// answer's message, never its page), a status below 200 or a body shorter
// than announced fail; anything else is the outcome.
Result<Outcome> final_answer(const Hop& hop, const Request& request, const Url& url) {
  const ExchangeHead& head = hop.head;
  if (head.status >= 400) return fail(status_failure(head.status, hop.error_body) + where(request, url));
  if (head.status < 200)
    return fail(fmt::format("HTTP 요청 실패{}: 예상하지 못한 상태 {}", where(request, url), head.status));
  if (head.content_length && hop.received < *head.content_length)
    return fail(fmt::format("응답 본문이 도중에 끊겼습니다{}", where(request, url)));
  return Outcome{head.status, url.text(), head.content_type, hop.received};
}

// The request loop: exchanges until an answer that is no redirect, all
// within one deadline.
Result<Outcome> run(Request request, const Options& options, const Receiver& receiver) {
  auto url = parse_url(request.url);
  if (!url) return fail(fmt::format("올바르지 않은 URL입니다: {}", text::to_valid_utf8(request.url)));
  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  for (int hops = 0;; ++hops) {
    if (std::chrono::steady_clock::now() >= deadline)
      return fail(fmt::format("요청 시간이 초과되었습니다 ({} ms){}", options.deadline.count(), where(request, *url)));
    auto hop = exchange_once(request, *url, deadline, options, receiver);
    if (!hop) return fail(hop.error());
    if (!is_redirect(hop->head.status)) return final_answer(hop.value(), request, *url);
    auto next = follow_redirect(request, *url, hop->head, hops);
    if (!next) return fail(next.error());
    url = std::move(next.value());
  }
}

}  // namespace

std::string Url::text() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port == default_port(scheme)) return fmt::format("{}://{}{}", scheme, h, target);
  return fmt::format("{}://{}:{}{}", scheme, h, port, target);
}

std::optional<Url> parse_url(std::string_view text) {
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  Url u;
  u.scheme = lower_ascii(text.substr(0, sep));
  if (u.scheme != "http" && u.scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(sep + 3);
  const auto path_at = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, path_at);
  std::string_view target = path_at == std::string_view::npos ? std::string_view{} : rest.substr(path_at);
  if (const auto hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no credentials in URLs
  // Checks the whole text, so spaces and line breaks can't get into the host or the request line.
  // Bytes above 0x7F are let through.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    u.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
    }
  } else {
    // The last colon separates the port. An IPv6 address must therefore come in brackets, which
    // the branch above handles.
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      authority = authority.substr(0, colon);
    }
    u.host = lower_ascii(authority);
  }
  if (u.host.empty()) return std::nullopt;
  // A colon with nothing after it, as in "host:", counts as no port and gets the scheme's default.
  if (!port_text.empty()) {
    unsigned value = 0;
    for (char c : port_text) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Checked after each digit, so value never exceeds 655359 before the return and can't
      // overflow, however long the digits run.
      if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    u.port = static_cast<std::uint16_t>(value);
  } else {
    u.port = default_port(u.scheme);
  }
  u.target = target.empty() ? "/" : std::string(target);
  // The target must begin with a slash: "?x=1" becomes "/?x=1".
  if (u.target.front() == '?') u.target.insert(0, "/");
  return u;
}

std::optional<Url> resolve_location(const Url& base, std::string_view location) {
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) location.remove_prefix(1);
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t')) location.remove_suffix(1);
  if (location.empty()) return std::nullopt;
  if (location.find("://") != std::string_view::npos) return parse_url(location);
  // A location starting with two slashes names a new host and takes only the scheme from the base.
  // This must come before the single-slash case, which would read the host as a path.
  if (location.size() >= 2 && location[0] == '/' && location[1] == '/')
    return parse_url(base.scheme + ":" + std::string(location));
  Url u = base;
  if (location.front() == '/') {
    u.target = std::string(location);
  } else if (location.front() == '?') {
    // Keeps the base's path and replaces its query: "/a/b?x=1" with "?y=2" gives "/a/b?y=2".
    u.target = base.target.substr(0, base.target.find('?')) + std::string(location);
  } else {
    // The query is cut first, because a slash inside it would mislead rfind. From "/a/b?x=1" the
    // path "/a/b" is shortened to "/a/", and location "c" gives "/a/c".
    std::string path = base.target.substr(0, base.target.find('?'));
    path = path.substr(0, path.rfind('/') + 1);
    u.target = path + std::string(location);
  }
  // Fragments are not sent to a server. The branches that return through parse_url have theirs
  // removed there.
  if (const auto hash = u.target.find('#'); hash != std::string::npos) u.target.resize(hash);
  for (char c : u.target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
  return u;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

Transport& transport() {
  return g_transport.get(default_http_transport);
}

Transport* set_transport_for_tests(Transport* replacement) { return g_transport.set(replacement); }

namespace {

// The final body in memory, within the options' limit.
Result<Response> into_memory(Request request, const Options& options) {
  std::string body;
  request.max_bytes = options.max_body_bytes;
  Receiver receiver{.deliver =
                        [&](std::string_view block) {
                          body.append(block);
                          return true;
                        },
                    .restart = [&](const ExchangeHead&) { body.clear(); }};
  auto out = run(std::move(request), options, receiver);
  if (!out) return fail(out.error());
  return Response{out->status, std::move(out->final_url), std::move(out->content_type), std::move(body)};
}

}  // namespace

Result<Response> get(std::string_view url, const Options& options) {
  return into_memory(Request{.url = url}, options);
}

Result<Response> post_json(std::string_view url, std::string_view json_body, const Options& options) {
  Request request{.method = "POST", .url = url, .body = std::string(json_body)};
  request.headers.emplace_back("Content-Type", "application/json");
  request.headers.emplace_back("Accept", "application/json");
  return into_memory(std::move(request), options);
}

Result<Download> get_streamed(std::string_view url, const StreamHandlers& handlers, const Options& options) {
  Stop stop = Stop::None;
  std::uint64_t delivered = 0;
  auto on_head = [&](const ExchangeHead& head) {
    delivered = 0;
    if (stop == Stop::None && handlers.on_head && !handlers.on_head(head)) stop = Stop::Stopped;
  };
  auto deliver = [&](std::string_view block) -> bool {
    if (stop != Stop::None) return false;
    if (handlers.on_block && !handlers.on_block(block)) {
      stop = Stop::Stopped;
      return false;
    }
    delivered += block.size();
    return true;
  };
  auto out = run(Request{.url = url}, options,
                 Receiver{.deliver = deliver, .restart = on_head, .stop_reason = [&] { return stop; }});
  if (!out) return fail(out.error());
  if (stop != Stop::None) return fail(kStoppedText);  // stopped at the head of an empty body
  return Download{out->status, std::move(out->final_url), delivered};
}

}  // namespace zov::platform::http
