// One HTTP exchange through libcurl: no redirects (the portable layer follows
// them), http and https only, the connection and the whole-request deadline
// as curl's own time-outs, no signals (worker threads). Only the types and
// constants come from curl's header; the functions are looked up in the
// library once it is opened.
#include "platform/linux/http_curl.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <chrono>
#include <mutex>
#include <string>
#include <variant>

#include "platform/default_impls.hpp"

namespace zov::platform::http {
namespace {

// The functions the transport calls. The members are named apart from
// curl's own names: curl.h may define curl_easy_setopt and curl_easy_getinfo
// as type-checking macros, which a call through a pointer must not meet.
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

std::string cannot_load(const char* why) {
  return std::string("HTTP 라이브러리(libcurl)를 불러올 수 없습니다: ") + (why ? why : "알 수 없는 오류");
}

template <class Fn>
bool look_up(void* lib, const char* name, Fn& out, std::string& failure) {
  dlerror();
  void* found = dlsym(lib, name);
  if (!found) {
    const char* why = dlerror();
    failure = cannot_load(why ? why : name);
    return false;
  }
  out = reinterpret_cast<Fn>(found);
  return true;
}

// Opens `library`, takes its functions and sets curl up: the API, or the
// sentence an exchange fails with.
std::variant<CurlApi, std::string> load_curl(const std::string& library) {
  dlerror();
  void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return cannot_load(dlerror());
  CurlApi api;
  std::string failure;
  const bool complete = look_up(lib, "curl_global_init", api.global_init, failure) &&
                        look_up(lib, "curl_easy_init", api.easy_init, failure) &&
                        look_up(lib, "curl_easy_setopt", api.easy_setopt, failure) &&
                        look_up(lib, "curl_easy_perform", api.easy_perform, failure) &&
                        look_up(lib, "curl_easy_getinfo", api.easy_getinfo, failure) &&
                        look_up(lib, "curl_easy_strerror", api.easy_strerror, failure) &&
                        look_up(lib, "curl_easy_cleanup", api.easy_cleanup, failure) &&
                        look_up(lib, "curl_slist_append", api.slist_append, failure) &&
                        look_up(lib, "curl_slist_free_all", api.slist_free_all, failure);
  if (!complete) {
    // Nothing of it has run: a library that is not a usable libcurl can go.
    dlclose(lib);
    return failure;
  }
  // Never undone (no curl_global_cleanup, no dlclose): another thread may be
  // inside an exchange for as long as the process lives.
  if (const CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
    return std::string("HTTP 라이브러리(libcurl)를 준비하지 못했습니다: ") + api.easy_strerror(rc);
  return api;
}

struct State {
  const CurlApi* api = nullptr;
  const Exchange* ex = nullptr;
  CURL* curl = nullptr;
  ExchangeHead head;
  bool head_sent = false;
  bool aborted = false;
  std::optional<std::string> location;
  std::string content_type;
  std::optional<std::uint64_t> content_length;
};

// CR and LF are stripped only at the end, where curl leaves the line break: " text/html\r\n"
// becomes "text/html".
std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

// `name` must be lower case, since only the line's letters are folded. Requiring the colon right
// after the name keeps a longer header with the same beginning from matching.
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
  st.api->easy_getinfo(st.curl, CURLINFO_RESPONSE_CODE, &status);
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
    st.api->easy_getinfo(st.curl, CURLINFO_RESPONSE_CODE, &status);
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
    // Taking 0 bytes of a non-empty block makes curl stop with CURLE_WRITE_ERROR, which `perform`
    // reports as Aborted.
    return 0;
  }
  return size * count;
}

class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(std::string library) : library_(std::move(library)) {}

  std::variant<ExchangeHead, TransportFailure> perform(const Exchange& ex) override {
    std::call_once(loaded_, [this] { api_ = load_curl(library_); });
    if (const auto* failure = std::get_if<std::string>(&api_)) return TransportFailure{TransportError::Other, *failure};
    return perform_with(std::get<CurlApi>(api_), ex);
  }

 private:
  static std::variant<ExchangeHead, TransportFailure> perform_with(const CurlApi& api, const Exchange& ex) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ex.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return TransportFailure{TransportError::Timeout, "deadline passed"};

    CURL* curl = api.easy_init();
    if (!curl) return TransportFailure{TransportError::Other, "curl_easy_init failed"};
    State st;
    st.api = &api;
    st.ex = &ex;
    st.curl = curl;
    const std::string url = ex.url.text();
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : ex.headers) headers = api.slist_append(headers, (k + ": " + v).c_str());
    // No "Expect: 100-continue" pause before a POST body.
    headers = api.slist_append(headers, "Expect:");

    api.easy_setopt(curl, CURLOPT_URL, url.c_str());
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, ex.connect_timeout.count())));
    api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    // The local endpoint is never reached through a proxy.
    api.easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    api.easy_setopt(curl, CURLOPT_HEADERDATA, &st);
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, &st);
    // Body blocks of up to 64 KiB, as the WinHTTP side reads them.
    api.easy_setopt(curl, CURLOPT_BUFFERSIZE, 64L * 1024);
    if (ex.method == "POST") {
      api.easy_setopt(curl, CURLOPT_POST, 1L);
      api.easy_setopt(curl, CURLOPT_POSTFIELDS, ex.body.data());
      api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.body.size()));
    } else {
      api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = api.easy_perform(curl);
    std::variant<ExchangeHead, TransportFailure> result;
    if (rc == CURLE_OK) {
      send_head(st);
      result = st.head;
    } else {
      std::string detail = errbuf[0] ? trim(errbuf) : std::string(api.easy_strerror(rc));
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
    api.slist_free_all(headers);
    api.easy_cleanup(curl);
    return result;
  }

  const std::string library_;
  std::once_flag loaded_;
  std::variant<CurlApi, std::string> api_;
};

}  // namespace

std::unique_ptr<Transport> make_curl_transport(std::string library) {
  return std::make_unique<CurlTransport>(std::move(library));
}

Transport& default_http_transport() {
  static CurlTransport t{kCurlLibrary};
  return t;
}

}  // namespace zov::platform::http
