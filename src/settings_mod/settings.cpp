#include "settings_mod/settings.hpp"

#include <array>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "common/constants.hpp"
#include "common/text.hpp"
#include "platform/data_dir.hpp"
#include "platform/durable_file.hpp"
#include "platform/env.hpp"
#include "platform/registry.hpp"
#include "platform/shared_read_file.hpp"
#include "updater_mod/update_check.hpp"
#include "win_native/win_native.hpp"

namespace zov::settings {
namespace {

using json::Value;
using win_native::RegistryRoot;

// settings.json is a few hundred bytes; a far larger file is not ours and
// gives the defaults like any other unreadable one.
constexpr std::uint64_t kSettingsFileReadCap = 1u << 20;

// The stored loopback address of an old local test server; loading replaces it.
constexpr std::string_view kLegacyLocalUpdateUrl = "http://127.0.0.1:8787/latest.json";

std::uint8_t clamp_weekday(std::uint8_t w) {
  if (w == 0) return 1;
  if (w > 7) return 7;
  return w;
}

// An unsigned 32-bit decimal: one optional '+', then digits only.
std::optional<std::uint32_t> read_u32_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  for (char c : part)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto r = std::from_chars(part.data(), part.data() + part.size(), value);
  if (r.ec != std::errc() || r.ptr != part.data() + part.size()) return std::nullopt;
  return value;
}

bool registry_autostart_present() {
  return win_native::reg_value_exists(RegistryRoot::CurrentUser, kRunKey, kRunValueName);
}

}  // namespace

std::string default_update_server_url() { return std::string(kDefaultUpdateServerUrl); }

AppSettings AppSettings::read_defaults() {
  AppSettings s;
  s.update_server_url = default_update_server_url();
  return s;
}

AppSettings default_app_settings() { return AppSettings::read_defaults(); }

std::string serialize_app_settings(const AppSettings& s) { return rec::to_text(s); }

