#include "settings_mod/settings.hpp"

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "platform/env.hpp"
#include "support/fake_registry.hpp"
#include "support/scratch.hpp"

using namespace zov;
using namespace zov::settings;
using zov::test::FakeRegistry;
using zov::test::read_text;
using zov::test::ScopedRegistry;
using zov::test::TempDir;
using zov::test::write_text;

namespace {

constexpr const char* kDefaultFileBody =
    "{\n"
    "  \"autoStartWindows\": false,\n"
    "  \"autoStartBlackbox\": true,\n"
    "  \"scheduleEnabled\": false,\n"
    "  \"scheduleMode\": \"on_boot\",\n"
    "  \"scheduleTime\": \"09:00\",\n"
    "  \"scheduleWeekday\": 1,\n"
    "  \"taskLogCheck\": true,\n"
    "  \"taskSafeClean\": false,\n"
    "  \"taskSaveReport\": true,\n"
    "  \"lastRunAt\": null,\n"
    "  \"lastRunSummary\": null,\n"
    "  \"lastReportPath\": null,\n";

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() : scoped_(registry_) { registry_.create_key(platform::RegHive::CurrentUser, kRunKey); }

  std::filesystem::path settings_path() const { return dir_.path() / "settings.json"; }
  std::filesystem::path reports() const { return dir_.path() / "scheduled_reports"; }
  std::shared_ptr<SettingsStore> load(bool sync = true) { return load_settings(settings_path(), reports(), sync); }
  std::string reports_text() const { return reports().string(); }

  // The record a valid file holds: not the defaults, so that a file read
  // shows apart from one refused.
  static AppSettings file_record() {
    AppSettings s = default_app_settings();
    s.auto_start_blackbox = false;
    s.schedule_mode = "daily";
    s.reports_dir = "x";
    return s;
  }
  // A file as the writer writes a record.
  static std::string file_of(const AppSettings& s) { return rec::to_text(s); }
  // The record's file with members of its own put first (a key twice, a key unknown).
  static std::string with_leading(const AppSettings& s, std::string_view members) {
    const std::string text = rec::to_text(s);
    return "{" + std::string(members) + "," + text.substr(1);
  }
  // The record's file with one member holding what no record can.
  static std::string with_member(const AppSettings& s, const char* key, json::Json value) {
    json::Json j = rec::write(s);
    j[key] = std::move(value);
    return json::dump_compact(j);
  }

  TempDir dir_;
  FakeRegistry registry_;
  ScopedRegistry scoped_;
};

TEST_F(SettingsTest, FreshFolderGivesDefaultsAndCreatesNoFile) {
  auto store = load();
  const AppSettings s = get_app_settings(*store);
  AppSettings expected = default_app_settings();
  expected.reports_dir = reports_text();
  EXPECT_EQ(s, expected);
  EXPECT_EQ(s.update_server_url, "https://updates.zov-avoduz.example/latest.json");
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
  EXPECT_TRUE(std::filesystem::is_directory(reports()));
}

TEST_F(SettingsTest, SaveWritesTheExactFileForm) {
  auto store = load();
  auto saved = apply_settings(*store, default_app_settings());
  ASSERT_TRUE(saved.ok()) << saved.error();
  const std::string expected = std::string(kDefaultFileBody) + "  \"reportsDir\": " +
                               json::dump_compact(json::Json(reports_text())) +
                               ",\n"
                               "  \"updateServerUrl\": \"https://updates.zov-avoduz.example/latest.json\",\n"
                               "  \"autoCheckUpdates\": true\n"
                               "}";
  EXPECT_EQ(read_text(settings_path()), expected);
  // Nothing but the file itself is left beside it (the temporary file was renamed).
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"scheduled_reports", "settings.json"}));
  // And it loads back to the same record.
  EXPECT_EQ(get_app_settings(*load()), saved.value());
}

