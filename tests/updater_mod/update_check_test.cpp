// The update check against a loopback update server: the manifest reader's
// variants, the URL rules, the request failures and redirect limits.
#include "updater_mod/update_check.hpp"

#include <gtest/gtest.h>

#include "common/constants.hpp"
#include "updater_mod/commands.hpp"
#include "updater_mod/update_server.hpp"

namespace zov::updater {
namespace {

using test::DowngradingTransport;
using test::UpdateServer;

// One row of the table. With `want` set the fetch must succeed and match it; without it the fetch
// must fail and `error_part` must occur in the error. An empty `error_part` is found in any text,
// so such a row checks just the opening sentence.
struct ManifestCase {
  std::string name;
  std::string body;
  std::optional<UpdateCheckResult> want;  // none: the parse sentence
  std::string error_part;                  // what the reader's description must hold
};

// Builds the expected record of a good row. The current version comes from kAppVersion, and the
// checked URL stays empty because the table is built before the server exists; the loop fills it
// in.
UpdateCheckResult result_of(std::string latest, bool available, std::string date, std::string notes, std::string dl,
                            std::string sha, std::uint64_t size) {
  return UpdateCheckResult{std::string(kAppVersion), std::move(latest), available, std::move(date), std::move(notes),
                           std::move(dl), std::move(sha), size, ""};
}

TEST(UpdateCheck, ManifestVariants) {
  // The `available` flags follow from comparing with the running 1.3.1: "1.3.1" and "1.3.0" give
  // false, "1.4.0" and "v2.0.0-beta" give true. " V1.4.0" also counts as newer, so the comparison
  // copes with the space and the letter while the reported text keeps both.
  const std::vector<ManifestCase> cases = {
      {"full object",
       R"({"version":"1.4.0","releaseDate":"2026-12-01","notes":"고침","downloadUrl":"http://h/s.exe","sha256":"AB","sizeBytes":12})",
       result_of("1.4.0", true, "2026-12-01", "고침", "http://h/s.exe", "AB", 12), ""},
      {"only the required keys", R"({"version":"v2.0.0-beta","downloadUrl":" http://h/x "})",
       result_of("v2.0.0-beta", true, "", "", " http://h/x ", "", 0), ""},
      {"unknown keys ignored", R"({"version":"1.3.1","downloadUrl":"u","extra":[1,{"a":null}],"Version":"9"})",
       result_of("1.3.1", false, "", "", "u", "", 0), ""},
      {"array form, all six", R"(["1.3.0","d","n","u","s",7])", result_of("1.3.0", false, "d", "n", "u", "s", 7), ""},
      {"array form, four", R"(["9.0.0","","","u"])", result_of("9.0.0", true, "", "", "u", "", 0), ""},
      {"untrimmed version kept", R"({"version":" V1.4.0","downloadUrl":"u"})",
       result_of(" V1.4.0", true, "", "", "u", "", 0), ""},
      {"no downloadUrl", R"({"version":"2.0.0"})", std::nullopt, "missing field `downloadUrl`"},
      {"no version", R"({"downloadUrl":"u"})", std::nullopt, "missing field `version`"},
      {"keys are case-sensitive", R"({"Version":"2.0.0","downloadUrl":"u"})", std::nullopt, "missing field `version`"},
      {"version twice", R"({"version":"2.0.0","downloadUrl":"u","version":"3.0.0"})", std::nullopt,
       "duplicate field `version`"},
      {"null sha256", R"({"version":"2.0.0","downloadUrl":"u","sha256":null})", std::nullopt, "null"},
      {"null notes", R"({"version":"2.0.0","downloadUrl":"u","notes":null})", std::nullopt, "null"},
      {"negative size", R"({"version":"2.0.0","downloadUrl":"u","sizeBytes":-1})", std::nullopt, "-1"},
      {"fractional size", R"({"version":"2.0.0","downloadUrl":"u","sizeBytes":1.5})", std::nullopt, "1.5"},
      {"number as version", R"({"version":2,"downloadUrl":"u"})", std::nullopt, "invalid type"},
      {"array of three", R"(["2.0.0","",""])", std::nullopt, "invalid length"},
      {"array of seven", R"(["2.0.0","","","u","",0,"x"])", std::nullopt, "invalid length"},
      {"not JSON", "<html>hello</html>", std::nullopt, ""},
      {"empty body", "", std::nullopt, ""},
      {"a bare string", R"("2.0.0")", std::nullopt, "invalid type"},
      // As a Windows editor saves it.
      {"byte-order mark", "\xEF\xBB\xBF" R"({"version":"1.4.0","downloadUrl":"u"})",
       result_of("1.4.0", true, "", "", "u", "", 0), ""},
      {"byte-order mark alone", "\xEF\xBB\xBF", std::nullopt, ""},
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" R"({"version":"1.4.0","downloadUrl":"u"})", std::nullopt, ""},
  };
  UpdateServer server;
  // One server serves the whole table: each row replaces the manifest before its own fetch, so
  // rows do not depend on each other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.set_manifest(c.body);
    auto got = fetch_update_manifest(server.url("/latest.json"));
    if (c.want) {
      ASSERT_TRUE(got) << got.error();
      UpdateCheckResult want = *c.want;
      want.checked_url = server.url("/latest.json");
      // Comparing the serialised texts covers each written field at once and prints both records
      // whole when they differ.
      EXPECT_EQ(rec::to_text(got.value()), rec::to_text(want));
    } else {
      ASSERT_FALSE(got);
      // rfind with position 0 can match at the start of the text and nowhere else, so this is a
      // "begins with" test. The files use it wherever a fixed sentence is followed by a variable
      // reason.
      EXPECT_EQ(got.error().rfind("업데이트 매니페스트(JSON) 파싱 실패: ", 0), 0u) << got.error();
      EXPECT_NE(got.error().find(c.error_part), std::string::npos) << got.error();
    }
  }
}

// The head arrived, the body did not: the manifest's failure, not the
// connection's.
TEST(UpdateCheck, ABodyThatStallsAfterTheHeadIsTheManifestsFailure) {
  UpdateServer server;
  zov::test::Reply stalled = zov::test::json_reply(R"({"version":"2.0.0","downloadUrl":"u"})");
  // The fetch has to give up before these 30 seconds are over; if it waited them out, the valid
  // manifest would arrive and the test would fail.
  stalled.body_delay = std::chrono::milliseconds(30'000);
  // Zero puts the pause before the first byte of the body, so the head is the one thing that
  // arrives.
  stalled.before_delay = 0;
  server.set_document("/stalled.json", stalled);
  auto got = fetch_update_manifest(server.url("/stalled.json"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().rfind("업데이트 매니페스트(JSON) 파싱 실패: ", 0), 0u) << got.error();
}

TEST(UpdateCheck, AnOversizedManifestIsRefused) {
  UpdateServer server;
  // The notes alone are 1'048'576 bytes, exactly the limit, so the JSON around them takes the
  // document over it. The text is well formed, which leaves its size as the reason for the
  // refusal.
  server.set_manifest(R"({"version":"2.0.0","downloadUrl":"u","notes":")" + std::string(1024 * 1024, 'x') + "\"}");
  auto got = fetch_update_manifest(server.url("/latest.json"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "업데이트 매니페스트(JSON) 파싱 실패: 매니페스트가 너무 큽니다 (최대 1048576 바이트)");
}

TEST(UpdateCheck, AnswerKeysInTheirOrder) {
  UpdateServer server;
  server.set_manifest(R"({"version":"1.4.0","downloadUrl":"u"})");
  auto got = fetch_update_manifest(server.url("/latest.json"));
  ASSERT_TRUE(got) << got.error();
  // A literal comparison, since the order of the keys is what is tested. The "1.3.1" in it is the
  // running version, so this text and the table above have to follow when kAppVersion changes.
  EXPECT_EQ(rec::to_text(got.value()),
            R"({"currentVersion":"1.3.1","latestVersion":"1.4.0","updateAvailable":true,"releaseDate":"","notes":"",)"
            R"("downloadUrl":"u","sha256":"","sizeBytes":0,"checkedUrl":")" +
                server.url("/latest.json") + "\"}");
}

TEST(UpdateCheck, UrlIsTrimmedAndBlankMeansTheSettingsUrl) {
  UpdateServer server;
  server.set_manifest(R"({"version":"1.0.0","downloadUrl":"u"})");
  UpdateState state;
  UpdaterHooks hooks;
  // Counts calls of the hook, because both ways lead to the same address and the result alone
  // could not tell which one was used.
  int settings_reads = 0;
  hooks.settings_server_url = [&] {
    ++settings_reads;
    return server.url("/latest.json");
  };
  // The ideographic space (U+3000) shows that trimming covers Unicode blanks, not just the ASCII
  // space and tab.
  auto padded = check_for_updates(state, " \t" + server.url("/latest.json") + "\u3000 ", hooks);
  ASSERT_TRUE(padded) << padded.error();
  EXPECT_EQ(padded->checked_url, server.url("/latest.json"));
  EXPECT_EQ(settings_reads, 0);
  // No value, an empty one, and one made of a space and a no-break space: each has to fall back to
  // the settings.
  for (const std::optional<std::string>& blank :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{" \u00a0 "}}) {
    auto got = check_for_updates(state, blank, hooks);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->checked_url, server.url("/latest.json"));
  }
  // One read per blank call, so the settings URL is asked for anew each time and not remembered
  // from the call before.
  EXPECT_EQ(settings_reads, 3);
}

