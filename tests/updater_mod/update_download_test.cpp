// The download, verification and installer start against a loopback update
// server: the status record along the way, every failure of the table, the
// rule that only the checked manifest's installer is fetched and started,
// and the exit that follows, in a child process.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>

#include "platform/env.hpp"
#include "platform/sha256.hpp"
#include "support/scratch.hpp"
#include "updater_mod/commands.hpp"
#include "updater_mod/update_server.hpp"

namespace zov::updater {
namespace {

using test::Reply;
using test::DowngradingTransport;
using test::UpdateServer;

// Pseudo-random bytes from a linear congruential generator, the same on each run for one seed. A
// shorter body is a prefix of a longer one with the same seed, so tests that need unrelated
// contents pass different seeds.
std::string bytes_of(std::size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  unsigned x = seed;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat after short periods.
    c = static_cast<char>(x >> 16);
  }
  return s;
}

std::string sha_of(std::string_view data) {
  platform::Sha256 h;
  h.update(data);
  return platform::hex_lower(h.finish());
}

// A plain download reply that leaves the other settings at their defaults; tests change the length
// or the delays on the returned value before handing it to the server.
Reply file_reply(std::string body) {
  Reply r;
  r.headers = {{"Content-Type", "application/octet-stream"}};
  r.body = std::move(body);
  return r;
}

// A file that is missing or cannot be opened reads as an empty string, without an exception; the
// polling below relies on that.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls for up to 600 × 50 ms, about 30 seconds. It looks for content and not for the file,
// because another process writes it and the file can exist before its text does.
bool wait_for_file(const std::filesystem::path& p, std::string_view content_part) {
  for (int i = 0; i < 600; ++i) {
    if (read_all(p).find(content_part) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// What the hooks saw. Shared with them, so that an exit thread which wakes
// after its test ended still finds it.
struct Probe {
  // Taken by the hooks and by the fixture's readers, since the exit is reported from outside the
  // test's own flow and may come while the test is reading.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<UpdateStatus> seen;
  std::vector<std::string> events;
  int exits = 0;
  // When set, the start hook still records its event and then fails with this text.
  std::optional<std::string> start_failure;

  // The count, the list and the notification change under one lock, so a woken waiter finds the
  // exit in both.
  void event(std::string e) {
    std::lock_guard lock(mu);
    if (e == "exit") ++exits;
    events.push_back(std::move(e));
    cv.notify_all();
  }
  bool wait_exit() {
    std::unique_lock lock(mu);
    // The predicate makes this right when the exit came before the wait began, and on a spurious
    // wake-up. False means that 30 seconds passed without an exit.
    return cv.wait_for(lock, std::chrono::seconds(30), [this] { return exits > 0; });
  }
};

// Gives each test its own server, folder and state, with hooks that record instead of acting. The
// usual order is: set a reply on the server, publish() to make the installer an offer,
// forget_seen() to drop earlier statuses, install(), then compare the statuses and events.
class UpdateDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // Begins with the status a new state has. It is set before the observer is in place, so it is
    // not among the recorded ones.
    state.status.set(get_update_status(*new_update_state()));
    state.observer = [p = probe](const UpdateStatus& s) {
      std::lock_guard lock(p->mu);
      p->seen.push_back(s);
    };
    // Captures `this` and not copies, so a test can change `folder` or `deadline` after SetUp and
    // the next install picks it up.
    hooks.adjust_download = [this](DownloadRequest r) {
      r.folder = folder;
      if (deadline) r.http.deadline = *deadline;
      return r;
    };
    hooks.stop_recording = [p = probe] { p->event("stop"); };
    hooks.start_installer = [p = probe](const std::filesystem::path& path) -> Status {
      // event() takes the same non-recursive mutex, so it has to return before the lock below is
      // taken; the other way round would deadlock.
      p->event("start:" + platform::path_to_text(path));
      std::lock_guard lock(p->mu);
      if (p->start_failure) return fail(*p->start_failure);
      return ok_status();
    };
    // Just records the request: the test process must go on running. UpdateExit below covers a
    // process that really ends.
    hooks.request_exit = [p = probe] { p->event("exit"); };
  }

  // Returns a copy made under the lock, so the caller can walk through it while a late exit still
  // adds to the original.
  std::vector<std::string> events_now() {
    std::lock_guard lock(probe->mu);
    return probe->events;
  }
  std::vector<UpdateStatus> seen_now() {
    std::lock_guard lock(probe->mu);
    return probe->seen;
  }
  // Clears the statuses but not the events. In tests that loop, an "events are empty" check
  // therefore covers the earlier rounds too.
  void forget_seen() {
    std::lock_guard lock(probe->mu);
    probe->seen.clear();
  }

  // Publishes a newer manifest and runs the check, as the page does first.
  void publish(const std::string& path, const std::string& sha, const std::string& version = "2.0.0") {
    // Doubled braces are fmt's escape for a literal brace. The default version 2.0.0 is newer than
    // the running one, which the last assertion here depends on.
    server.set_manifest(fmt::format(R"({{"version":"{}","downloadUrl":"{}","sha256":"{}"}})", version,
                                    server.url(path), sha));
    auto checked = check_for_updates(state, server.url("/latest.json"), hooks);
    // An ASSERT in a helper leaves the helper and not the test, so after a failed publish the test
    // goes on and its install is likely to fail as well.
    ASSERT_TRUE(checked) << checked.error();
    ASSERT_TRUE(checked->update_available);
  }

  // The same with the manifest's sizeBytes.
  void publish_sized(const std::string& path, const std::string& sha, std::uint64_t size_bytes) {
    server.set_manifest(fmt::format(R"({{"version":"2.0.0","downloadUrl":"{}","sha256":"{}","sizeBytes":{}}})",
                                    server.url(path), sha, size_bytes));
    auto checked = check_for_updates(state, server.url("/latest.json"), hooks);
    ASSERT_TRUE(checked) << checked.error();
    ASSERT_TRUE(checked->update_available);
  }

  // Goes through only for a path and digest that publish() offered before; otherwise the call is
  // refused. The version is passed on as given and need not be the manifest's.
  Result<std::string> install(const std::string& path, const std::string& sha, const std::string& version = "2.0.0") {
    return download_and_install_update(state, server.url(path), sha, version, hooks);
  }

  // Runs of one version share this name. The version given here must already be in its sanitised
  // form.
  std::filesystem::path installer_path(const std::string& version) const {
    return folder / ("ZOV_AVODUZ_" + version + "_setup.exe");
  }

  // A folder that was never created counts as empty, so the test holds whether a failure came
  // before or after the folder was made.
  bool folder_is_empty() const {
    std::error_code ec;
    return !std::filesystem::exists(folder, ec) || std::filesystem::is_empty(folder, ec);
  }

  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  zov::test::TempDir tmp;
  // Initialised from `tmp`, so it has to stay declared after it. Members are destroyed in reverse,
  // which also removes the temporary folder only after the hooks, the state and the server are
  // gone.
  std::filesystem::path folder = tmp / "updates";
  UpdateServer server;
  UpdateState state;
  UpdaterHooks hooks;
  // Empty keeps the download's own deadline; the stall tests set a short one.
  std::optional<std::chrono::milliseconds> deadline;
};

TEST_F(UpdateDownload, VerifiedInstallerIsStartedAfterRecordingStopsThenTheExitFollows) {
  const std::string body = bytes_of(200'000);
  server.set_installer(file_reply(body));
  publish("/setup.exe", sha_of(body));
  forget_seen();
  auto got = install("/setup.exe", sha_of(body));
  ASSERT_TRUE(got) << got.error();
  const auto path = installer_path("2.0.0");
  EXPECT_EQ(got.value(), platform::path_to_text(path));
  EXPECT_EQ(read_all(path), body) << "the file stays for the installer";

  // install() returns before the exit is asked for, so the event list is complete only after this
  // wait.
  ASSERT_TRUE(probe->wait_exit());
  EXPECT_EQ(events_now(), (std::vector<std::string>{"stop", "start:" + platform::path_to_text(path), "exit"}));

  const auto statuses = seen_now();
  // The fewest possible: the opening status, one progress report, verifying and launching. This
  // also keeps the index arithmetic below from going under zero.
  ASSERT_GE(statuses.size(), 4u);
  EXPECT_EQ(rec::to_text(statuses.front()),
            rec::to_text(UpdateStatus{"downloading", "2.0.0", 0, 0, 0, "업데이트 서버에서 설치 파일을 받는 중..."}));
  std::uint64_t last = 0;
  // Skips the opening status and the last two, leaving the progress reports. Each must count more
  // bytes than the one before, so a repeated count fails as well.
  for (std::size_t i = 1; i + 2 < statuses.size(); ++i) {
    EXPECT_EQ(statuses[i].state, "downloading");
    EXPECT_EQ(statuses[i].total_bytes, body.size());
    EXPECT_GT(statuses[i].downloaded_bytes, last);
    last = statuses[i].downloaded_bytes;
  }
  EXPECT_EQ(last, body.size());
  // Third from the end is the last progress report: 200'000 bytes are about 0.19 MB, shown as 0.2.
  EXPECT_EQ(statuses[statuses.size() - 3].message, "다운로드 중... (0.2 MB)");
  EXPECT_EQ(rec::to_text(statuses[statuses.size() - 2]),
            rec::to_text(UpdateStatus{"verifying", "2.0.0", body.size(), body.size(), 100,
                                      "설치 파일 무결성(SHA-256) 검증 중..."}));
  const UpdateStatus launching{"launching", "2.0.0", body.size(), body.size(), 100,
                               "무결성 확인 완료 — 설치 프로그램을 시작합니다."};
  EXPECT_EQ(rec::to_text(statuses.back()), rec::to_text(launching));
  EXPECT_EQ(rec::to_text(get_update_status(state)), rec::to_text(launching));
}

TEST_F(UpdateDownload, DigestMatchesInUpperCaseAndWithSpaces) {
  const std::string body = bytes_of(5000);
  server.set_installer(file_reply(body));
  std::string upper = sha_of(body);
  // toupper is undefined for negative values, and plain char may be signed, hence the cast.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Manifest and call carry the same padded text, so this tests the comparison with the digest
  // computed from the file, which is lower-case and bare.
  publish("/setup.exe", "  " + upper + " ");
  auto got = install("/setup.exe", "  " + upper + " ");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(get_update_status(state).state, "launching");
}

TEST_F(UpdateDownload, EmptyOrWrongDigestDeletesTheFileAndStartsNothing) {
  const std::string body = bytes_of(70'000);
  server.set_installer(file_reply(body));
  // Each digest is published in the manifest as well. Otherwise the call would be refused as not
  // offered and never reach the verification.
  for (const std::string& digest : {std::string(""), std::string("   "), sha_of("something else")}) {
    SCOPED_TRACE("digest '" + digest + "'");
    publish("/setup.exe", digest);
    forget_seen();
    auto got = install("/setup.exe", digest);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "다운로드된 설치 파일의 무결성(SHA-256) 검증에 실패했습니다.");
    EXPECT_FALSE(std::filesystem::exists(installer_path("2.0.0")));
    EXPECT_TRUE(events_now().empty()) << "neither recording stopped nor anything started";
    const auto statuses = seen_now();
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[statuses.size() - 2].state, "verifying") << "the whole body arrived first";
    // The error keeps the counts the verifying status had: the whole body arrived, so 100 percent
    // stays.
    EXPECT_EQ(rec::to_text(statuses.back()),
              rec::to_text(UpdateStatus{"error", "2.0.0", body.size(), body.size(), 100,
                                        "다운로드된 설치 파일의 무결성(SHA-256) 검증에 실패했습니다."}));
  }
}

TEST_F(UpdateDownload, WithoutContentLengthTotalStaysZeroUntilVerifying) {
  const std::string body = bytes_of(300'000);
  Reply r = file_reply(body);
  // Without a length the total is unknown, so progress reports 0 percent instead of guessing.
  r.omit_length = true;
  server.set_installer(r);
  for (const bool good : {true, false}) {
    SCOPED_TRACE(good ? "matching digest" : "mismatch");
    const std::string digest = good ? sha_of(body) : sha_of("x");
    publish("/setup.exe", digest);
    forget_seen();
    auto got = install("/setup.exe", digest);
    EXPECT_EQ(static_cast<bool>(got), good);
    const auto statuses = seen_now();
    ASSERT_GE(statuses.size(), 3u);
    for (std::size_t i = 0; i + 2 < statuses.size(); ++i) {
      EXPECT_EQ(statuses[i].state, "downloading");
      EXPECT_EQ(statuses[i].total_bytes, 0u);
      EXPECT_EQ(statuses[i].progress_percent, 0.0);
    }
    // Once the body has ended, its size is known and stands in for the missing total: 300'000 of
    // 300'000, 100 percent.
    const UpdateStatus& verifying = statuses[statuses.size() - 2];
    EXPECT_EQ(verifying.state, "verifying");
    EXPECT_EQ(verifying.total_bytes, body.size());
    EXPECT_EQ(verifying.downloaded_bytes, body.size());
    EXPECT_EQ(verifying.progress_percent, 100.0);
    if (!good) {
      EXPECT_EQ(statuses.back().state, "error");
      EXPECT_EQ(statuses.back().total_bytes, 0u) << "the announced total, not the shown one";
      EXPECT_EQ(statuses.back().progress_percent, 0.0);
      EXPECT_EQ(statuses.back().downloaded_bytes, body.size());
    }
  }
}

TEST_F(UpdateDownload, ProgressMessageShowsMegabytesWithOneDecimal) {
  // 65'536 bytes are about 0.06 MB and round up to 0.1; a single byte shows as 0.0 and still gets
  // its own progress report.
  for (const auto& [size, want] : std::vector<std::pair<std::size_t, std::string>>{
           {65'536, "다운로드 중... (0.1 MB)"}, {1'048'576, "다운로드 중... (1.0 MB)"}, {1, "다운로드 중... (0.0 MB)"}}) {
    const std::string body = bytes_of(size, static_cast<unsigned>(size));
    server.set_installer(file_reply(body));
    publish("/setup.exe", sha_of(body));
    forget_seen();
    ASSERT_TRUE(install("/setup.exe", sha_of(body)));
    const auto statuses = seen_now();
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses[statuses.size() - 3].message, want) << size;
  }
}

TEST_F(UpdateDownload, MissingInstallerFailsBeforeAnyFileExists) {
  publish("/missing.exe", sha_of("x"));
  forget_seen();
  auto got = install("/missing.exe", sha_of("x"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().rfind("설치 파일 다운로드 실패: ", 0), 0u) << got.error();
  // The server's status code has to survive into the reason after the fixed sentence.
  EXPECT_NE(got.error().find("404"), std::string::npos) << got.error();
  // The reply's status is judged before the folder gets a file, so there is nothing to clean up on
  // this path.
  EXPECT_TRUE(folder_is_empty());
  EXPECT_EQ(rec::to_text(get_update_status(state)),
            rec::to_text(UpdateStatus{"error", "2.0.0", 0, 0, 0, got.error()}));
  EXPECT_TRUE(events_now().empty());
}

TEST_F(UpdateDownload, ShortBodyDeletesThePartialFileAndKeepsTheCount) {
  const std::string body = bytes_of(100'000);
  Reply r = file_reply(body);
  // The head promises 150'000 bytes and the body ends after 100'000. The missing 50'000 make it a
  // receive error, although the digest of what did arrive would match.
  r.declared_length = 150'000;
  server.set_installer(r);
  publish("/setup.exe", sha_of(body));
  auto got = install("/setup.exe", sha_of(body));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().rfind("네트워크 수신 오류: ", 0), 0u) << got.error();
  EXPECT_FALSE(std::filesystem::exists(installer_path("2.0.0")));
  const UpdateStatus s = get_update_status(state);
  EXPECT_EQ(s.state, "error");
  EXPECT_EQ(s.downloaded_bytes, body.size());
  EXPECT_EQ(s.total_bytes, 150'000u);
  EXPECT_EQ(s.message, got.error());
  EXPECT_TRUE(events_now().empty());
}

TEST_F(UpdateDownload, StalledBodyAndSilentServerEndAtTheDeadline) {
  // Well short of the stall and of the slow document's seven seconds, and long
  // enough for a loaded machine to send the head of the stalled reply.
  deadline = std::chrono::milliseconds(4000);
  const std::string body = bytes_of(100'000);
  Reply stalled = file_reply(body);
  // The default before_delay stays, so the pause falls inside the body: the file has been opened
  // and must be deleted again.
  stalled.body_delay = std::chrono::milliseconds(20'000);
  server.set_installer(stalled);
  publish("/setup.exe", sha_of(body));
  auto mid_body = install("/setup.exe", sha_of(body));
  ASSERT_FALSE(mid_body);
  EXPECT_EQ(mid_body.error().rfind("네트워크 수신 오류: ", 0), 0u) << mid_body.error();
  EXPECT_FALSE(std::filesystem::exists(installer_path("2.0.0")));

  // The slow document answers only after seven seconds: no head, no file.
  publish("/slow", sha_of(body));
  auto no_head = install("/slow", sha_of(body));
  ASSERT_FALSE(no_head);
  EXPECT_EQ(no_head.error().rfind("설치 파일 다운로드 실패: ", 0), 0u) << no_head.error();
  // Covers both runs: the stalled one removed its partial file and the silent one never made one.
  EXPECT_TRUE(folder_is_empty());
  // The bytes counted in the stalled run must not be carried over into this one.
  EXPECT_EQ(get_update_status(state).downloaded_bytes, 0u);
  EXPECT_TRUE(events_now().empty());
}

// A head followed by silence: the head is handed on when it ends, so the
// stall is a failure of receiving the body, with the announced total.
TEST_F(UpdateDownload, ABodyThatNeverStartsIsAReceiveFailure) {
  deadline = std::chrono::milliseconds(4000);
  const std::string body = bytes_of(100'000);
  Reply stalled = file_reply(body);
  stalled.body_delay = std::chrono::milliseconds(30'000);
  stalled.before_delay = 0;
  server.set_installer(stalled);
  publish("/setup.exe", sha_of(body));
  auto got = install("/setup.exe", sha_of(body));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().rfind("네트워크 수신 오류: ", 0), 0u) << got.error();
  const UpdateStatus s = get_update_status(state);
  EXPECT_EQ(s.state, "error");
  EXPECT_EQ(s.downloaded_bytes, 0u);
  // The total is known although no byte of the body came, which shows that the head was processed
  // on its own.
  EXPECT_EQ(s.total_bytes, body.size());
  EXPECT_FALSE(std::filesystem::exists(installer_path("2.0.0")));
  EXPECT_TRUE(events_now().empty());
}

// Content-Length: an optional "+" is read, a value that is no 64-bit
// number announces nothing (the body still arrives whole).
TEST_F(UpdateDownload, ContentLengthWithAPlusOrPastSixtyFourBits) {
  const std::string body = bytes_of(76);
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit number can hold, so it
  // announces nothing, like the longer number before it. "+76" reads as 76.
  for (const auto& [announced, total] : std::vector<std::pair<std::string, std::uint64_t>>{
           {"+76", 76}, {"99999999999999999999999", 0}, {"18446744073709551616", 0}}) {
    SCOPED_TRACE(announced);
    Reply r = file_reply(body);
    r.length_text = announced;
    server.set_installer(r);
    publish("/setup.exe", sha_of(body));
    forget_seen();
    auto got = install("/setup.exe", sha_of(body));
    ASSERT_TRUE(got) << got.error();
    const auto statuses = seen_now();
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses[statuses.size() - 3].state, "downloading");
    EXPECT_EQ(statuses[statuses.size() - 3].downloaded_bytes, 76u);
    EXPECT_EQ(statuses[statuses.size() - 3].total_bytes, total);
    // The closing status shows the received 76 bytes as the total, whatever the header said.
    EXPECT_EQ(statuses.back().total_bytes, 76u);
  }
}

// A body that grows past every size it was announced with stops there.
TEST_F(UpdateDownload, ABodyPastTheAnnouncedSizesStopsWithTheReceiveSentence) {
  const std::string big = bytes_of(2 * 1024 * 1024);
  Reply endless = file_reply(big);
  // With no Content-Length, the manifest's 4096 is the one bound on this 2 MiB body.
  endless.omit_length = true;
  server.set_installer(endless);
  publish_sized("/setup.exe", sha_of(big), 4096);
  auto got = install("/setup.exe", sha_of(big));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "네트워크 수신 오류: 받은 크기가 예상한 4096 바이트를 넘었습니다");
  const UpdateStatus s = get_update_status(state);
  EXPECT_EQ(s.state, "error");
  // The bytes beyond the bound are not counted, so the status never shows more than was expected.
  EXPECT_LE(s.downloaded_bytes, 4096u);
  EXPECT_EQ(s.message, got.error());
  EXPECT_FALSE(std::filesystem::exists(installer_path("2.0.0")));
  EXPECT_TRUE(events_now().empty());

  // The larger of the two counts: an announced length above sizeBytes is allowed.
  const std::string body = bytes_of(100'000, 3);
  // Here the bound is the larger of 4096 and the announced 100'000, so the body passes although it
  // is far above sizeBytes.
  server.set_installer(file_reply(body));
  publish_sized("/setup.exe", sha_of(body), 4096);
  auto announced = install("/setup.exe", sha_of(body));
  ASSERT_TRUE(announced) << announced.error();
  // sizeBytes above the announced length: the announced length alone would stop it.
  Reply short_announced = file_reply(body);
  short_announced.omit_length = true;
  server.set_installer(short_announced);
  // A body exactly as long as the bound is accepted: 100'000 of 100'000. Only a byte more would
  // stop it.
  publish_sized("/setup.exe", sha_of(body), 100'000);
  auto sized = install("/setup.exe", sha_of(body));
  ASSERT_TRUE(sized) << sized.error();
}

// Two runs for one version overlap: each starts exactly the bytes it
// verified, never the other's (the file name is shared).
TEST_F(UpdateDownload, OverlappingRunsEachStartTheFileTheyVerified) {
  // Equal sizes with different seeds: a mix-up of the two files shows in the digest and could not
  // be noticed by length.
  const std::string a = bytes_of(300'000, 11), b = bytes_of(300'000, 12);
  server.set_document("/a.exe", file_reply(a));
  server.set_document("/b.exe", file_reply(b));
  // Both checks run before either install, so the offer of the first has to outlive the second
  // check.
  publish("/a.exe", sha_of(a));
  publish("/b.exe", sha_of(b));

  std::mutex mu;
  std::condition_variable cv;
  bool first_verified = false;
  std::vector<std::string> started;  // digest of the file each start found
  // Runs on the threads of both installs and uses this test's locals by reference. The futures are
  // declared later, so on an early return their destructors wait for the runs before those locals
  // go away.
  hooks.start_installer = [&](const std::filesystem::path& path) -> Status {
    std::unique_lock lock(mu);
    // Decided under the lock, so exactly one run takes the waiting branch.
    const bool first = !first_verified;
    first_verified = true;
    cv.notify_all();
    if (first) {
      // Give the second run every chance to rewrite the file now: wait until
      // the file no longer holds the first run's bytes, at most a while.
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      // If the file is left alone, this waits the full three seconds; it ends early only once the
      // contents change. The lock is released meanwhile so that the second run's start would not
      // be held up by the test itself.
      while (std::chrono::steady_clock::now() < until && sha_of(read_all(path)) == sha_of(a))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lock.lock();
    }
    // Read again at the last moment, so this is the digest of what would really be started and not
    // of what was verified earlier.
    started.push_back(sha_of(read_all(path)));
    return ok_status();
  };
  auto first = std::async(std::launch::async, [&] { return install("/a.exe", sha_of(a)); });
  {
    std::unique_lock lock(mu);
    // The second run begins only when the first has verified its file and is inside its start,
    // which is the gap where an overwrite would do harm.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return first_verified; }));
  }
  auto second = std::async(std::launch::async, [&] { return install("/b.exe", sha_of(b)); });
  auto first_result = first.get();
  auto second_result = second.get();
  ASSERT_TRUE(first_result) << first_result.error();
  ASSERT_TRUE(second_result) << second_result.error();
  std::lock_guard lock(mu);
  // The order matters too: the second start may not come while the first is still waiting in its
  // hook.
  EXPECT_EQ(started, (std::vector<std::string>{sha_of(a), sha_of(b)}));
}

TEST_F(UpdateDownload, FiveRedirectsReachTheInstallerASixthFails) {
  const std::string body = bytes_of(1000);
  server.set_installer(file_reply(body));
  // The manifest names the redirecting address, and the offer is matched against that one, not
  // against where the redirects lead.
  publish("/r/5/setup.exe", sha_of(body));
  auto five = install("/r/5/setup.exe", sha_of(body));
  ASSERT_TRUE(five) << five.error();
  // Another version gives another file name; the 2.0.0 installer from the run above is still in
  // the folder and would blur the check that no file was left.
  publish("/r/6/setup.exe", sha_of(body), "3.0.0");
  auto six = install("/r/6/setup.exe", sha_of(body), "3.0.0");
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error().rfind("설치 파일 다운로드 실패: ", 0), 0u) << six.error();
  EXPECT_FALSE(std::filesystem::exists(installer_path("3.0.0")));
}

TEST_F(UpdateDownload, HttpsInstallerIsNeverFetchedOverHttp) {
  const std::string body = bytes_of(1000);
  server.set_installer(file_reply(body));
  const std::string https_url = "https://127.0.0.1:1/setup.exe";
  server.set_manifest(fmt::format(R"({{"version":"2.0.0","downloadUrl":"{}","sha256":"{}"}})", https_url, sha_of(body)));
  // The check runs over plain http with the usual transport. The fake goes in afterwards, so it
  // affects just the download.
  ASSERT_TRUE(check_for_updates(state, server.url("/latest.json"), hooks));
  DowngradingTransport fake(platform::http::transport(), server.url("/setup.exe"));
  auto* previous = platform::http::set_transport_for_tests(&fake);
  auto got = download_and_install_update(state, https_url, sha_of(body), "2.0.0", hooks);
  // Put back before any assertion can leave the test, as the fake is a local object.
  platform::http::set_transport_for_tests(previous);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().rfind("설치 파일 다운로드 실패: ", 0), 0u) << got.error();
  EXPECT_EQ(server.requests_for("/setup.exe"), 0u);
  EXPECT_TRUE(folder_is_empty());
  EXPECT_TRUE(events_now().empty());
}

TEST_F(UpdateDownload, VersionIsSanitisedForTheFileAndTheStatus) {
  const std::string body = bytes_of(1000);
  server.set_installer(file_reply(body));
  // Letters, digits, dot, underscore and hyphen stay; the blanks, brackets, percent signs and
  // slashes here are dropped. "..\\..\\evil" becomes "....evil", which has no separator left and
  // so stays in the folder. "  %% " leaves nothing and becomes "latest".
  for (const auto& [version, want] : std::vector<std::pair<std::string, std::string>>{
           {"2.0.0 (beta)/x", "2.0.0betax"}, {"  %% ", "latest"}, {"v2.1_rc-1", "v2.1_rc-1"}, {"..\\..\\evil", "....evil"}}) {
    SCOPED_TRACE(version);
    publish("/setup.exe", sha_of(body));
    auto got = install("/setup.exe", sha_of(body), version);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got.value(), platform::path_to_text(installer_path(want)));
    EXPECT_EQ(get_update_status(state).version, want);
  }
}

TEST_F(UpdateDownload, BadSchemeLeavesTheStatusAsItWas) {
  const UpdateStatus before = get_update_status(state);
  for (const std::string url : {"HTTP://127.0.0.1/setup.exe", "ftp://127.0.0.1/setup.exe", ""}) {
    auto got = download_and_install_update(state, url, sha_of("x"), "2.0.0", hooks);
    ASSERT_FALSE(got);
    // No check has run in this test, so the call would also be refused as not offered. Getting
    // this sentence shows that the scheme is tested first.
    EXPECT_EQ(got.error(), "다운로드 URL 형식이 올바르지 않습니다.");
  }
  EXPECT_EQ(rec::to_text(get_update_status(state)), rec::to_text(before));
  // Not even a passing status was published, which a comparison of before and after could not
  // show.
  EXPECT_TRUE(seen_now().empty());
}

TEST_F(UpdateDownload, OnlyTheCheckedManifestsInstallerIsFetched) {
  const std::string body = bytes_of(1000);
  const std::string other = bytes_of(1000, 99);
  server.set_installer(file_reply(body));
  const UpdateStatus before = get_update_status(state);
  // No check has run: nothing may be fetched.
  auto unchecked = install("/setup.exe", sha_of(body));
  ASSERT_FALSE(unchecked);
  EXPECT_EQ(unchecked.error(), kNotOfferedText);
  publish("/setup.exe", sha_of(body));
  // Another file, another digest, or the right file with a digest the page chose.
  for (const auto& [path, digest] : std::vector<std::pair<std::string, std::string>>{
           {"/other.exe", sha_of(body)}, {"/setup.exe", sha_of(other)}, {"/setup.exe", ""}}) {
    auto got = install(path, digest);
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error(), kNotOfferedText);
  }
  // The refusal comes before any request, for the offered file with a wrong digest as well.
  EXPECT_EQ(server.requests_for("/setup.exe"), 0u);
  EXPECT_EQ(server.requests_for("/other.exe"), 0u);
  EXPECT_EQ(rec::to_text(get_update_status(state)), rec::to_text(before));
  EXPECT_TRUE(events_now().empty());
  // An older manifest offers nothing either.
  server.set_manifest(fmt::format(R"({{"version":"1.3.1","downloadUrl":"{}","sha256":"{}"}})",
                                  server.url("/other.exe"), sha_of(other)));
  ASSERT_TRUE(check_for_updates(state, server.url("/latest.json"), hooks));
  // The check succeeded, and yet it adds no offer, because 1.3.1 is not newer than the running
  // version.
  EXPECT_EQ(install("/other.exe", sha_of(other)).error(), kNotOfferedText);
}

TEST_F(UpdateDownload, ASecondRunAfterAnErrorStartsAgainFromZero) {
  publish("/missing.exe", sha_of("x"));
  // Leaves an error status behind, which the next run has to replace completely.
  ASSERT_FALSE(install("/missing.exe", sha_of("x")));
  const std::string body = bytes_of(2000);
  server.set_installer(file_reply(body));
  publish("/setup.exe", sha_of(body));
  forget_seen();
  ASSERT_TRUE(install("/setup.exe", sha_of(body)));
  const auto statuses = seen_now();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front().state, "downloading");
  EXPECT_EQ(statuses.front().downloaded_bytes, 0u);
  EXPECT_EQ(statuses.front().total_bytes, 0u);
}

TEST_F(UpdateDownload, FolderOrFileThatCannotBeCreated) {
  const std::string body = bytes_of(2000);
  server.set_installer(file_reply(body));
  publish("/setup.exe", sha_of(body));
  {
    std::ofstream(tmp / "plain-file") << "x";
    // A folder below a plain file cannot be created by any user, so this fails even where
    // permissions would not stop it.
    folder = tmp / "plain-file" / "updates";
    const UpdateStatus before = get_update_status(state);
    auto got = install("/setup.exe", sha_of(body));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().rfind("업데이트 임시 폴더 생성 실패: ", 0), 0u) << got.error();
    // The folder is made before the first "downloading" status and before the request, so a
    // failure here leaves the old status standing.
    EXPECT_EQ(rec::to_text(get_update_status(state)), rec::to_text(before));
    EXPECT_EQ(server.requests_for("/setup.exe"), 0u);
  }
  {
    folder = tmp / "updates";
    // A directory takes the installer's name, so opening the file fails. The folder inside keeps
    // it from being empty, and a simple remove could not delete it.
    std::filesystem::create_directories(installer_path("2.0.0") / "in-the-way");
    auto got = install("/setup.exe", sha_of(body));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().rfind("다운로드 파일 생성 실패: ", 0), 0u) << got.error();
    // The total is already known, because the file is created only after the head has arrived; no
    // byte has been written yet.
    EXPECT_EQ(rec::to_text(get_update_status(state)),
              rec::to_text(UpdateStatus{"error", "2.0.0", 0, body.size(), 0, got.error()}));
    EXPECT_TRUE(std::filesystem::is_directory(installer_path("2.0.0"))) << "what was there is left alone";
  }
  EXPECT_TRUE(events_now().empty());
}

#ifndef _WIN32
// The installer's name leads to a device that takes no byte. Writes are not
// buffered, so a body of many blocks and one of a single block both fail on
// their first write. Either way the name is removed, the count is what was
// written before the failure, and nothing starts.
TEST_F(UpdateDownload, AFileThatCannotBeWrittenIsRemovedOnEitherFailure) {
  for (const std::size_t size : {std::size_t{200'000}, std::size_t{1000}}) {
    SCOPED_TRACE(size);
    const std::string body = bytes_of(size);
    server.set_installer(file_reply(body));
    publish("/setup.exe", sha_of(body));
    std::filesystem::create_directories(folder);
    // Opening /dev/full succeeds and each write fails as on a full disk. The link can be made
    // again for the second size only because the first run removed it.
    std::filesystem::create_symlink("/dev/full", installer_path("2.0.0"));
    auto got = install("/setup.exe", sha_of(body));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().rfind("다운로드 파일 기록 실패: ", 0), 0u) << got.error();
    // symlink_status asks about the link itself and does not follow it to the device.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(installer_path("2.0.0"))));
    const UpdateStatus s = get_update_status(state);
    EXPECT_EQ(s.state, "error");
    EXPECT_EQ(s.message, got.error());
    EXPECT_EQ(s.total_bytes, body.size());
    EXPECT_LT(s.downloaded_bytes, body.size()) << "stopped at the first write";
    EXPECT_TRUE(events_now().empty());
  }
}
#endif

TEST_F(UpdateDownload, InstallerThatCannotStartKeepsLaunchingAndNoExit) {
  const std::string body = bytes_of(2000);
  server.set_installer(file_reply(body));
  publish("/setup.exe", sha_of(body));
  probe->start_failure = "승인되지 않았습니다";
  auto got = install("/setup.exe", sha_of(body));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "설치 프로그램 실행 실패: 승인되지 않았습니다");
  // The status stays at "launching" and does not turn to "error"; the caller learns of the failure
  // from the returned text.
  EXPECT_EQ(get_update_status(state).state, "launching");
  EXPECT_TRUE(std::filesystem::exists(installer_path("2.0.0"))) << "the verified file is kept";
  // Well past the exit delay, no exit was asked for.
  std::this_thread::sleep_for(kExitDelay * 3);
  // Recording is stopped before the start is tried, so "stop" is there even though the installer
  // did not run.
  EXPECT_EQ(events_now(), (std::vector<std::string>{"stop", "start:" + platform::path_to_text(installer_path("2.0.0"))}));
}

TEST_F(UpdateDownload, DefaultFolderIsUpdatesInTheDataFolder) {
  zov::test::ScopedEnv local("LOCALAPPDATA", platform::path_to_text(tmp.path()));
  // The path is built from the variable at the time of the call, which is why setting it just
  // before is enough.
  EXPECT_EQ(updates_dir(), tmp.path() / "ZOV_AVODUZ" / "updates");
}

// The stand-in installer writes its marker: downloaded, verified and started
// by the real start, with no arguments.
TEST_F(UpdateDownload, RealInstallerRunsOnlyAfterVerification) {
  const std::string stub = read_all(ZOV_TEST_INSTALLER);
  ASSERT_FALSE(stub.empty());
  const auto marker = tmp / "marker.txt";
  // Set before the start, because the installer inherits the environment and finds the path of its
  // marker there.
  zov::test::ScopedEnv env("ZOV_TEST_INSTALLER_MARKER", platform::path_to_text(marker));
  hooks.start_installer = nullptr;  // the platform's own start
  server.set_installer(file_reply(stub));

  // A digest of other bytes, published so that the offer matches and the verification is what
  // turns the file away.
  publish("/setup.exe", sha_of(stub + "tampered"));
  ASSERT_FALSE(install("/setup.exe", sha_of(stub + "tampered")));
  EXPECT_FALSE(std::filesystem::exists(installer_path("2.0.0")));

  publish("/setup.exe", sha_of(stub));
  auto got = install("/setup.exe", sha_of(stub));
  ASSERT_TRUE(got) << got.error();
  // The installer runs as a process of its own and may write its marker after install() has
  // returned.
  ASSERT_TRUE(wait_for_file(marker, "started")) << "the installer never ran";
  // argc=1 is the program's name alone, so no argument was passed.
  EXPECT_EQ(read_all(marker), "started argc=1\n") << "started once, without arguments";
  ASSERT_TRUE(probe->wait_exit());
}

// The whole path in a child process that really ends: the verified installer
// starts after recording stopped, the answer comes, and the process exits
// with code 0 once the exit is asked for.
TEST(UpdateExit, ProcessEndsWithCodeZeroAfterTheInstallerStarts) {
  // In this style the child is a fresh start of the test program and not a bare fork, which
  // matters because other threads may be running by now.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start: it finds the parent's
  // folder through the variable the parent set.
  const char* inherited = std::getenv("ZOV_TEST_EXIT_RUN");
  const std::string run =
      inherited ? inherited : std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  // Set before the child is started, so that it inherits the value. In the child this writes back
  // the same text.
  zov::test::ScopedEnv run_env("ZOV_TEST_EXIT_RUN", run);
  const auto dir = std::filesystem::temp_directory_path() / ("zov-update-exit-" + run);
  std::filesystem::create_directories(dir);
  struct Cleanup {
    std::filesystem::path p;
    bool owner;
    ~Cleanup() {
      // Only the parent removes the folder: it still has to read the log after the child has
      // ended.
      std::error_code ec;
      if (owner) std::filesystem::remove_all(p, ec);
    }
  } cleanup{dir, inherited == nullptr};
  // Shared by two processes: the child adds its own lines here, and the installer writes its
  // marker to the same file.
  const auto log = dir / "log.txt";
  zov::test::ScopedEnv env("ZOV_TEST_INSTALLER_MARKER", platform::path_to_text(log));
  // The block runs in the child, and only its exit code comes back. Failures there are told by
  // code 3 (the check failed), code 4 (no exit was asked for within about 30 seconds) and the
  // lines of the log.
  EXPECT_EXIT(
      {
        const std::string stub = read_all(ZOV_TEST_INSTALLER);
        UpdateServer server;
        server.set_installer(file_reply(stub));
        server.set_manifest(fmt::format(R"({{"version":"9.0.0","downloadUrl":"{}","sha256":"{}"}})",
                                        server.url("/setup.exe"), sha_of(stub)));
        UpdateState state;
        std::atomic<bool> exit_asked{false};
        auto append = [&](const std::string& line) { std::ofstream(log, std::ios::app | std::ios::binary) << line << "\n"; };
        UpdaterHooks hooks;
        hooks.adjust_download = [&](DownloadRequest r) {
          r.folder = dir / "updates";
          return r;
        };
        hooks.stop_recording = [&] { append("stop"); };
        hooks.request_exit = [&] {
          // Written before the flag is set: once the loop below sees the flag it calls _Exit, and
          // a line not yet written would be lost.
          append("exit");
          exit_asked = true;
        };
        if (!check_for_updates(state, server.url("/latest.json"), hooks)) std::_Exit(3);
        auto got = download_and_install_update(state, server.url("/setup.exe"), sha_of(stub), "9.0.0", hooks);
        append(got ? "answered" : "failed: " + got.error());
        // The event loop of this stand-in: it ends when the exit is asked for.
        for (int i = 0; i < 600 && !exit_asked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::_Exit(exit_asked ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
  // The installer is not tied to the child and may still be starting when the child has ended.
  ASSERT_TRUE(wait_for_file(log, "started argc=1"));
  std::string text = read_all(log);
  const auto stop = text.find("stop\n"), answered = text.find("answered\n"), exit = text.find("exit\n");
  // Checked before the comparisons, because npos is the largest value: a missing "exit" line would
  // otherwise pass as coming last.
  ASSERT_NE(stop, std::string::npos) << text;
  ASSERT_NE(answered, std::string::npos) << text;
  ASSERT_NE(exit, std::string::npos) << text;
  EXPECT_LT(stop, answered) << text;
  EXPECT_LT(answered, exit) << "the exit comes after the answer: " << text;
}

}  // namespace
}  // namespace zov::updater