TEST_F(SettingsTest, BrokenFilesGiveDefaultsAndStayUntouched) {
  const AppSettings record = file_record();
  const std::string valid = file_of(record);
  ASSERT_TRUE(deserialize_app_settings(valid).ok());
  write_text(settings_path(), valid);
  EXPECT_EQ(get_app_settings(*load()).schedule_mode, "daily");
  const std::string cases[] = {
      with_member(record, "scheduleWeekday", 256),                   // out of u8 range
      with_leading(record, R"("taskLogCheck":true)"),                // duplicate key
      "\xEF\xBB\xBF" + valid,                                        // byte-order mark
      valid + " x",                                                  // trailing text
      valid + "\n{}",                                                // a second value
      R"({"autoStartWindows":false})",                               // required keys missing
      with_member(record, "updateServerUrl", nullptr),               // null is not a text here
      with_leading(record, R"("scheduleWeekday":1.0)"),              // duplicate and a fraction
      "not json",
      "{\"scheduleMode\":\"\xFF\"}",                                 // not UTF-8
  };
  for (const auto& body : cases) {
    write_text(settings_path(), body);
    auto s = get_app_settings(*load());
    EXPECT_EQ(s.schedule_mode, "on_boot") << body;
    EXPECT_EQ(s.reports_dir, reports_text()) << body;
    EXPECT_TRUE(s.auto_start_blackbox) << body;
    EXPECT_EQ(read_text(settings_path()), body);
  }
  // Unknown keys and trailing white space are fine.
  write_text(settings_path(), with_leading(record, R"("somethingElse":[1,{"a":null}],"scheduleMode":"weekly")") + " \r\n\t");
  // (the extra scheduleMode is a duplicate: defaults)
  EXPECT_EQ(get_app_settings(*load()).schedule_mode, "on_boot");
  AppSettings weekly = record;
  weekly.schedule_mode = "weekly";
  write_text(settings_path(), with_leading(weekly, R"("somethingElse":[1,{"a":null}])") + " \r\n\t");
  EXPECT_EQ(get_app_settings(*load()).schedule_mode, "weekly");

  // A settings.json that opens but fails its first read (a folder): defaults,
  // and the folder is left as it is.
  std::filesystem::remove(settings_path());
  std::filesystem::create_directories(settings_path() / "inside");
  auto s = get_app_settings(*load());
  EXPECT_EQ(s.schedule_mode, "on_boot");
  EXPECT_TRUE(s.auto_start_blackbox);
  EXPECT_TRUE(std::filesystem::is_directory(settings_path() / "inside"));
}

TEST_F(SettingsTest, LoadingNormalisesWithoutRewriting) {
  AppSettings stored = file_record();
  stored.update_server_url = " http://127.0.0.1:8787/latest.json ";
  stored.schedule_time = "9:5";
  stored.schedule_mode = "Daily";
  stored.schedule_weekday = 0;
  const std::string body = file_of(stored);
  write_text(settings_path(), body);
  auto s = get_app_settings(*load());
  EXPECT_EQ(s.schedule_time, "09:05");
  EXPECT_EQ(s.schedule_mode, "Daily");  // only a save turns it into on_boot
  EXPECT_EQ(s.schedule_weekday, 1);
  EXPECT_EQ(s.update_server_url, default_update_server_url());
  EXPECT_EQ(s.reports_dir, reports_text());
  EXPECT_EQ(read_text(settings_path()), body);

  AppSettings mirror = file_record();
  mirror.update_server_url = " https://mirror.example/latest.json ";
  write_text(settings_path(), file_of(mirror));
  EXPECT_EQ(get_app_settings(*load()).update_server_url, " https://mirror.example/latest.json ");
  AppSettings blank = file_record();
  blank.update_server_url = "   ";
  write_text(settings_path(), file_of(blank));
  EXPECT_EQ(get_app_settings(*load()).update_server_url, default_update_server_url());
  AppSettings weekday255 = file_record();
  weekday255.schedule_weekday = 255;
  write_text(settings_path(), file_of(weekday255));
  EXPECT_EQ(get_app_settings(*load()).schedule_weekday, 7);
}

TEST_F(SettingsTest, SavingNormalisesWhatThePageSends) {
  auto store = load();
  AppSettings in = default_app_settings();
  in.schedule_mode = "Daily";
  in.schedule_time = " 23:59 ";
  in.schedule_weekday = 8;
  in.reports_dir = "C:\\elsewhere";
  in.update_server_url = "  http://127.0.0.1:8787/latest.json  ";
  auto saved = apply_settings(*store, in);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->schedule_mode, "on_boot");
  EXPECT_EQ(saved->schedule_time, "23:59");
  EXPECT_EQ(saved->schedule_weekday, 7);
  EXPECT_EQ(saved->reports_dir, reports_text());
  EXPECT_EQ(saved->update_server_url, "http://127.0.0.1:8787/latest.json");  // kept on save...
  EXPECT_EQ(get_app_settings(*load()).update_server_url, default_update_server_url());  // ...replaced on load

  for (const char* mode : {"daily", "weekly"}) {
    in.schedule_mode = mode;
    EXPECT_EQ(apply_settings(*store, in)->schedule_mode, mode);
  }
  in.update_server_url = "   ";
  EXPECT_EQ(apply_settings(*store, in)->update_server_url, default_update_server_url());
}