TEST(UpdateCheck, SchemeIsCheckedBeforeAnyRequest) {
  UpdateServer server;
  const std::string host = server.url("/latest.json").substr(std::string("http://").size());
  for (const std::string& url : {"HTTP://" + host, "Https://" + host, "ftp://" + host, host, std::string("")}) {
    auto got = fetch_update_manifest(url);
    ASSERT_FALSE(got) << url;
    EXPECT_EQ(got.error(), "업데이트 서버 URL은 http:// 또는 https:// 로 시작해야 합니다.");
  }
  EXPECT_TRUE(server.requests().empty());
  // "http://" alone passes the prefix test and fails as a request.
  auto bare = fetch_update_manifest("http://");
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().rfind("업데이트 서버 연결 실패 (http://): ", 0), 0u) << bare.error();
}

TEST(UpdateCheck, ErrorStatusAndSilenceAreConnectionFailures) {
  UpdateServer server;
  server.set_manifest(R"({"version":"2.0.0","downloadUrl":"u"})");
  for (const std::string path : {"/404", "/slow"}) {
    // The blanks around the URL show that the fetch trims too, not just check_for_updates: the
    // error below quotes the trimmed address.
    auto got = fetch_update_manifest("  " + server.url(path) + " ");
    ASSERT_FALSE(got) << path;
    const std::string prefix = "업데이트 서버 연결 실패 (" + server.url(path) + "): ";
    EXPECT_EQ(got.error().rfind(prefix, 0), 0u) << got.error();
    EXPECT_GT(got.error().size(), prefix.size()) << "the client's own description follows";
  }
}

