#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "common/json_read.hpp"
#include "common/text.hpp"
#include "monitor/sensors.hpp"
#include "platform/wmi.hpp"
#include "support/pinned_tz.hpp"
#include "support/scratch.hpp"

namespace zov::monitor {
namespace {

using platform::WmiRow;
using platform::WmiValue;

// Answers by class name (the word after FROM); a class without an entry has no rows.
class FakeWmi final : public platform::WmiClient {
 public:
  std::map<std::string, std::vector<WmiRow>> answers;
  std::vector<std::string> asked;
  // The class name is what follows the last space, so the fake only suits queries that end with
  // it; a WHERE clause would be looked up by its last word. The request is logged before the
  // lookup, which means that classes without rows show up in the log too. It never returns the
  // error alternative.
  std::variant<std::vector<WmiRow>, platform::WmiError> query(std::string_view ns, std::string_view wql) override {
    std::string q(wql);
    std::string cls = q.substr(q.rfind(' ') + 1);
    asked.push_back(std::string(ns) + "|" + cls);
    auto it = answers.find(cls);
    if (it == answers.end()) return std::vector<WmiRow>{};
    return it->second;
  }
};

// Points the global client at the fake for the length of a scope and clears the sensor caches at
// both ends, so no cached value crosses from one test into another. Only a pointer is handed over:
// declare the fake first, so that it is destroyed after this object has taken the pointer away.
class WmiOverride {
 public:
  explicit WmiOverride(platform::WmiClient& c) {
    platform::set_wmi_client_for_tests(&c);
    reset_sensor_caches_for_tests();
  }
  ~WmiOverride() {
    platform::set_wmi_client_for_tests(nullptr);
    reset_sensor_caches_for_tests();
  }
};

// Each value becomes a row of its own holding the single property, as if WMI had reported that
// many instances of the class.
std::vector<WmiRow> rows_of(const char* prop, std::vector<WmiValue> values) {
  std::vector<WmiRow> rows;
  for (auto& v : values) rows.push_back(WmiRow{{prop, v}});
  return rows;
}

// The order of the fields is name, temperature, power draw, power limit, utilisation, fan. A
// figure that reads [N/A] leaves only its own member empty; the rest of the line still counts.
TEST(NvidiaSmiLine, FieldsAndRefusals) {
  auto g = parse_nvidia_smi_line("NVIDIA GeForce RTX 3080, 55, 120.5, [N/A], 30, 40");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "NVIDIA GeForce RTX 3080");
  EXPECT_EQ(g->temperature_c, 55.0f);
  EXPECT_EQ(g->power_draw_w, 120.5f);
  EXPECT_FALSE(g->power_limit_w);
  EXPECT_EQ(g->utilization_pct, 30.0f);
  EXPECT_EQ(g->fan_pct, 40.0f);

  // Six fields are the minimum and anything after them is ignored, so the fan figure here is 5 and
  // the junk does no harm. Five fields are refused, and so is a name that is blank once trimmed.
  auto seven = parse_nvidia_smi_line("GPU,1,2,3,4,5,junk");
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->fan_pct, 5.0f);
  EXPECT_FALSE(parse_nvidia_smi_line("GPU,1,2,3,4"));
  EXPECT_FALSE(parse_nvidia_smi_line(" ,1,2,3,4,5"));
  EXPECT_FALSE(parse_nvidia_smi_line(""));
}

TEST(NvidiaSmiLine, CsvValues) {
  const struct {
    const char* field;
    std::optional<float> value;
  } cases[] = {
      {"55", 55.0f},   {" 12.5 ", std::nullopt},  // the line splitter trims, the field reader does not
      {"-3.5", -3.5f}, {"+7", 7.0f},
      {"1e2", 100.0f}, {"[N/A]", std::nullopt},
      {"N/A", std::nullopt}, {"n/a", std::nullopt},
      {"[Not Supported]", std::nullopt}, {"Not Supported", std::nullopt},
      {"", std::nullopt}, {"12,5", std::nullopt},
      {"abc", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"12.5W", std::nullopt},
  };
  // The expected value is an optional, so a refusal and a number are compared the same way.
  // Infinity and NaN are refused although a float parser could accept them.
  for (const auto& c : cases) EXPECT_EQ(parse_gpu_csv_value(c.field), c.value) << c.field;
  // A field with a comma never reaches the reader whole: the line splits there.
  auto g = parse_nvidia_smi_line("GPU, 12,5, 1, 2, 3");
  // The split gives GPU, 12, 5, 1, 2, 3. That is six fields, so the line is accepted with
  // temperature 12, and the stray 5 moves into the power draw.
  ASSERT_TRUE(g);
  EXPECT_EQ(g->temperature_c, 12.0f);
}

