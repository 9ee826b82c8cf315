// One HTTP exchange through libcurl: no redirects (the portable layer follows
// them), http and https only, the connection and the whole-request deadline
// as curl's own time-outs, no signals (worker threads).
#include <curl/curl.h>

#include <chrono>
#include <mutex>

#include "platform/default_impls.hpp"
#include "platform/http.hpp"

namespace zov::platform::http {
namespace {

struct State {
  const Exchange* ex = nullptr;
  CURL* curl = nullptr;
  ExchangeHead head;
  bool head_sent = false;
  bool aborted = false;
  std::optional<std::string> location;
  std::string content_type;
  std::optional<std::uint64_t> content_length;
};

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

bool header_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

void send_head(State& st) {
  if (st.head_sent) return;
  st.head_sent = true;
  long status = 0;
  curl_easy_getinfo(st.curl, CURLINFO_RESPONSE_CODE, &status);
  st.head.status = status;
  st.head.location = st.location;
  st.head.content_type = st.content_type;
  st.head.content_length = st.content_length;
  if (st.ex->on_head) st.ex->on_head(st.head);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& st = *static_cast<State*>(user);
  const std::string_view line(data, size * count);
  // The blank line ends a head. The final answer's head is handed on now,
  // not with its first body block: a body that then stalls is a failure of
  // receiving the body. An interim 1xx head is followed by another one.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(st.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) send_head(st);
    return size * count;
  }
  // A new status line (after a 100 Continue) starts the header set over.
  if (line.rfind("HTTP/", 0) == 0) {
    st.location.reset();
    st.content_type.clear();
    st.content_length.reset();
  } else if (header_is(line, "location")) {
    st.location = trim(line.substr(9));
  } else if (header_is(line, "content-type")) {
    st.content_type = trim(line.substr(13));
  } else if (header_is(line, "content-length")) {
    st.content_length = parse_content_length(trim(line.substr(15)));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& st = *static_cast<State*>(user);
  send_head(st);
  if (st.ex->sink && !st.ex->sink(std::string_view(data, size * count))) {
    st.aborted = true;
    return 0;
  }
  return size * count;
}

class CurlTransport final : public Transport {
 public:
  std::variant<ExchangeHead, TransportFailure> perform(const Exchange& ex) override {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ex.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return TransportFailure{TransportError::Timeout, "deadline passed"};

    CURL* curl = curl_easy_init();
    if (!curl) return TransportFailure{TransportError::Other, "curl_easy_init failed"};
    State st;
    st.ex = &ex;
    st.curl = curl;
    const std::string url = ex.url.text();
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : ex.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
    // No "Expect: 100-continue" pause before a POST body.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, ex.connect_timeout.count())));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    // The local endpoint is never reached through a proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &st);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &st);
    // Body blocks of up to 64 KiB, as the WinHTTP side reads them.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 64L * 1024);
    if (ex.method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ex.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.body.size()));
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(curl);
    std::variant<ExchangeHead, TransportFailure> result;
    if (rc == CURLE_OK) {
      send_head(st);
      result = st.head;
    } else {
      std::string detail = errbuf[0] ? trim(errbuf) : std::string(curl_easy_strerror(rc));
      if (rc == CURLE_COULDNT_RESOLVE_HOST) detail = kNameNotFoundText;
      else if (rc == CURLE_COULDNT_CONNECT) detail = kNoAnswerText;
      else if (rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_PEER_FAILED_VERIFICATION) detail = kSecureFailureText;
      TransportError kind = TransportError::Other;
      if (st.aborted || rc == CURLE_WRITE_ERROR) kind = TransportError::Aborted;
      else if (rc == CURLE_OPERATION_TIMEDOUT) kind = TransportError::Timeout;
      else if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST) kind = TransportError::Connect;
      else if (rc == CURLE_PARTIAL_FILE || (rc == CURLE_RECV_ERROR && st.head_sent)) kind = TransportError::ShortBody;
      result = TransportFailure{kind, detail};
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
  }
};

}  // namespace

Transport& default_http_transport() {
  static CurlTransport t;
  return t;
}

}  // namespace zov::platform::http