TEST(UpdateCheck, FiveRedirectsAreFollowedASixthIsNot) {
  UpdateServer server;
  server.set_manifest(R"({"version":"2.0.0","downloadUrl":"u"})");
  auto five = fetch_update_manifest(server.url("/r/5/latest.json"));
  ASSERT_TRUE(five) << five.error();
  EXPECT_EQ(five->latest_version, "2.0.0");
  // The record keeps the address that was asked for, not the one the redirects ended at.
  EXPECT_EQ(five->checked_url, server.url("/r/5/latest.json"));
  auto six = fetch_update_manifest(server.url("/r/6/latest.json"));
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error().rfind("업데이트 서버 연결 실패 (" + server.url("/r/6/latest.json") + "): ", 0), 0u)
      << six.error();
  // The single request comes from the five-hop run above; a second one would mean that the six-hop
  // run got through.
  EXPECT_EQ(server.requests_for("/latest.json"), 1u) << "the sixth hop is never requested";
}

TEST(UpdateCheck, HttpsNeverRedirectsToHttp) {
  UpdateServer server;
  server.set_manifest(R"({"version":"2.0.0","downloadUrl":"u","sha256":"ab"})");
  // Takes the current transport before the fake is installed; afterwards transport() could hand
  // back the fake itself.
  DowngradingTransport fake(platform::http::transport(), server.url("/latest.json"));
  auto* previous = platform::http::set_transport_for_tests(&fake);
  UpdateState state;
  auto got = check_for_updates(state, std::string("https://127.0.0.1:1/latest.json"), UpdaterHooks{});
  // Has to come before the first ASSERT: a failing ASSERT returns from the test, and the global
  // pointer would be left on a fake that lives on this stack.
  platform::http::set_transport_for_tests(previous);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().rfind("업데이트 서버 연결 실패 (https://127.0.0.1:1/latest.json): ", 0), 0u) << got.error();
  EXPECT_EQ(fake.https_requests, 1);
  EXPECT_TRUE(server.requests().empty()) << "the http address is never asked";
  // A check that fails must not leave an offer behind, even though the manifest at the far end is
  // newer.
  EXPECT_FALSE(is_offered(state, "u", "ab"));
}

TEST(UpdateCheck, OnlyANewerManifestBecomesAnOffer) {
  UpdateServer server;
  UpdateState state;
  // The same version as the running one: the check succeeds, but equal is not newer, so no offer
  // is recorded.
  server.set_manifest(R"({"version":"1.3.1","downloadUrl":"http://h/old.exe","sha256":"aa"})");
  ASSERT_TRUE(check_for_updates(state, server.url("/latest.json"), UpdaterHooks{}));
  EXPECT_FALSE(is_offered(state, "http://h/old.exe", "aa"));
  // The padding and the mixed-case digest are deliberate: the lookups below find the offer through
  // trimmed and lower-case forms, and through padded and upper-case ones, so both sides are
  // normalised.
  server.set_manifest(R"({"version":"1.3.2","downloadUrl":" http://h/new.exe ","sha256":" AbC "})");
  ASSERT_TRUE(check_for_updates(state, server.url("/latest.json"), UpdaterHooks{}));
  EXPECT_TRUE(is_offered(state, "http://h/new.exe", "abc"));
  EXPECT_TRUE(is_offered(state, "  http://h/new.exe", "ABC "));
  // URL and digest must both match. One wrong character in the digest, another file, or an empty
  // digest is no offer; empty does not mean "any".
  EXPECT_FALSE(is_offered(state, "http://h/new.exe", "abd"));
  EXPECT_FALSE(is_offered(state, "http://h/other.exe", "abc"));
  EXPECT_FALSE(is_offered(state, "http://h/new.exe", ""));
}

}  // namespace
}  // namespace zov::updater