TEST(NvidiaSmiLine, FirstParsableLineOfTheOutput) {
  // The first line has too few fields and the second has an empty name, so A is the first that
  // parses and B is not reached. The fan value 5 also shows that the carriage return is removed,
  // since the field reader refuses trailing characters.
  auto g = first_gpu_line("garbage\r\n,1,2,3,4,5\r\nA, 1, 2, 3, 4, 5\r\nB, 9, 9, 9, 9, 9\n");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "A");
  EXPECT_EQ(g->fan_pct, 5.0f);
  EXPECT_FALSE(first_gpu_line("no\nvalues here\n"));
}

// Rows are converted by subtracting 273.15, and the highest one in range wins. The limits are
// themselves refused: 273.15 gives 0 °C and 413.15 gives 140 °C. In the last case 500 K and 200 K
// fall outside, which leaves 300 - 273.15 = 26.85, rounded to 26.9.
TEST(ThermalZone, KelvinRowsFilteredAndRounded) {
  const struct {
    std::vector<double> kelvin;
    std::optional<float> c;
  } cases[] = {
      {{273.15}, std::nullopt}, {{413.15}, std::nullopt}, {{313.15}, 40.0f},
      {{310.15, 320.15}, 47.0f}, {{}, std::nullopt},       {{300.0, 500.0, 200.0}, 26.9f},
  };
  for (const auto& c : cases) {
    auto got = thermal_c_from_kelvin(c.kelvin);
    // This must be an ASSERT: when the two sides disagree about having a value, the comparison
    // below would read an empty optional.
    ASSERT_EQ(got.has_value(), c.c.has_value());
    if (got) EXPECT_FLOAT_EQ(*got, *c.c);
  }
}

TEST(ThermalZone, ReadsThePerformanceClassThenTheAcpiClass) {
  FakeWmi wmi;
  WmiOverride scoped(wmi);
  wmi.answers["Win32_PerfFormattedData_Counters_ThermalZoneInformation"] =
      rows_of("Temperature", {WmiValue(std::uint32_t{310}), WmiValue(std::uint32_t{320})});
  auto c = read_thermal_zone_c();
  ASSERT_TRUE(c);
  // This class reports whole kelvin, so the warmer row gives 320 - 273.15 = 46.85, rounded to
  // 46.9.
  EXPECT_FLOAT_EQ(*c, 46.9f);

  wmi.answers.clear();
  // The second class counts in tenths of a kelvin: 3132 is 313.2 K, which is 40.05 °C and rounds
  // to 40.1. Reading it with the scale of the first class would put it far out of range.
  wmi.answers["MSAcpi_ThermalZoneTemperature"] = rows_of("CurrentTemperature", {WmiValue(std::uint32_t{3132})});
  c = read_thermal_zone_c();
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(*c, 40.1f);
  // The last request shows both that the fallback was reached and that it went to its own
  // namespace.
  EXPECT_EQ(wmi.asked.back(), "ROOT\\WMI|MSAcpi_ThermalZoneTemperature");

  wmi.answers.clear();
  EXPECT_FALSE(read_thermal_zone_c());
}

TEST(GpuFallback, NameAndUtilisationFromWmi) {
  // The highest engine value within 0 to 100 is taken, not the sum: 101 is dropped and 57.86
  // rounds to 57.9. With nothing but out-of-range values or NaN there is no result, rather than
  // zero.
  EXPECT_EQ(gpu_util_from_values({12.34, 57.86, 101}), 57.9f);
  EXPECT_FALSE(gpu_util_from_values({-1, 101, std::nan("")}));
  EXPECT_EQ(pick_gpu_name({"Microsoft Basic Display Adapter", "NVIDIA T4"}), "NVIDIA T4");
  EXPECT_FALSE(pick_gpu_name({"MICROSOFT BASIC DISPLAY ADAPTER", "microsoft basic display"}));

  FakeWmi wmi;
  WmiOverride scoped(wmi);
  // PATH is overridden for the whole test, because a GPU tool found on the machine could otherwise
  // answer in place of the WMI rows.
  test::ScopedEnv no_path("PATH", std::string());
  // The blank name is passed over and the next one is trimmed before use.
  wmi.answers["Win32_VideoController"] = rows_of("Name", {WmiValue(" "), WmiValue("  AMD Radeon  ")});
  wmi.answers["Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine"] =
      rows_of("UtilizationPercentage", {WmiValue(std::uint64_t{12}), WmiValue("57.86"), WmiValue(std::uint64_t{101})});
  // The engine figures arrive as integers and as text, and both kinds are read. WMI supplies only
  // a name and a utilisation here, so temperature, power and fan stay empty.
  auto g = sample_gpu();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "AMD Radeon");
  EXPECT_EQ(g->utilization_pct, 57.9f);
  EXPECT_FALSE(g->temperature_c);
  EXPECT_FALSE(g->power_draw_w);
  EXPECT_FALSE(g->fan_pct);
}

