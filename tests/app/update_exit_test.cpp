// The updater as the application wires it: after a verified download the
// black box session is closed, the installer started, and the program's own
// quit path ends the event loop with code 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/commands.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "platform/env.hpp"
#include "platform/sha256.hpp"
#include "settings_mod/settings.hpp"
#include "support/fake_registry.hpp"
#include "support/fake_sensors.hpp"
#include "support/fake_shell.hpp"
#include "support/loopback_http.hpp"
#include "support/scratch.hpp"
#include "updater_mod/update_state.hpp"

namespace zov::app {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened yields an empty string, not an error. The marker poll
// below relies on this, since it starts reading before the installer has written anything.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An unknown command and malformed JSON both come back as a failed Result, so the calling test can
// print the reason with its own assertion.
Result<std::string> run_command(const cmd::Registry& reg, std::string_view name, std::string_view json_args) {
  auto command = reg.find(name);
  if (!command) return fail("not registered");
  auto args = json::parse(json_args);
  if (!args) return fail(args.error());
  return command->run_call(cmd::Call{}, &args.value());
}

TEST(UpdateExitWiring, VerifiedUpdateClosesTheSessionStartsTheInstallerAndQuits) {
  zov::test::TempDir dir;
  zov::test::ScopedEnv local("LOCALAPPDATA", platform::path_to_text(dir.path()));
  zov::test::FakeRegistry registry;
  registry.create_key(platform::RegHive::CurrentUser, settings::kRunKey);
  zov::test::ScopedRegistry scoped(registry);
  const auto marker = dir / "installer-ran.txt";
  zov::test::ScopedEnv marker_env("ZOV_TEST_INSTALLER_MARKER", platform::path_to_text(marker));

  const std::string installer = read_bytes(ZOV_TEST_INSTALLER);
  ASSERT_FALSE(installer.empty());
  platform::Sha256 h;
  h.update(installer);
  const std::string sha = platform::hex_lower(h.finish());
  std::string manifest;
  zov::test::LoopbackHttpServer server([&](const zov::test::SeenRequest& r) {
    if (r.target == "/setup.exe") {
      zov::test::Reply reply;
      reply.body = installer;
      return reply;
    }
    return zov::test::json_reply(manifest);
  });
  manifest = R"({"version":"9.0.0","downloadUrl":")" + server.url("/setup.exe") + R"(","sha256":")" + sha + "\"}";

  platform::FakeShell shell;
  AppState state;
  state.settings_store = settings::load_settings(dir / "settings.json", dir / "scheduled_reports", /*sync=*/false);
  state.update_state = updater::new_update_state();
  auto sensors = std::make_shared<zov::test::FakeSensors>();
  state.recorder = monitor::BlackboxRecorder::create(
      dir / "blackbox", zov::test::fake_sources(sensors, timeutil::system_clock()), zov::test::fast_timing());
  ASSERT_TRUE(state.recorder->start_recording().ok());
  ASSERT_TRUE(zov::test::eventually([&] { return state.recorder->samples_written() > 0; }));

  cmd::Registry reg;
  register_all_commands(reg, App(shell, &state));
  auto checked = run_command(reg, "check_for_updates", R"({"serverUrl":")" + server.url("/latest.json") + "\"}");
  ASSERT_TRUE(checked) << checked.error();
  auto installed = run_command(reg, "download_and_install_update",
                               R"({"downloadUrl":")" + server.url("/setup.exe") + R"(","expectedSha256":")" + sha +
                                   R"(","version":"9.0.0"})");
  ASSERT_TRUE(installed) << installed.error();
  const fs::path saved = dir / "ZOV_AVODUZ" / "updates" / "ZOV_AVODUZ_9.0.0_setup.exe";
  EXPECT_EQ(installed.value(), rec::to_text(platform::path_to_text(saved)));
  EXPECT_FALSE(state.recorder->recording()) << "recording stops before the installer starts";

  ASSERT_TRUE(zov::test::eventually([&] { return read_bytes(marker) == "started argc=1\n"; }));
  ASSERT_TRUE(zov::test::eventually([&] {
    for (const auto& line : shell.log_snapshot())
      if (line == "exit:0") return true;
    return false;
  }));
  // The session got its end marker.
  std::vector<fs::path> sessions;
  for (const auto& e : fs::directory_iterator(dir / "blackbox")) sessions.push_back(e.path());
  ASSERT_EQ(sessions.size(), 1u);
  const std::string text = read_bytes(sessions.front());
  EXPECT_NE(text.find("#SESSION_END"), std::string::npos);
}

}  // namespace
}  // namespace zov::app
