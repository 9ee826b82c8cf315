// The recommendations: fixed Korean texts chosen from the timeline, the
// application ranking, the blue-screen dump count and the sudden-reboot
// statistics. A pure function.
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "common/text.hpp"
#include "logs_mod/log_analysis.hpp"

namespace zov::logs {
namespace {

// Turns counted findings into a short list of Korean advice records, the critical ones in front.
// build_log_recommendations first condenses the timeline into one Findings value and then hands it
// to small builders, each of which returns a record or nothing. The restart builders compete and
// only the first hit counts, while device errors, the top applications and service stops each add
// their own records. If nothing was added, a healthy record takes the place. Stop codes are read
// from event text by bugcheck_code_of and looked up in a fixed table for their explanation.
struct BugCheckEntry {
  std::uint32_t code;
  std::string_view display;
  std::string_view explanation;
  // One listed code with this flag is enough to switch the blue-screen advice from reinstalling
  // drivers to testing memory.
  bool memory_suspect;
};

// The number is the lookup key and the display text is printed as it stands, so the code inside
// the text has to be kept equal to the key by hand.
constexpr BugCheckEntry kBugChecks[] = {
    {0x116, "VIDEO_TDR_FAILURE (0x116)", "그래픽 카드(GPU) 드라이버 응답 중지 후 복구 실패 — 드라이버/발열/전원 점검 필요", false},
    {0x124, "WHEA_UNCORRECTABLE_ERROR (0x124)", "CPU/RAM/메인보드 전원 또는 PCIe 하드웨어 오류 — 오버클럭·언더볼팅 해제 및 발열 점검 필수", true},
    {0x133, "DPC_WATCHDOG_VIOLATION (0x133)", "SSD 펌웨어/스토리지 드라이버 또는 Wi-Fi·GPU 드라이버 응답 지연", false},
    {0x1a, "MEMORY_MANAGEMENT (0x1A)", "RAM 불량, XMP/EXPO 메모리 오버클럭 불안정 또는 페이지 파일 손상 가능성 높음", true},
    {0x3b, "SYSTEM_SERVICE_EXCEPTION (0x3B)", "커널/그래픽/백신 드라이버 충돌 또는 메모리 손상", true},
    {0x50, "PAGE_FAULT_IN_NONPAGED_AREA (0x50)", "RAM 오류, 잘못된 드라이버 메모리 참조 또는 보안/백신 드라이버 충돌", true},
    {0x7a, "KERNEL_DATA_INPAGE_ERROR (0x7A)", "SSD/HDD 읽기 오류, SATA/NVMe 케이블 접촉 불량 또는 RAM 오류", true},
    {0x7e, "SYSTEM_THREAD_EXCEPTION_NOT_HANDLED (0x7E)", "그래픽/칩셋/네트워크 등 장치 드라이버 결함 또는 디스크 공간 부족", false},
    {0x9f, "DRIVER_POWER_STATE_FAILURE (0x9F)", "절전/전원 전환 중 장치 드라이버 응답 지연 (빠른 시작 또는 USB/GPU 드라이버 문제)", false},
    {0xd1, "DRIVER_IRQL_NOT_LESS_OR_EQUAL (0xD1)", "네트워크/스토리지/그래픽 등 특정 커널 드라이버가 잘못된 메모리 주소에 접근", false},
    {0xef, "CRITICAL_PROCESS_DIED (0xEF)", "Windows 핵심 시스템 프로세스 중단 또는 시스템 파일 손상", false},
};

// Returns a pointer into the constant table, which stays valid for the whole run, or null for an
// unlisted code. Callers must test for null.
const BugCheckEntry* find_bugcheck(std::uint32_t code) {
  for (const auto& e : kBugChecks)
    if (e.code == code) return &e;
  return nullptr;
}

// Accepts one leading plus sign and then digits of the given base. The limit passed on is the
// largest 32-bit value, so the narrowing cast below loses nothing.
std::optional<std::uint32_t> read_number(std::string_view s, unsigned base) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  const auto v = text::parse_digits(s, base, 0xFFFFFFFFull);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    // The test looks at the text built so far, not at the index. An empty first part therefore
    // yields no leading separator, whereas an empty part in the middle still gets one: "a", "" and
    // "b" become "a, , b".
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// Plain case-sensitive substring search. The words passed in are lower case, so the caller has to
// lower the searched text first.
bool contains_any(std::string_view hay, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (hay.find(w) != std::string_view::npos) return true;
  return false;
}

// Picks the advice by the module most often blamed; the first matching branch wins. n is the
// zero-based rank: it goes unchanged into the id, while the title shows n + 1, so the first row is
// "rec-app-0" and #1.
Recommendation app_recommendation(std::size_t n, const AppRanking& row) {
  const bool crashes = row.crash_count > 0;
  const std::string& app = row.app_name;
  // Two forms of the same name: the lower-case one is only for matching, and stored keeps the
  // original spelling for the texts shown to the user.
  const std::string module = row.top_module ? text::unicode_lower(*row.top_module) : std::string();
  const std::string stored = row.top_module.value_or("");
  std::string cause;
  std::vector<std::string> steps;
  bool always_sfc = false;
  // Reached both when no module is recorded and when the recorded name is empty, so the branches
  // below can rely on having a name to print.
  if (module.empty()) {
    cause = fmt::format("{}가 응답 없음(Hang) 상태로 멈춘 이력이 {}회 확인되었습니다.", app, row.hang_count);
    steps = {"동일 시간대에 디스크/SSD 지연(Event 129/153)이나 네트워크 드라이브·프린터 연결 대기 문제가 없었는지 타임라인을 대조하세요.",
             fmt::format("{}의 불필요한 확장/애드인을 끄고, 백신 실시간 감시 충돌 여부를 점검하세요.", app),
             "디스크 클리너에서 임시 파일(Temp) 및 앱 캐시를 정리한 뒤 재실행해 보세요."};
  } else if (contains_any(module, {"d3d11", "dxgi", "nvwgf", "nvoglv", "atidxx", "amdxc", "igdumdim", "igd10"})) {
    // The patterns are name fragments, so versions and suffixes do not matter: "nvwgf2umx.dll" is
    // caught by "nvwgf".
    cause = fmt::format("{} 실행 중 그래픽/DirectX 모듈({})에서 충돌이 반복되었습니다.", app, stored);
    steps = {fmt::format("{} 설정에서 '하드웨어 그래픽 가속' 옵션을 비활성화하세요.", app),
             "GPU 드라이버를 최신 안정 버전으로 클린 재설치하세요."};
  } else if (contains_any(module, {"ntdll", "kernelbase", "ucrtbase", "msvcrt", "vcruntime"})) {
    cause = fmt::format(
        "{}가 Windows 핵심/VC++ 런타임({})에서 예외 종료되었습니다. 플러그인·손상된 캐시·VC++ 런타임 손상이 흔한 원인입니다.",
        app, stored);
    steps = {fmt::format("{}를 최신 버전으로 업데이트하고 서드파티 애드인/플러그인을 잠시 해제한 상태로 테스트하세요.", app),
             "시스템 파일 검사(sfc /scannow) 및 Microsoft Visual C++ 재배포 가능 패키지 복구·재설치를 진행하세요.",
             "해당 앱의 사용자 캐시/설정 폴더를 백업 후 초기화해 보세요."};
    always_sfc = true;
  } else if (contains_any(module, {"clr.dll", "coreclr"})) {
    // The first pattern includes the extension, so a name such as "clrjit.dll" does not match here
    // and gets the general advice below.
    cause = fmt::format("{}의 .NET 런타임({})에서 미처리 예외가 발생했습니다.", app, stored);
    steps = {"Windows Update 및 .NET Desktop Runtime 최신 버전을 설치·복구하세요.",
             fmt::format("{}를 관리자 권한 또는 안전 모드로 실행해 권한/플러그인 충돌 여부를 확인하세요.", app)};
    always_sfc = true;
  } else {
    cause = fmt::format("{} 충돌의 직접 원인 모듈로 '{}'가 지목되었습니다.", app, stored);
    steps = {fmt::format("'{}' 모듈을 포함하는 플러그인·보안 프로그램·드라이버를 최신 버전으로 업데이트하거나 일시 비활성화하세요.", stored),
             fmt::format("문제가 지속되면 {}를 복구 설치 또는 재설치하세요.", app)};
  }
  std::vector<std::string> commands;
  // Advice that mentions a runtime needs the system file check even for a row with hangs alone;
  // for other modules a crash is required. The severity, category and repair action further down
  // depend on the crash count only.
  if (always_sfc || crashes) commands.push_back("sfc /scannow");
  return Recommendation{
      .id = fmt::format("rec-app-{}", n),
      .severity = crashes ? Severity::Warning : Severity::Info,
      .category = crashes ? EventCategory::AppCrash : EventCategory::AppHang,
      .title = fmt::format("반복 장애 프로세스 #{}: {} (먹통 {} · 충돌 {})", n + 1, app, row.hang_count, row.crash_count),
      .cause_summary = std::move(cause),
      .evidence = fmt::format("최근 발생: {} / 주요 모듈: {}", row.latest_timestamp, row.top_module.value_or("없음(응답 대기)")),
      .steps = std::move(steps),
      .commands = std::move(commands),
      .repair_action_id = crashes ? std::optional<std::string>("sfc_scan") : std::nullopt,
  };
}

// Spells the order out instead of using the enumerators' numbers, so the sorting survives a
// reordering of the enum.
int severity_rank(Severity s) { return s == Severity::Critical ? 0 : s == Severity::Warning ? 1 : 2; }

// What every builder reads: the inputs and the timeline counted once.
struct Findings {
  std::uint32_t days = 0;
  // The timeline, rankings and stats are borrowed by reference. A Findings value must not outlive
  // the arguments of the call that built it.
  const std::vector<TimelineEvent>& timeline;
  const std::vector<AppRanking>& rankings;
  // Blue-screen dumps only; application dumps must not be counted in, or they would trigger the
  // blue-screen record.
  std::uint32_t dumps = 0;
  const SuddenRebootStats& stats;
  std::uint32_t bugchecks = 0;     // 1001 blue-screen reports
  std::uint32_t power_losses = 0;  // 41 and 6008 in the blue-screen category
  std::uint32_t hardware = 0;
  std::uint32_t storage = 0;
  bool storage_critical = false;   // a bad block (7) or a damaged file system (55) among them
  std::uint32_t gpu_resets = 0;
  std::uint32_t service_stops = 0;  // 7031 and 7034
};

// One pass over the timeline, so that the builders can decide from numbers alone. Within the
// blue-screen and service categories only the listed event ids count, while hardware, storage and
// GPU resets count by category whatever the id.
Findings count_findings(std::uint32_t days, const std::vector<TimelineEvent>& timeline,
                        const std::vector<AppRanking>& rankings, std::uint32_t dumps, const SuddenRebootStats& stats) {
  Findings f{.days = days, .timeline = timeline, .rankings = rankings, .dumps = dumps, .stats = stats};
  for (const auto& e : timeline) {
    switch (e.category) {
      case EventCategory::Bsod:
        if (e.event_id == 1001) ++f.bugchecks;
        if (e.event_id == 41 || e.event_id == 6008) ++f.power_losses;
        break;
      case EventCategory::Hardware: ++f.hardware; break;
      case EventCategory::Storage:
        ++f.storage;
        // Once set, the flag stays set: a single bad block among many delays makes the storage
        // record critical.
        if (e.event_id == 7 || e.event_id == 55) f.storage_critical = true;
        break;
      case EventCategory::GpuReset: ++f.gpu_resets; break;
      case EventCategory::Service:
        if (e.event_id == 7031 || e.event_id == 7034) ++f.service_stops;
        break;
      // Application crashes and hangs are left out here because they enter the advice through the
      // rankings.
      default: break;
    }
  }
  return f;
}

using Builder = std::optional<Recommendation> (*)(const Findings&);

// Blue screens, from dumps or 1001 reports: one line per stop code in the
// order met (a line equal to the one before it is not repeated).
std::optional<Recommendation> blue_screen(const Findings& f) {
  // Either source is enough. With dumps but no report, the record still appears, with a count of 0
  // reports and the general cause text.
  if (f.dumps == 0 && f.bugchecks == 0) return std::nullopt;
  std::vector<std::string> lines;
  bool memory_suspect = false;
  for (const auto& e : f.timeline) {
    // A report without a code adds no line although it was counted, so the number in the title can
    // exceed the number of causes listed.
    if (e.category != EventCategory::Bsod || e.event_id != 1001 || !e.exception_code) continue;
    std::string line;
    const BugCheckEntry* row = nullptr;
    // Comparing numbers instead of text makes different spellings meet in one table row:
    // "0x0000009f" and "159" both find 0x9F.
    if (auto code = bugcheck_code_of(*e.exception_code)) row = find_bugcheck(*code);
    if (row) {
      line = fmt::format("{}: {}", row->display, row->explanation);
      memory_suspect = memory_suspect || row->memory_suspect;
    } else {
      // An unlisted code is shown exactly as the event wrote it, including any parameters behind
      // it.
      line = fmt::format("Stop Code: {}", *e.exception_code);
    }
    // Only the neighbouring line is compared. The codes 0x9F, 0x9F, 0x1A, 0x9F give three lines:
    // 0x9F, 0x1A and 0x9F again.
    if (lines.empty() || lines.back() != line) lines.push_back(std::move(line));
  }
  std::vector<std::string> steps;
  if (memory_suspect) {
    steps.push_back("RAM 모듈 재장착 및 BIOS에서 XMP/EXPO 메모리 오버클럭이 켜져 있다면 기본값으로 낮춰 테스트하세요.");
    steps.push_back("아래 '메모리 테스트' 탭으로 이동해 RAM 패턴 오류 검출 검사를 실행하세요.");
  } else {
    steps.push_back("최근 설치·업데이트한 그래픽/칩셋/네트워크/보안 드라이버를 제조사 공식 최신 안정 버전으로 재설치하세요.");
  }
  steps.push_back("관리자 권한 CMD/PowerShell에서 시스템 파일 손상 복구(sfc /scannow 및 DISM)를 실행하세요.");
  // The sentence names the Minidump folder, which fits because dumps counts the files of that
  // folder alone.
  if (f.dumps > 0)
    steps.push_back(fmt::format(
        "덤프 파일({}개)이 C:\\Windows\\Minidump에 저장되어 있으므로 원인 드라이버 정밀 분석 시 함께 보관하세요.", f.dumps));
  return Recommendation{
      .id = "rec-bsod",
      .severity = Severity::Critical,
      .category = EventCategory::Bsod,
      .title = fmt::format("블루스크린(BSOD) 감지 — {}건 (덤프 {}개)", f.bugchecks, f.dumps),
      .cause_summary = lines.empty()
                           ? "커널 드라이버 충돌, 메모리(RAM) 불안정 또는 시스템 파일 손상으로 블루스크린(BSOD)이 발생했습니다."
                           : join(lines, " / "),
      .evidence = fmt::format("최근 {}일간 BugCheck(1001) {}건, Minidump {}개 확인", f.days, f.bugchecks, f.dumps),
      .steps = std::move(steps),
      .commands = {"sfc /scannow", "DISM /Online /Cleanup-Image /RestoreHealth"},
      .suggested_tab = memory_suspect ? std::optional<std::string>("memtest") : std::nullopt,
      .repair_action_id = "sfc_scan",
  };
}

// Power cut without a dump: the flags and counts that point at a cause go
// into the sentence.
std::optional<Recommendation> silent_power_cut(const Findings& f) {
  const SuddenRebootStats& stats = f.stats;
  if (stats.silent_power_cut_count == 0) return std::nullopt;
  std::vector<std::string> detail;
  // An optional without a value compares unequal to true, so a flag that could not be read is left
  // out just like one that is off.
  if (stats.auto_reboot_enabled == true) detail.push_back("AutoReboot=1(활성)");
  if (stats.fast_startup_enabled == true) detail.push_back("빠른 시작=1(활성)");
  if (stats.bad_block_events > 0) detail.push_back(fmt::format("디스크 배드블록 {}회", stats.bad_block_events));
  if (stats.gpu_tdr_events > 0) detail.push_back(fmt::format("GPU TDR {}회", stats.gpu_tdr_events));
  // The leading blank belongs to the suffix, so the sentence closes cleanly when there is no
  // detail. With AutoReboot on and two GPU resets it becomes " (AutoReboot=1(활성) · GPU TDR 2회)".
  const std::string suffix = detail.empty() ? "" : fmt::format(" ({})", join(detail, " · "));
  return Recommendation{
      .id = "rec-silent-power-cut",
      .severity = Severity::Critical,
      .category = EventCategory::Bsod,
      .title = fmt::format("하드웨어 돌연사(무덤프 재부팅) 감지 — {}건", stats.silent_power_cut_count),
      .cause_summary = fmt::format(
          "BugcheckCode=0 · PowerButtonTimestamp=0 · 덤프 0개로 윈도우가 멈출 틈 없이 전원이 즉시 끊겼습니다{}. "
          "노후 파워서플라이(PSU) 전압 강하, 순간 과열, RAM 풀뱅크 불안정, 빠른 시작 꼬임 또는 배드블록 HDD가 "
          "주원인입니다.",
          suffix),
      .evidence = fmt::format("최근 {}일간 Kernel-Power 41 {}건 중 돌연사 {}건", f.days, stats.kp41_count,
                              stats.silent_power_cut_count),
      .steps = {"상단 '돌연사 블랙박스 레코더'를 켜두어 다음 재부팅 직전 1초의 CPU/GPU 온도·전력·상위 프로세스를 즉시 기록하세요.",
                "BSOD 자동 재부팅 끄기(AutoReboot=0)와 Windows 빠른 시작 끄기(HiberbootEnabled=0)를 적용해 소프트웨어 요인을 "
                "격리하세요.",
                "파워(PSU) +12V 전압/멀티탭 접촉 및 CPU 쿨러 서멀 상태를 점검하고, 메모리 테스트로 RAM 오류 여부를 확인하세요."},
      .commands = {"reg add \"HKLM\\SYSTEM\\CurrentControlSet\\Control\\CrashControl\" /v AutoReboot /t REG_DWORD /d 0 /f",
                   "reg add \"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power\" /v HiberbootEnabled /t "
                   "REG_DWORD /d 0 /f"},
      .suggested_tab = "memtest",
      .repair_action_id = "disable_auto_reboot",
  };
}

// Kernel-Power 41 or 6008 that none of the two before explains.
std::optional<Recommendation> power_loss(const Findings& f) {
  // Works from the timeline count, which includes 6008, and not from stats.kp41_count. The text
  // says that no dump exists, which holds only because blue_screen is tried earlier and takes
  // every case with a dump.
  if (f.power_losses == 0) return std::nullopt;
  return Recommendation{
      .id = "rec-kp41",
      .severity = Severity::Critical,
      .category = EventCategory::Bsod,
      .title = fmt::format("비정상 전원 차단 / 강제 재부팅 감지 — {}건", f.power_losses),
      .cause_summary = "블루스크린 덤프 없이 전원이 끊기거나(Kernel-Power 41 / 6008) 프리징으로 강제 재부팅되었습니다. "
                       "전원부, 발열, 빠른 시작(Fast Startup), RAM 불안정이 주요 원인입니다.",
      .evidence = fmt::format("최근 {}일간 Kernel-Power 41 / 6008 이벤트 {}건", f.days, f.power_losses),
      .steps = {"제어판 → 전원 옵션에서 '빠른 시작 켜기'를 해제해 절전/종료 복귀 오류를 차단하세요.",
                "멀티탭/파워 케이블 접촉 상태 및 CPU·GPU 쿨러 먼지/과열 여부를 점검하세요.",
                "메모리 안정화(RAM) 테스트를 돌려 순간 프리징·재부팅 원인이 램 불량인지 확인하세요."},
      .commands = {"powercfg /h off", "sfc /scannow"},
      .suggested_tab = "memtest",
      .repair_action_id = "sfc_scan",
  };
}

std::optional<Recommendation> hardware_errors(const Findings& f) {
  // The members not named in the record below keep their defaults, so this advice carries no
  // commands and no repair action.
  if (f.hardware == 0) return std::nullopt;
  return Recommendation{
      .id = "rec-whea",
      .severity = Severity::Critical,
      .category = EventCategory::Hardware,
      .title = fmt::format("WHEA 하드웨어 오류 경고 — {}건", f.hardware),
      .cause_summary = "CPU, RAM, PCIe(그래픽카드/NVMe SSD)에서 하드웨어 수준의 정정·치명 오류가 보고되었습니다. 방치 시 "
                       "BSOD나 데이터 손상으로 이어질 수 있습니다.",
      .evidence = fmt::format("최근 {}일간 WHEA-Logger(Event 17/18/19) {}건", f.days, f.hardware),
      .steps = {"BIOS에서 CPU 언더볼팅·오버클럭 및 RAM XMP/EXPO 설정을 순정(Default)으로 복원하세요.",
                "RAM·NVMe SSD·그래픽카드를 재장착하고 시스템 내부 쿨링/온도를 확인하세요.",
                "ZOV_AVODUZ 메모리 테스트로 RAM 비트 오류가 검출되는지 즉시 점검하세요."},
      .suggested_tab = "memtest",
  };
}

// Critical when a bad block or a damaged file system is among the events.
std::optional<Recommendation> storage_errors(const Findings& f) {
  // The severity also decides the place in the final list: three delays (129) make a warning,
  // while one more event with id 55 lifts the record into the critical group.
  if (f.storage == 0) return std::nullopt;
  return Recommendation{
      .id = "rec-storage",
      .severity = f.storage_critical ? Severity::Critical : Severity::Warning,
      .category = EventCategory::Storage,
      .title = fmt::format("디스크/SSD 응답 지연 또는 I/O 오류 — {}건", f.storage),
      .cause_summary = "저장장치 응답 지연(129/153)이나 배드블록·파일시스템 오류(7/51/55)가 발생하면 실행 중인 모든 "
                       "프로그램이 수 초~수십 초씩 함께 먹통이 됩니다.",
      .evidence = fmt::format("최근 {}일간 disk/stornvme/storahci/ntfs 이벤트 {}건", f.days, f.storage),
      .steps = {"중요 문서와 작업 파일을 즉시 외장 드라이브나 클라우드에 백업하세요.",
                "관리자 권한 터미널에서 디스크 무결성 검사(chkdsk) 및 드라이브 상태 조회를 실행하세요.",
                "C: 드라이브 여유 공간이 15% 미만이라면 디스크 클리너로 임시 파일을 정리해 SSD 쓰기 성능을 회복하세요.",
                "노트북/PC의 SSD 펌웨어 업데이트 및 SATA·NVMe 슬롯 접촉 상태를 점검하세요."},
      .commands = {"chkdsk C: /scan", "wmic diskdrive get model,status"},
      .suggested_tab = "cleaner",
      .repair_action_id = "chkdsk_scan",
  };
}

std::optional<Recommendation> gpu_resets(const Findings& f) {
  if (f.gpu_resets == 0) return std::nullopt;
  return Recommendation{
      .id = "rec-gpu",
      .severity = Severity::Warning,
      .category = EventCategory::GpuReset,
      .title = fmt::format("그래픽 드라이버 응답 중지 후 복구 (TDR 4101) — {}건", f.gpu_resets),
      .cause_summary = "화면이 잠깐 검게 변하거나 앱 창이 잠시 하얗게 멈춘 뒤 복구되는 현상입니다. GPU 드라이버 불안정, "
                       "하드웨어 가속 충돌, 그래픽카드 과열이 주원인입니다.",
      .evidence = fmt::format("최근 {}일간 Display Event 4101 {}건", f.days, f.gpu_resets),
      .steps = {"NVIDIA / AMD / Intel 그래픽 드라이버를 공식 최신 안정 버전(클린 설치)으로 업데이트하거나 직전 안정 버전으로 "
                "롤백하세요.",
                "자주 멈추는 앱(브라우저, 오피스, 편집 툴 등) 설정에서 '하드웨어 그래픽 가속 사용'을 꺼보세요.",
                "GPU 온도 및 전원 케이블 연결 상태를 점검하세요."},
  };
}

// The stopped services by name: the first four in sorted order, each once.
std::optional<Recommendation> service_stops(const Findings& f) {
  if (f.service_stops == 0) return std::nullopt;
  // The set both sorts the names and drops repeats. A service that stopped five times appears once
  // here, while the title still counts five stops.
  std::set<std::string> names;
  for (const auto& e : f.timeline)
    if (e.category == EventCategory::Service && (e.event_id == 7031 || e.event_id == 7034) && e.exception_code)
      names.insert(*e.exception_code);
  std::vector<std::string> first4;
  for (const auto& nm : names) {
    // Keeps the sentence short. Further names are dropped without a hint, but their stops remain
    // in the count.
    if (first4.size() == 4) break;
    first4.push_back(nm);
  }
  // Stops may carry no service name; a general phrase then fills the parentheses.
  const std::string shown = first4.empty() ? "백그라운드 서비스" : join(first4, ", ");
  return Recommendation{
      .id = "rec-service",
      .severity = Severity::Warning,
      .category = EventCategory::Service,
      .title = fmt::format("Windows 서비스 비정상 종료 — {}건", f.service_stops),
      .cause_summary = fmt::format(
          "백그라운드 서비스({})가 예기치 않게 중단되었습니다. 연관 보안 모듈이나 에이전트가 불안정할 때 발생합니다.", shown),
      .evidence = fmt::format("최근 {}일간 Service Control Manager(7031/7034) {}건", f.days, f.service_stops),
      .steps = {"services.msc를 열어 해당 서비스의 '복구' 탭(첫째/둘째 실패 시 서비스 다시 시작)과 종속성을 확인하세요.",
                "해당 서비스와 연관된 사내/서드파티 프로그램을 최신 버전으로 업데이트 또는 재설치하세요."},
      .commands = {"sfc /scannow"},
      .repair_action_id = "sfc_scan",
  };
}

// Only when no other record was made.
Recommendation healthy(const Findings& f) {
  return Recommendation{
      .id = "rec-healthy",
      .severity = Severity::Info,
      .category = EventCategory::Service,
      .title = fmt::format("최근 {}일간 중대한 시스템 장애 없음", f.days),
      .cause_summary = "조회된 기간 내에 블루스크린, 앱 먹통·충돌, 디스크/GPU/하드웨어 경고가 발견되지 않았습니다.",
      .evidence = "System 및 Application 주요 오류 이벤트 0건",
      .steps = {"예방 차원에서 '디스크 클리너'로 임시 파일·구버전 캐시를 주기적으로 정리하세요.",
                "현장 점검 보고가 필요하면 '리포트 내보내기'에서 현재 상태를 HTML/Markdown으로 저장할 수 있습니다."},
  };
}

// A blue screen, a power cut without a dump and a plain power loss tell one
// story of a restart: only the first of them that applies is told.
constexpr Builder kRestartStory[] = {blue_screen, silent_power_cut, power_loss};
// Each of these stands on its own.
constexpr Builder kDeviceFindings[] = {hardware_errors, storage_errors, gpu_resets};
// Together with one restart record, three device records and one service record this bounds the
// list at 1 + 3 + 3 + 1 = 8.
constexpr std::size_t kAppsShown = 3;

}  // namespace

// Reduces the text to its first token and then decides the base: a 0x prefix means hexadecimal,
// otherwise decimal is tried before hexadecimal. "1a" fails as decimal and becomes 26, which is
// 0x1A.
std::optional<std::uint32_t> bugcheck_code_of(std::string_view text_in) {
  std::string_view s = text::trim(text_in);
  // Only the code: the parameters that real events write behind it in
  // parentheses, or after a blank, are not part of it.
  const auto end = s.find_first_of(" \t(,");
  // Without this cut the parameters would reach the number reader: "0x0000009f (0x3, ...)" is
  // shortened to "0x0000009f". Leading blanks must already be trimmed, or the cut would leave
  // nothing.
  if (end != std::string_view::npos) s = s.substr(0, end);
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return read_number(s.substr(2), 16);
  // Decimal has to come first. "159" is also valid hexadecimal, and reading it that way would give
  // 0x159 instead of 0x9F. The same rule makes a bare "10" mean ten, not 0x10.
  if (auto dec = read_number(s, 10)) return dec;
  return read_number(s, 16);
}

std::vector<Recommendation> build_log_recommendations(std::uint32_t days, const std::vector<TimelineEvent>& timeline,
                                                      const std::vector<AppRanking>& rankings,
                                                      std::uint32_t dumps, const SuddenRebootStats& stats) {
  const Findings f = count_findings(days, timeline, rankings, dumps, stats);
  std::vector<Recommendation> out;
  // The array order is the priority. With one dump and two silent power cuts, only the blue-screen
  // record is made, because the break ends the search at the first hit.
  for (Builder b : kRestartStory)
    if (auto r = b(f)) {
      out.push_back(std::move(*r));
      break;
    }
  for (Builder b : kDeviceFindings)
    if (auto r = b(f)) out.push_back(std::move(*r));
  // Takes the head of the list as it comes, so the rankings must arrive with the most troubled
  // application first. Fewer than three rows are fine.
  for (std::size_t i = 0; i < rankings.size() && i < kAppsShown; ++i) out.push_back(app_recommendation(i, rankings[i]));
  if (auto r = service_stops(f)) out.push_back(std::move(*r));
  // Must follow all the other additions, since an empty list is the only sign that nothing was
  // found. It also guarantees the caller at least one record.
  if (out.empty()) out.push_back(healthy(f));

  // Stability matters: within one severity the order of building is kept. If the applications are
  // warning, info, warning and a service stop follows, the result is application 0, application 2,
  // the service, then application 1.
  std::stable_sort(out.begin(), out.end(), [](const Recommendation& a, const Recommendation& b) {
    return severity_rank(a.severity) < severity_rank(b.severity);
  });
  return out;
}

}  // namespace zov::logs