Result<std::string> serialize_app_settings_pretty(const AppSettings& s) {
  try {
    return json::dump_pretty(rec::write(s));
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

std::optional<std::size_t> app_settings_field_index(std::string_view key) {
  const auto& keys = rec::shape<AppSettings>().keys;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  return std::nullopt;
}

Result<AppSettings> parse_app_settings_arg(const Value& value) { return rec::read<AppSettings>(value); }

Result<AppSettings> deserialize_app_settings(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return fail(v.error());
  return parse_app_settings_arg(v.value());
}

std::string normalize_schedule_time(std::string_view text) {
  const std::string_view t = text::trim(text);
  const auto colon = t.find(':');
  if (colon == std::string_view::npos || t.find(':', colon + 1) != std::string_view::npos) return "09:00";
  const auto hour = read_u32_part(t.substr(0, colon));
  const auto minute = read_u32_part(t.substr(colon + 1));
  if (!hour || !minute || *hour >= 24 || *minute >= 60) return "09:00";
  return fmt::format("{:02}:{:02}", *hour, *minute);
}

AppSettings clone_app_settings(const AppSettings& s) { return s; }

std::shared_ptr<SettingsStore> init_settings() {
  const auto data_dir = platform::zov_data_dir();
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  // A save cut short by a crash leaves its temporary beside the file.
  platform::remove_stale_temporaries(data_dir, [](std::string_view target) { return target == "settings.json"; });
  platform::remove_stale_registry_temporaries();
  const auto reports = data_dir / "scheduled_reports";
  std::filesystem::create_directories(reports, ec);
  return load_settings(data_dir / "settings.json", reports, true);
}

std::shared_ptr<SettingsStore> load_settings(const std::filesystem::path& settings_path,
                                             const std::filesystem::path& reports_dir, bool sync) {
  std::error_code ec;
  std::filesystem::create_directories(reports_dir, ec);
  const bool registry_state = sync && registry_autostart_present();

  AppSettings s;
  auto bytes = platform::read_whole_file(settings_path, kSettingsFileReadCap);
  auto read = bytes ? deserialize_app_settings(bytes.value()) : Result<AppSettings>(fail(bytes.error()));
  if (read) {
    s = std::move(read).value();
  } else {
    s = default_app_settings();
    s.auto_start_windows = registry_state;
  }

  s.reports_dir = platform::path_to_text(reports_dir);
  s.schedule_time = normalize_schedule_time(s.schedule_time);
  const std::string_view url = text::trim(s.update_server_url);
  if (url.empty() || url == kLegacyLocalUpdateUrl) s.update_server_url = default_update_server_url();
  if (sync) s.auto_start_windows = registry_state;
  s.schedule_weekday = clamp_weekday(s.schedule_weekday);

  auto store = std::make_shared<SettingsStore>();
  store->settings_path = settings_path;
  store->reports_dir = reports_dir;
  store->current_settings = std::move(s);
  store->sync_autostart = sync;
  return store;
}

AppSettings get_app_settings(SettingsStore& store) {
  std::lock_guard lock(store.mu);
  if (store.sync_autostart) store.current_settings.auto_start_windows = registry_autostart_present();
  return clone_app_settings(store.current_settings);
}

Result<AppSettings> apply_settings(SettingsStore& store, AppSettings next) {
  if (next.schedule_mode != "daily" && next.schedule_mode != "weekly") next.schedule_mode = "on_boot";
  next.schedule_time = normalize_schedule_time(next.schedule_time);
  next.schedule_weekday = clamp_weekday(next.schedule_weekday);
  next.reports_dir = platform::path_to_text(store.reports_dir);
  const std::string url(text::trim(next.update_server_url));
  // A manifest URL the update check refuses is not stored: the check saves
  // the field before it checks, and a stored one would fail every check at
  // start-up until the user found it.
  if (!url.empty() && !updater::has_http_scheme(url)) return fail(std::string(updater::kUpdateUrlSchemeRefusal));
  next.update_server_url = url.empty() ? default_update_server_url() : url;

  // The registry is written before the lock is taken.
  if (store.sync_autostart) {
    auto present = apply_autostart_registry(next.auto_start_windows);
    if (!present) return fail(present.error());
    next.auto_start_windows = present.value();
  }

  std::lock_guard lock(store.mu);
  const AppSettings& stored = store.current_settings;
  if (!next.last_run_at) next.last_run_at = stored.last_run_at;
  if (!next.last_run_summary) next.last_run_summary = stored.last_run_summary;
  if (!next.last_report_path) next.last_report_path = stored.last_report_path;
  auto saved = save_settings_file(store, next);
  if (!saved) return fail(saved.error());
  store.current_settings = clone_app_settings(next);
  return next;
}

Result<AppSettings> set_autostart(SettingsStore& store, bool enable) {
  bool value = enable;
  if (store.sync_autostart) {
    auto present = apply_autostart_registry(enable);
    if (!present) return fail(present.error());
    value = present.value();
  }
  std::lock_guard lock(store.mu);
  store.current_settings.auto_start_windows = value;
  (void)save_settings_file(store, store.current_settings);  // the tray toggle ignores a file error
  return clone_app_settings(store.current_settings);
}

Status save_settings_file(const SettingsStore& store, const AppSettings& s) {
  const auto parent = store.settings_path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(fmt::format("설정 폴더 생성 실패: {}", ec.message()));
  }
  auto text = serialize_app_settings_pretty(s);
  if (!text) return fail(fmt::format("설정 직렬화 실패: {}", text.error()));
  // Through a flushed temporary file renamed over the old one: a power loss
  // leaves the old settings or the new ones, never a truncated file.
  auto written = platform::write_file_durably(store.settings_path, text.value());
  if (!written) return fail(fmt::format("설정 파일 저장 실패: {}", written.error()));
  return ok_status();
}

Result<bool> apply_autostart_registry(bool enable) {
  if (enable) {
    auto exe = platform::current_exe();
    if (!exe) return fail(fmt::format("실행 파일 경로 조회 실패: {}", exe.error()));
    const std::string path = platform::path_to_text(exe.value());
    // A quote cannot be written inside the quoted program name of a command
    // line: the entry would start another program.
    if (path.find('"') != std::string::npos)
      return fail(fmt::format("실행 파일 경로에 큰따옴표(\")가 있어 시작 프로그램으로 등록할 수 없습니다: {}", path));
    const std::string data = fmt::format("\"{}\" --tray", path);
    auto st = win_native::reg_set_string(RegistryRoot::CurrentUser, kRunKey, kRunValueName, data);
    if (!st) return fail(st.error());
  } else {
    (void)win_native::reg_delete_value(RegistryRoot::CurrentUser, kRunKey, kRunValueName);
  }
  return registry_autostart_present();
}

}  // namespace zov::settings
