// The access layer and the monitor's collectors on the real system (Wine's):
// what the overview page, the guarded kill and the inventory views answer.
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "child_modes.hpp"
#include "monitor/blackbox_recorder.hpp"
#include "monitor/blackbox_sessions.hpp"
#include "monitor/physical_disks.hpp"
#include "monitor/processes.hpp"
#include "monitor/security_posture.hpp"
#include "monitor/shared_system_info.hpp"
#include "monitor/startup_apps.hpp"
#include "monitor/system_overview.hpp"
#include "platform/child_process.hpp"
#include "platform/env.hpp"
#include "monitor/registry_values.hpp"
#include "support/fake_sensors.hpp"
#include "support/scoped_seam.hpp"
#include "support/scratch.hpp"
#include "win_native/win_native.hpp"

namespace zov {
namespace {

using namespace std::chrono_literals;
using win_native::RegistryRoot;

// Checks registry, WMI, process and sensor code against the running system. The registry test
// writes an autostart value and follows it into the startup view before deleting it. The kill test
// starts this executable as a sleeping child, and the GPU tests start a copy of it named
// nvidia-smi.exe. The GPU fixture sets PATH and clears the sensor caches around each test, because
// the tool's lookup depends on them.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST(AccessLayerWin32, RunValueThroughTheRegistryFunctions) {
  const std::string data = "\"C:\\Program Files\\ZOV_AVODUZ\\zov-avoduz.exe\" --tray";
  // The quotes and spaces inside the value must come back unchanged, since both readers below
  // compare the whole text.
  ASSERT_TRUE(win_native::reg_set_string(RegistryRoot::CurrentUser, kRunKey, "ZOV_AVODUZ", data));
  EXPECT_TRUE(win_native::reg_value_exists(RegistryRoot::CurrentUser, kRunKey, "ZOV_AVODUZ"));
  bool listed = false;
  for (const auto& [name, value] : win_native::reg_enum_string_values(RegistryRoot::CurrentUser, kRunKey))
    if (name == "ZOV_AVODUZ") listed = value == data;
  EXPECT_TRUE(listed);

  // The startup view shows it under the current user.
  bool shown = false;
  for (const auto& app : monitor::collect_startup_apps())
    if (app.name == "ZOV_AVODUZ") shown = app.scope == "현재 사용자" && app.command == data;
  EXPECT_TRUE(shown);

  ASSERT_TRUE(win_native::reg_delete_value(RegistryRoot::CurrentUser, kRunKey, "ZOV_AVODUZ"));
  EXPECT_FALSE(win_native::reg_value_exists(RegistryRoot::CurrentUser, kRunKey, "ZOV_AVODUZ"));
  EXPECT_TRUE(win_native::reg_delete_value(RegistryRoot::CurrentUser, kRunKey, "ZOV_AVODUZ"));  // absent: fine

  // Setting a value opens the key and does not create it, so a missing key ends in Win32 error 2,
  // file not found.
  const auto missing = win_native::reg_set_string(RegistryRoot::CurrentUser, "Software\\ZOV_no_such_key", "v", "d");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "레지스트리 키 열기 실패 (Win32 오류 2)");
}

TEST(AccessLayerWin32, WmiQueryAndConverters) {
  auto rows = win_native::wmi_query("ROOT\\CIMV2", "SELECT Caption, TotalVisibleMemorySize, OSType FROM Win32_OperatingSystem");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  const auto& row = rows->front();
  EXPECT_TRUE(win_native::row_string(row, "caption"));  // case-insensitive fallback
  const auto kib = win_native::row_u64(row, "TotalVisibleMemorySize");
  ASSERT_TRUE(kib);
  EXPECT_GT(*kib, 0u);
  EXPECT_EQ(win_native::row_i32(row, "OSType"), 18);

  auto bad = win_native::wmi_query("ROOT\\StandardCimv2", "SELECT Name FROM MSFT_NetFirewallProfile");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("WMI 연결 실패 (ROOT\\StandardCimv2): ", 0), 0u) << bad.error();
}

TEST(MonitorWin32, SystemSummaryFromTheRealSystem) {
  // The version comes from the registry's ProductName and build number; the
  // Wine prefix may be set to any Windows version, so these two are a
  // fixture's, and the rest is the real system's.
  test::FakeRegistry reg;
  test::put_text(reg, platform::RegHive::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName",
                 "Windows 10 Pro");
  test::put_text(reg, platform::RegHive::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                 "CurrentBuildNumber", "22631");
  test::ScopedRegistry scoped(reg);
  const auto o = monitor::collect_system_summary();
  EXPECT_NE(o.host_name, "Unknown");
  EXPECT_EQ(o.os_name, "Windows");
  EXPECT_EQ(o.os_version, "Windows 11 Pro");
  EXPECT_NE(o.cpu_brand, "Unknown CPU");
  EXPECT_GE(o.cpu_cores, 1u);
  EXPECT_GT(o.total_memory_bytes, 0u);
  EXPECT_EQ(o.used_memory_bytes, o.total_memory_bytes - o.available_memory_bytes);
  bool saw_c = false;
  for (const auto& d : o.drives) saw_c = saw_c || d.mount_point == "C:\\";
  EXPECT_TRUE(saw_c);
  EXPECT_EQ(o.user_profile, platform::env_var("USERPROFILE").value_or("C:\\Users"));
}

