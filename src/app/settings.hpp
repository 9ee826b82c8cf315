// The settings store: one AppSettings record in memory behind a lock,
// mirrored in settings.json in the data folder, plus the start-with-Windows
// switch, which lives in the registry and is always read from there.
// Loading never fails (a missing or broken file gives the defaults and is
// left as it is); saving normalises what the front end sends first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "common/result.hpp"

namespace zov::app {

struct AppSettings {
  bool auto_start_windows = false;
  bool auto_start_blackbox = true;
  bool schedule_enabled = false;
  std::string schedule_mode = "on_boot";
  std::string schedule_time = "09:00";
  std::uint8_t schedule_weekday = 1;
  bool task_log_check = true;
  bool task_safe_clean = false;
  bool task_save_report = true;
  std::optional<std::string> last_run_at;
  std::optional<std::string> last_run_summary;
  std::optional<std::string> last_report_path;
  std::string reports_dir;
  std::string update_server_url;
  bool auto_check_updates = true;

  bool operator==(const AppSettings&) const = default;
};

struct SettingsStore {
  std::filesystem::path settings_path;
  std::filesystem::path reports_dir;
  std::mutex mu;  // guards current_settings; never held across another lock
  AppSettings current_settings;
  bool sync_autostart = true;
};

// Where start with Windows lives.
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValueName = "ZOV_AVODUZ";

std::string default_update_server_url();
AppSettings default_app_settings();

// Writers: compact for answers and events, pretty (2-space indent, no final
// newline) for the file.
json::Json app_settings_to_json(const AppSettings& s);
std::string serialize_app_settings(const AppSettings& s);
Result<std::string> serialize_app_settings_pretty(const AppSettings& s);
std::string app_settings_response_body(AppSettings s);

// Readers, one behaviour in three forms.
std::optional<std::size_t> app_settings_field_index(std::string_view key);
Result<AppSettings> visit_app_settings_map(const json::Value& object);
Result<AppSettings> visit_app_settings_seq(const json::Value& array);
Result<AppSettings> parse_app_settings_arg(const json::Value& value);
Result<AppSettings> deserialize_app_settings(std::string_view text);

std::string normalize_schedule_time(std::string_view text);
AppSettings clone_app_settings(const AppSettings& s);

std::shared_ptr<SettingsStore> init_settings();
std::shared_ptr<SettingsStore> load_settings(const std::filesystem::path& settings_path,
                                             const std::filesystem::path& reports_dir, bool sync);

AppSettings get_app_settings(SettingsStore& store);
Result<AppSettings> apply_settings(SettingsStore& store, AppSettings next);
Result<AppSettings> set_autostart(SettingsStore& store, bool enable);
// The caller holds store.mu (or owns a record not yet shared).
Status save_settings_file(const SettingsStore& store, const AppSettings& s);
// Registry: writes or deletes the Run value; answers its presence afterwards.
Result<bool> apply_autostart_registry(bool enable);

// The locked update of the scheduled tasks: `change` edits the stored record
// under the lock, the file is saved while the lock is still held, and the
// stored record is answered (or the file error; the new values stay in memory).
template <class Change>
Result<AppSettings> update_settings_locked(SettingsStore& store, Change&& change) {
  std::lock_guard lock(store.mu);
  change(store.current_settings);
  auto saved = save_settings_file(store, store.current_settings);
  if (!saved) return fail(saved.error());
  return clone_app_settings(store.current_settings);
}

}  // namespace zov::app