// The update check saves the field before it checks: a URL it refuses must
// leave the stored one, the file and the Run value as they were.
TEST_F(SettingsTest, AManifestUrlTheCheckRefusesIsNotStored) {
  auto store = load();
  AppSettings good = default_app_settings();
  good.update_server_url = "http://127.0.0.1:8787/manifest.json";
  ASSERT_TRUE(apply_settings(*store, good).ok());
  const std::string before_file = read_text(settings_path());
  const AppSettings before = get_app_settings(*store);

  for (const char* url : {"notaurl", "  notaurl  ", "HTTP://127.0.0.1/latest.json", "Https://127.0.0.1/latest.json",
                          "ftp://127.0.0.1/latest.json", "127.0.0.1:8787/latest.json", "//127.0.0.1/latest.json"}) {
    AppSettings in = default_app_settings();
    in.update_server_url = url;
    in.auto_start_windows = true;  // would be written first, were the save going ahead
    in.schedule_enabled = true;
    auto r = apply_settings(*store, in);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.error(), "업데이트 서버 URL은 http:// 또는 https:// 로 시작해야 합니다.") << url;
    EXPECT_EQ(get_app_settings(*store), before) << url;
    EXPECT_EQ(read_text(settings_path()), before_file) << url;
    EXPECT_EQ(registry_.string_value(platform::RegHive::CurrentUser, kRunKey, kRunValueName), std::nullopt) << url;
  }
  EXPECT_EQ(get_app_settings(*load()).update_server_url, "http://127.0.0.1:8787/manifest.json");

  // Both schemes pass, padded or not; an empty field still means the default endpoint.
  for (const char* url : {"https://127.0.0.1/latest.json", " http://127.0.0.1/latest.json\t"}) {
    AppSettings in = default_app_settings();
    in.update_server_url = url;
    auto r = apply_settings(*store, in);
    ASSERT_TRUE(r.ok()) << url << ": " << r.error();
    EXPECT_EQ(r->update_server_url, std::string(text::trim(url)));
  }
}

TEST_F(SettingsTest, LastRunFieldsAreKeptUnlessReplaced) {
  auto store = load();
  {
    std::lock_guard lock(store->mu);
    store->current_settings.last_run_at = "2024-01-01 09:00:00";
    store->current_settings.last_run_summary = "요약";
  }
  AppSettings in = default_app_settings();
  in.last_run_summary = "새 요약";
  auto saved = apply_settings(*store, in);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->last_run_at, "2024-01-01 09:00:00");
  EXPECT_EQ(saved->last_run_summary, "새 요약");
  EXPECT_EQ(saved->last_report_path, std::nullopt);
}

TEST(ScheduleTime, Normalisation) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"9:5", "09:05"},       {" 23:59 ", "23:59"},  {"+1:+2", "01:02"},   {"007:05", "07:05"},
      {"00:00", "00:00"},     {"24:00", "09:00"},    {"12:60", "09:00"},   {"9", "09:00"},
      {"9:05:00", "09:00"},   {"9 :05", "09:00"},    {"-1:00", "09:00"},   {"", "09:00"},
      {"+:05", "09:00"},      {":", "09:00"},        {"4294967296:00", "09:00"}, {"1a:00", "09:00"},
      {"\xE3\x80\x80" "7:30", "07:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_schedule_time(c.in), c.out) << c.in;
}

TEST_F(SettingsTest, StartWithWindowsWritesAndRemovesTheRunValue) {
  auto store = load();
  AppSettings in = default_app_settings();
  in.auto_start_windows = true;
  auto saved = apply_settings(*store, in);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->auto_start_windows);
  auto exe = platform::current_exe();
  ASSERT_TRUE(exe.ok());
  EXPECT_EQ(registry_.string_value(platform::RegHive::CurrentUser, kRunKey, kRunValueName),
            "\"" + exe.value().string() + "\" --tray");

  auto off = set_autostart(*store, false);
  ASSERT_TRUE(off.ok());
  EXPECT_FALSE(off->auto_start_windows);
  EXPECT_EQ(registry_.string_value(platform::RegHive::CurrentUser, kRunKey, kRunValueName), std::nullopt);
  EXPECT_NE(read_text(settings_path()).find("\"autoStartWindows\": false"), std::string::npos);

  // A delete that fails leaves the value: the answer follows the registry, not the request.
  ASSERT_TRUE(set_autostart(*store, true).ok());
  registry_.fail_delete_with = platform::win32::kAccessDenied;
  in.auto_start_windows = false;
  auto still_on = apply_settings(*store, in);
  ASSERT_TRUE(still_on.ok());
  EXPECT_TRUE(still_on->auto_start_windows);
}