// What this program started is protected like the program itself (its
// web view's processes); a process nobody here started is killed.
TEST(MonitorWin32, GuardedKillRefusesOwnChildrenAndEndsAStranger) {
  const auto exe = platform::path_to_text(wintest::self_exe());
  const auto name = wintest::self_exe().filename().string();
  auto child = platform::ChildProcess::start(exe, {std::string(wintest::kChildFlag) + "sleep"});
  ASSERT_TRUE(child) << child.error();
  auto shared = monitor::new_shared_system_info();
  const auto refused = monitor::kill_process_by_pid(*shared, child->pid());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "'" + name + "'는 보호된 Windows 핵심 프로세스입니다.");
  EXPECT_FALSE(child->wait_for(100ms)) << "the child still runs";
  bool listed_protected = false;
  for (const auto& row : monitor::top_processes(*shared, "memory", 50))
    if (row.pid == child->pid()) listed_protected = row.is_protected;
  {
    std::lock_guard lock(shared->mu);
    shared->info.refresh_processes();
  }
  for (const auto& row : monitor::collect_process_rows(shared->info.processes(), 1))
    if (row.pid == child->pid()) listed_protected = row.is_protected;
  EXPECT_TRUE(listed_protected);

  // The orphan's parent ends at once; the sleeper it left is nobody's child.
  auto parent = platform::ChildProcess::start(exe, {std::string(wintest::kChildFlag) + "orphan"});
  ASSERT_TRUE(parent) << parent.error();
  const auto parent_exit = parent->wait_for(60s);
  ASSERT_TRUE(parent_exit);
  ASSERT_EQ(parent_exit->exit_code, 0);
  std::uint32_t stranger = 0;
  // Wine may take a while to start it on a loaded machine: bounded against a hang.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (stranger == 0 && std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(shared->mu);
      shared->info.refresh_processes();
      for (const auto& p : shared->info.processes())
        if (p.name == name && p.pid != platform::current_pid() && p.pid != child->pid()) stranger = p.pid;
    }
    if (stranger == 0) std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(stranger, 0u) << "the orphan never showed up";
  const auto answer = monitor::kill_process_by_pid(*shared, stranger);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value(), name + " (PID " + std::to_string(stranger) + ") 종료 요청을 완료했습니다.");
  const auto gone = monitor::kill_process_by_pid(*shared, stranger);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "PID " + std::to_string(stranger) + " 프로세스를 찾을 수 없습니다.");
}

TEST(MonitorWin32, WhatWineLacksGivesNullsAndEmptyLists) {
  // No Defender, firewall or TPM namespace and no storage disks here.
  const auto posture = monitor::query_security_posture();
  EXPECT_FALSE(posture.defender_enabled);
  EXPECT_FALSE(posture.real_time_protection);
  EXPECT_FALSE(posture.firewall_domain);
  EXPECT_FALSE(posture.firewall_private);
  EXPECT_FALSE(posture.firewall_public);
  EXPECT_FALSE(posture.tpm_present);
  EXPECT_FALSE(posture.tpm_ready);
  EXPECT_TRUE(monitor::query_physical_disks().empty());
}

// The GPU tool as the recorder meets it on Windows: found on PATH (after the
// two fixed folders, which Wine does not have), run once for a snapshot,
// and streamed without a console window while recording.
class NvidiaSmiWin32 : public ::testing::Test {
 protected:
  // Under this name the copied executable plays the GPU tool. The system32 folder stays on PATH so
  // that system programs are still found, and the caches are cleared so that no earlier lookup or
  // sample answers for it.
  void SetUp() override {
    std::filesystem::copy_file(wintest::self_exe(), dir_ / "nvidia-smi.exe");
    path_.emplace("PATH", platform::path_to_text(dir_.path()) + ";C:\\windows\\system32");
    monitor::reset_sensor_caches_for_tests();
  }
  void TearDown() override { monitor::reset_sensor_caches_for_tests(); }
  test::TempDir dir_;
  // Declared after dir_ and so destroyed before it; optional because its value needs dir_ and is
  // set in SetUp.
  std::optional<test::ScopedEnv> path_;
};

TEST_F(NvidiaSmiWin32, ASnapshotRunsItOnceAndReadsItsLine) {
  EXPECT_EQ(monitor::locate_nvidia_smi(), dir_ / "nvidia-smi.exe");
  auto g = monitor::sample_gpu();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "Wine GPU");
  // Third field of the line "Wine GPU, 48, 75.5, 200, 12, 30"; 75.5 is exact in binary, so plain
  // equality works.
  EXPECT_EQ(g->power_draw_w, 75.5f);
}

TEST_F(NvidiaSmiWin32, TheRecordingStreamsItAndTheStopEndsIt) {
  auto sensors = std::make_shared<test::FakeSensors>();
  auto sources = test::fake_sources(sensors, timeutil::system_clock());
  auto real = monitor::real_sensor_sources();
  // Only these two sources are real; the rest stay fake, so the outcome rests on the GPU tool.
  sources.locate_nvidia_smi = real.locate_nvidia_smi;
  sources.sample_gpu = real.sample_gpu;
  auto recorder = monitor::BlackboxRecorder::create(dir_ / "bb", sources, test::fast_timing());
  ASSERT_TRUE(recorder->start_recording().ok());
  EXPECT_TRUE(recorder->nvidia_smi_pid());
  // The streamed line arrives in its own time, hence the polling. The name Wine Stream GPU is
  // printed only when the tool is given -l, so a snapshot, which says Wine GPU, cannot satisfy
  // this.
  EXPECT_TRUE(test::eventually([&] {
    auto s = recorder->latest_sample();
    return s && s->gpu_name == "Wine Stream GPU";
  }));
  recorder->stop_recording();
  EXPECT_FALSE(recorder->nvidia_smi_pid());
  EXPECT_FALSE(recorder->recording());
  auto list = monitor::list_sessions(*recorder);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].verdict, "정상 종료");
}

}  // namespace
}  // namespace zov