TEST(GpuFallback, OnlyBasicDisplayAdaptersGiveNoReading) {
  FakeWmi wmi;
  WmiOverride scoped(wmi);
  test::ScopedEnv no_path("PATH", std::string());
  wmi.answers["Win32_VideoController"] = rows_of("Name", {WmiValue("Microsoft Basic Display Adapter")});
  // Without an acceptable name there is no reading at all, not one with an empty name.
  EXPECT_FALSE(sample_gpu());
  EXPECT_FALSE(query_gpu_name());
}

// The name filter ignores ASCII case and drops a name that is exactly "idle" or that contains
// "system idle". The full-width spelling is not folded, so it wins with 1% while the filtered
// entries show 70% and more. Names are not trimmed either, which is why "idle " with a trailing
// space counts.
TEST(TopProcess, TheBusiestQualifyingProcess) {
  using platform::ProcessEntry;
  const struct {
    const char* name;
    std::vector<ProcessEntry> table;
    // The process figure is divided by this number, with 0 treated as 1. For example 49.6 / 4 =
    // 12.4 shows as 12%, and 50 / 4 = 12.5 also shows as 12%, because an exact half goes to the
    // even side.
    std::size_t cpus;
    // A lone dash is the text when no process qualifies.
    std::string text;
  } cases[] = {
      {"share and memory", {{1234, "game.exe", 49.6f, 640ull << 20}}, 4, "game.exe (12% · 640 MB)"},
      {"an exact half goes to the even neighbour", {{1234, "a.exe", 50.0f, 0}}, 4, "a.exe (12% · 0 MB)"},
      {"idle and low ids never count",
       {{0, "System Idle Process", 90.0f, 0}, {4, "System", 50.0f, 1ull << 30}, {8, "Idle", 99.0f, 0}},
       2,
       "-"},
      {"an equal score keeps the earlier process", {{10, "first", 0.0f, 100ull << 20}, {11, "second", 0.0f, 100ull << 20}},
       1, "first (0% · 100 MB)"},
      {"1% of CPU outweighs 9,999 MB", {{10, "big", 0.0f, 9999ull << 20}, {11, "busy", 1.0f, 0}}, 1, "busy (1% · 0 MB)"},
      {"share capped at 100", {{10, "hog", 500.0f, 0}}, 1, "hog (100% · 0 MB)"},
      {"no processor entry counts as one", {{10, "p", 30.0f, 0}}, 0, "p (30% · 0 MB)"},
      {"idle names in any case, ASCII or not",
       {{10, "IDLE", 90.0f, 0}, {11, "my SYSTEM idle helper", 80.0f, 0}, {12, "Ünïcode System IDLE", 70.0f, 0},
        {13, "ＩＤＬＥ", 1.0f, 0}},
       1,
       "ＩＤＬＥ (1% · 0 MB)"},
      {"a name that only starts like idle counts", {{10, "Idler", 5.0f, 0}, {11, "idle ", 50.0f, 0}}, 1,
       "idle  (50% · 0 MB)"},
  };
  for (const auto& c : cases) EXPECT_EQ(top_process_text(c.table, c.cpus), c.text) << c.name;
}

TEST(SampleFigures, RoundingRules) {
  EXPECT_EQ(round1_f32(12.34f), 12.3f);
  EXPECT_EQ(round1_f32(12.35f), 12.4f);  // 123.5 in f32, half away from zero
  // -0.25 times ten is -2.5, and the half goes away from zero to -3, unlike the even rounding of
  // the process share.
  EXPECT_EQ(round1_f32(-0.25f), -0.3f);
  // The arguments are total and available memory, so (1000 - 250) / 1000 gives 75%. A total of
  // zero gives 0 instead of a division by zero, and more available than total gives 0 instead of
  // an unsigned wrap-around.
  EXPECT_EQ(mem_used_pct(0, 0), 0.0f);
  EXPECT_EQ(mem_used_pct(1000, 250), 75.0f);
  EXPECT_EQ(mem_used_pct(3, 2), 33.3f);
  EXPECT_EQ(mem_used_pct(100, 200), 0.0f);
}

