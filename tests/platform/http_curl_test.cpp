// The Linux transport opens libcurl only when an exchange needs it, and a
// libcurl that cannot be had fails exchanges in words instead of a crash.
#include "platform/linux/http_curl.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/loopback_http.hpp"
#include "support/scoped_seam.hpp"

namespace zov::platform::http {
namespace {

using test::LoopbackHttpServer;
using test::Reply;
using test::SeenRequest;
using ScopedTransport = test::ScopedSeam<Transport, &set_transport_for_tests>;

bool curl_is_mapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  EXPECT_FALSE(text.str().empty()) << "no /proc/self/maps";
  return text.str().find("libcurl") != std::string::npos;
}

Options quick() {
  Options o;
  o.connect_timeout = Millis(2000);
  o.deadline = Millis(10'000);
  return o;
}

// Nothing else in this executable makes an exchange through the program's
// own transport, so whatever order the tests run in, this is its first.
TEST(CurlLoading, TheLibraryIsOpenedByTheFirstExchangesNotAtStart) {
  ASSERT_FALSE(curl_is_mapped()) << "libcurl was loaded before any exchange";

  LoopbackHttpServer server([](const SeenRequest& r) { return Reply{200, {}, "answer to " + r.target}; });
  // Two first exchanges at once: both wait for the one opening.
  std::vector<Result<Response>> answers(2, fail(std::string("not run")));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < answers.size(); ++i)
    threads.emplace_back([&, i] { answers[i] = get(server.url("/" + std::to_string(i)), quick()); });
  for (auto& t : threads) t.join();

  for (std::size_t i = 0; i < answers.size(); ++i) {
    ASSERT_TRUE(answers[i].ok()) << answers[i].error();
    EXPECT_EQ(answers[i]->body, "answer to /" + std::to_string(i));
  }
  EXPECT_TRUE(curl_is_mapped());
}

TEST(CurlLoading, AMissingOrForeignLibraryFailsEveryExchangeInWords) {
  struct Case {
    std::string library;
    std::string named;  // what the sentence must name for the user to act on
  };
  const Case cases[] = {
      {"libzov-absent-curl.so.4", "libzov-absent-curl.so.4"},
      // A library that opens but is no libcurl.
      {"libc.so.6", "curl_global_init"},
  };
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, "must not be reached"}; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    auto transport = make_curl_transport(c.library);
    ScopedTransport seam(*transport);
    // The failure is remembered: a second exchange says the same, not crash.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto r = get(server.url("/"), quick());
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().find("HTTP 라이브러리(libcurl)를 불러올 수 없습니다: "), std::string::npos) << r.error();
      EXPECT_NE(r.error().find(c.named), std::string::npos) << r.error();
    }
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace zov::platform::http