TEST_F(SettingsTest, ReadsFollowTheRegistry) {
  auto store = load();
  EXPECT_FALSE(get_app_settings(*store).auto_start_windows);
  ASSERT_TRUE(apply_autostart_registry(true).ok());  // changed outside the store
  EXPECT_TRUE(get_app_settings(*store).auto_start_windows);
  EXPECT_TRUE(get_app_settings(*load()).auto_start_windows);
}

TEST_F(SettingsTest, FailedRegistryWriteChangesNeitherFileNorMemory) {
  auto store = load();
  ASSERT_TRUE(apply_settings(*store, default_app_settings()).ok());
  const std::string before_file = read_text(settings_path());
  const AppSettings before = get_app_settings(*store);

  registry_.fail_set_with = platform::win32::kAccessDenied;
  AppSettings in = default_app_settings();
  in.auto_start_windows = true;
  in.schedule_enabled = true;
  auto r = apply_settings(*store, in);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "레지스트리 값 저장 실패 (Win32 오류 5)");
  EXPECT_EQ(read_text(settings_path()), before_file);
  EXPECT_EQ(get_app_settings(*store), before);
}

TEST_F(SettingsTest, MissingRunKeyFailsWithTheKeyOpenSentence) {
  FakeRegistry empty;  // not even the Run key
  ScopedRegistry scoped(empty);
  auto store = load();
  AppSettings in = default_app_settings();
  in.auto_start_windows = true;
  auto r = apply_settings(*store, in);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "레지스트리 키 열기 실패 (Win32 오류 2)");
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
}

TEST_F(SettingsTest, FileErrorKeepsMemoryButNotTheRegistryChange) {
  auto store = load();
  std::filesystem::create_directories(settings_path());  // a folder where the file should be
  AppSettings in = default_app_settings();
  in.auto_start_windows = true;
  in.schedule_enabled = true;
  auto r = apply_settings(*store, in);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("설정 파일 저장 실패: ", 0), 0u) << r.error();
  EXPECT_FALSE(get_app_settings(*store).schedule_enabled);
  EXPECT_TRUE(get_app_settings(*store).auto_start_windows);  // the registry step stays
}

TEST(SettingsReaders, ArrayFormByPosition) {
  const std::string first13 =
      R"([true,false,true,"weekly","10:30",3,false,true,false,"2024-01-01 00:00:00",null,null,"r")";
  auto r13 = deserialize_app_settings(first13 + "]");
  ASSERT_TRUE(r13.ok()) << r13.error();
  EXPECT_TRUE(r13->auto_start_windows);
  EXPECT_EQ(r13->schedule_mode, "weekly");
  EXPECT_EQ(r13->schedule_weekday, 3);
  EXPECT_EQ(r13->last_run_at, "2024-01-01 00:00:00");
  EXPECT_EQ(r13->update_server_url, default_update_server_url());
  EXPECT_TRUE(r13->auto_check_updates);

  auto r15 = deserialize_app_settings(first13 + R"(,"https://u.example/latest.json",false])");
  ASSERT_TRUE(r15.ok());
  EXPECT_FALSE(r15->auto_check_updates);

  EXPECT_EQ(deserialize_app_settings(R"([true,false,true,"weekly","10:30",3,false,true,false,null,null,null])").error(),
            "invalid length 12, expected struct AppSettings with 15 elements");
  EXPECT_FALSE(deserialize_app_settings(first13 + R"(,"u",true,1])").ok());
  auto as_arg = parse_app_settings_arg(json::parse("\"x\"").value());
  EXPECT_EQ(as_arg.error(), "invalid type: string \"x\", expected struct AppSettings");
}

TEST(SettingsWriters, CompactAnswerInKeyOrder) {
  AppSettings s = default_app_settings();
  s.reports_dir = "C:\\r";
  s.last_run_summary = "정상";
  EXPECT_EQ(serialize_app_settings(s),
            R"({"autoStartWindows":false,"autoStartBlackbox":true,"scheduleEnabled":false,"scheduleMode":"on_boot",)"
            R"("scheduleTime":"09:00","scheduleWeekday":1,"taskLogCheck":true,"taskSafeClean":false,)"
            R"("taskSaveReport":true,"lastRunAt":null,"lastRunSummary":"정상","lastReportPath":null,)"
            R"("reportsDir":"C:\\r","updateServerUrl":"https://updates.zov-avoduz.example/latest.json",)"
            R"("autoCheckUpdates":true})");
  for (std::size_t i = 0; i < 15; ++i) {
    const auto key = json::parse(serialize_app_settings(s)).value().members[i].first;
    EXPECT_EQ(app_settings_field_index(key), i);
  }
  EXPECT_EQ(app_settings_field_index("AutoStartWindows"), std::nullopt);
}

}  // namespace