// Power draw, power limit, utilisation and fan are left unset on purpose: the record tests need
// them as nulls. A value changed here must also be changed in the JSON texts below, which spell
// out the same sample by hand.
LiveSensorSample full_sample() {
  LiveSensorSample s;
  s.timestamp = "2025-03-14 09:30:05";
  // These milliseconds are 00:30:05 UTC, nine hours behind the text above. The reader accepts the
  // pair, so it does not check one against the other.
  s.timestamp_ms = 1741912205000;
  s.cpu_usage_pct = 12.3f;
  s.cpu_freq_mhz = 3600;
  s.mem_used_pct = 45.6f;
  s.mem_used_mb = 7300;
  s.thermal_zone_c = 40.0f;
  s.gpu_name = "RTX";
  s.gpu_temp_c = 55.5f;
  s.top_process = "game.exe (12% · 640 MB)";
  return s;
}

TEST(SampleRecord, FourteenKeysInOrderWithNulls) {
  const std::string line = serialize_live_sensor_sample(full_sample());
  // The whole text is compared, which fixes the key order, the explicit nulls and the form of the
  // numbers: 40 keeps its ".0", and 12.3f is written in short form, not as the longer double
  // nearest to it.
  EXPECT_EQ(line,
            "{\"timestamp\":\"2025-03-14 09:30:05\",\"timestampMs\":1741912205000,\"cpuUsagePct\":12.3,"
            "\"cpuFreqMhz\":3600,\"memUsedPct\":45.6,\"memUsedMb\":7300,\"thermalZoneC\":40.0,\"gpuName\":\"RTX\","
            "\"gpuTempC\":55.5,\"gpuPowerW\":null,\"gpuPowerLimitW\":null,\"gpuUtilPct\":null,\"gpuFanPct\":null,"
            "\"topProcess\":\"game.exe (12% · 640 MB)\"}");
  auto back = deserialize_live_sensor_sample(line);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back.value(), full_sample());
}

// JSON has no spelling for NaN or infinity, and these two figures are not optional. They come back
// as 0, so one bad reading does not cost the whole line.
TEST(SampleRecord, ANonFiniteCpuOrMemoryFigureStillMakesAReadableLine) {
  LiveSensorSample s = full_sample();
  s.cpu_usage_pct = std::numeric_limits<float>::quiet_NaN();
  s.mem_used_pct = std::numeric_limits<float>::infinity();
  auto back = deserialize_live_sensor_sample(serialize_live_sensor_sample(s));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back.value().cpu_usage_pct, 0.0f);
  EXPECT_EQ(back.value().mem_used_pct, 0.0f);
}

TEST(SampleRecord, ReaderRequiredOptionalArrayAndRefusals) {
  const std::vector<std::pair<std::string, std::string>> members = {
      {"timestamp", "\"2025-03-14 09:30:05\""}, {"timestampMs", "1741912205000"}, {"cpuUsagePct", "12.3"},
      {"cpuFreqMhz", "3600"}, {"memUsedPct", "45.6"}, {"memUsedMb", "7300"}, {"thermalZoneC", "40.0"},
      {"gpuName", "\"RTX\""}, {"gpuTempC", "55.5"}, {"gpuPowerW", "null"}, {"gpuPowerLimitW", "null"},
      {"gpuUtilPct", "null"}, {"gpuFanPct", "null"}, {"topProcess", "\"game.exe (12% · 640 MB)\""}};
  // Builds the object from the table with one key left out. A key that matches nothing, such as
  // the empty one used for the base text, leaves all fourteen in. The size test puts a comma
  // before each member but the first one written.
  auto without = [&](const std::string& key) {
    std::string out = "{";
    for (const auto& [k, v] : members) {
      if (k == key) continue;
      if (out.size() > 1) out += ",";
      out += "\"" + k + "\":" + v;
    }
    return out + "}";
  };
  const std::string base = without("");
  ASSERT_TRUE(deserialize_live_sensor_sample(base));
  EXPECT_FALSE(deserialize_live_sensor_sample(without("topProcess")));
  EXPECT_FALSE(deserialize_live_sensor_sample(without("timestampMs")));
  // An absent optional member reads the same as null, whereas the timestamp and the top process
  // are required.
  auto no_fan = deserialize_live_sensor_sample(without("gpuFanPct"));
  ASSERT_TRUE(no_fan) << no_fan.error();
  EXPECT_FALSE(no_fan.value().gpu_fan_pct);
  auto no_thermal = deserialize_live_sensor_sample(without("thermalZoneC"));
  ASSERT_TRUE(no_thermal);
  EXPECT_FALSE(no_thermal.value().thermal_zone_c);

  // The array form carries the same fourteen values by position, so the order of the members is
  // part of the format.
  auto arr = deserialize_live_sensor_sample(
      "[\"2025-03-14 09:30:05\",1741912205000,12.3,3600,45.6,7300,40.0,\"RTX\",55.5,null,null,null,null,"
      "\"game.exe (12% · 640 MB)\"]");
  ASSERT_TRUE(arr) << arr.error();
  EXPECT_EQ(arr.value(), full_sample());

  // Position 1 is just behind the opening brace. The added member is valid by itself; the refusal
  // comes from the key appearing twice.
  std::string dup = base;
  dup.insert(1, "\"memUsedMb\":1,");
  EXPECT_FALSE(deserialize_live_sensor_sample(dup));
  std::string frac = base;
  // 13 is the length of the timestamp's digits, so the whole number is replaced. Whole-number
  // members refuse a fraction, and the unsigned memory figure below refuses a minus sign.
  frac.replace(frac.find("1741912205000"), 13, "1.5");
  EXPECT_FALSE(deserialize_live_sensor_sample(frac));
  std::string neg = base;
  neg.replace(neg.find("7300"), 4, "-1");
  EXPECT_FALSE(deserialize_live_sensor_sample(neg));
  std::string unknown = base;
  // Unknown keys are skipped together with their nested values, so a line with additional members
  // stays readable.
  unknown.insert(1, "\"extra\":[1,2],");
  EXPECT_TRUE(deserialize_live_sensor_sample(unknown));
  EXPECT_FALSE(deserialize_live_sensor_sample(base.substr(0, base.size() - 5)));  // a torn line
}

