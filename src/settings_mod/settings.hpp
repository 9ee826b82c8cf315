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
#include "common/record.hpp"
#include "common/result.hpp"

namespace zov::settings {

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

  // What a reader starts from: the defaults, so that the keys that may be
  // left out (the last three texts, the update server, the update check)
  // keep them.
  static AppSettings read_defaults();

  static constexpr auto fields() {
    using R = AppSettings;
    return rec::table(
        "AppSettings", rec::field("autoStartWindows", &R::auto_start_windows),
        rec::field("autoStartBlackbox", &R::auto_start_blackbox), rec::field("scheduleEnabled", &R::schedule_enabled),
        rec::field("scheduleMode", &R::schedule_mode), rec::field("scheduleTime", &R::schedule_time),
        rec::field("scheduleWeekday", &R::schedule_weekday), rec::field("taskLogCheck", &R::task_log_check),
        rec::field("taskSafeClean", &R::task_safe_clean), rec::field("taskSaveReport", &R::task_save_report),
        rec::field("lastRunAt", &R::last_run_at), rec::field("lastRunSummary", &R::last_run_summary),
        rec::field("lastReportPath", &R::last_report_path), rec::field("reportsDir", &R::reports_dir),
        rec::defaulted("updateServerUrl", &R::update_server_url),
        rec::defaulted("autoCheckUpdates", &R::auto_check_updates));
  }
};

struct SettingsStore {
  std::filesystem::path settings_path;
  std::filesystem::path reports_dir;
  std::mutex mu;  // guards current_settings; never held across another lock
  AppSettings current_settings;
  bool sync_autostart = true;
};

// The event the page hears after any change of the record, with the whole record.
inline constexpr std::string_view kEventSettingsChanged = "settings-changed";

// Where start with Windows lives.
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValueName = "ZOV_AVODUZ";

std::string default_update_server_url();
AppSettings default_app_settings();

// The record's field table gives both forms: compact for answers and
// events, pretty (2-space indent, no final newline) for the file.
std::string serialize_app_settings(const AppSettings& s);
Result<std::string> serialize_app_settings_pretty(const AppSettings& s);

// The strict reader (object or array form) over a value or a file's text.
std::optional<std::size_t> app_settings_field_index(std::string_view key);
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

}  // namespace zov::settings