TEST(BuildSample, PrimesOnceAndOnlyForTheFirstCallerThatAsks) {
  FakeWmi wmi;
  WmiOverride scoped(wmi);
  SamplingHandle h;
  int waits = 0;
  h.sleep = [&](std::chrono::milliseconds d) {
    EXPECT_EQ(d, kPrimingWait);
    ++waits;
  };
  timeutil::FixedClock clock(timeutil::from_unix_millis(1741912205000));
  test::PinnedTz tz("UTC0");
  auto s = build_sensor_sample(h, true, std::nullopt, 41.5f, clock);
  EXPECT_EQ(waits, 1);
  EXPECT_TRUE(h.cpu_primed.load());
  (void)build_sensor_sample(h, true, std::nullopt, std::nullopt, clock);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(s.timestamp_ms, 1741912205000);
  EXPECT_EQ(s.thermal_zone_c, 41.5f);
  EXPECT_FALSE(s.gpu_name);
  EXPECT_FALSE(s.gpu_temp_c);
  EXPECT_GT(s.mem_used_mb, 0u);
  EXPECT_TRUE(std::isfinite(s.cpu_usage_pct));
  EXPECT_EQ(round1_f32(s.cpu_usage_pct), s.cpu_usage_pct);

  SamplingHandle recorder_first;
  int late = 0;
  recorder_first.sleep = [&](std::chrono::milliseconds) { ++late; };
  (void)build_sensor_sample(recorder_first, false, std::nullopt, std::nullopt, clock);
  (void)build_sensor_sample(recorder_first, true, std::nullopt, std::nullopt, clock);
  EXPECT_EQ(late, 0);
}

TEST(BuildSample, AGpuReadingFillsItsFiveValues) {
  SamplingHandle h;
  h.sleep = [](std::chrono::milliseconds) {};
  // The initialisers follow the member order: name, temperature, power draw, power limit,
  // utilisation, fan. The power limit is left empty to show that a gap is carried over as a gap.
  GpuSample g{"RTX", 60.0f, 150.0f, std::nullopt, 99.0f, 30.0f};
  auto s = build_sensor_sample(h, false, g, std::nullopt);
  EXPECT_EQ(s.gpu_name, "RTX");
  EXPECT_EQ(s.gpu_temp_c, 60.0f);
  EXPECT_EQ(s.gpu_power_w, 150.0f);
  EXPECT_FALSE(s.gpu_power_limit_w);
  EXPECT_EQ(s.gpu_util_pct, 99.0f);
  EXPECT_EQ(s.gpu_fan_pct, 30.0f);
  EXPECT_FALSE(s.thermal_zone_c);
  EXPECT_NE(s.top_process, "");
}

}  // namespace
}  // namespace zov::monitor
