// The crash dump analysis over synthetic minidumps written from the
// published layout, kernel-dump headers and files that are no dump at all.
#include "logs_mod/dump_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "common/json_read.hpp"
#include "logs_mod/failure_commands.hpp"
#include "logs_mod/minidump_reader.hpp"
#include "logs_mod/minidump_writer.hpp"
#include "support/scratch.hpp"

namespace zov::logs {
namespace {

using test::MinidumpWriter;
using test::SynthModule;

// The base image for most tests here; several take a copy and remove or spoil one stream, so a
// changed result points at that stream. The modules are listed in neither address nor name order,
// so a reader that kept the file's order would fail the list check.
MinidumpWriter full_dump() {
  MinidumpWriter w;
  w.system_info = test::SynthSystemInfo{};
  w.exception = test::SynthException{};
  w.threads = 3;
  w.modules = std::vector<SynthModule>{
      {0x7FFB'00000000, u"C:\\Windows\\System32\\ntdll.dll"},
      {0x7FF6'10000000, u"C:\\Program Files\\Game\\game.exe"},
      {0x7FFA'00000000, u"C:\\Windows\\System32\\KERNELBASE.dll"},
  };
  return w;
}

class DumpFiles : public ::testing::Test {
 protected:
  // The stream is a temporary that ends with its statement, so the bytes are flushed and the file
  // closed before the path is returned. Binary mode stops newline translation, which would spoil
  // the size and offset checks. Writing a name again replaces the earlier file, which the
  // truncation loop relies on.
  std::string write(const std::string& name, const std::string& bytes) {
    const auto p = dir_.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // GoogleTest builds a new fixture for each test, so no test reads a file left by another.
  test::TempDir dir_;
};

TEST_F(DumpFiles, AMinidumpAnswersWhatItsStreamsHold) {
  const std::string path = write("app.dmp", full_dump().bytes());
  auto a = inspect_dump_file(path);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->file_name, "app.dmp");
  EXPECT_EQ(a->path, path);
  // The image is built a second time, so this also needs the writer to give the same length for
  // the same fields.
  EXPECT_EQ(a->size_bytes, full_dump().bytes().size());
  EXPECT_EQ(a->dump_kind, "사용자 모드 미니덤프 (MDMP 정밀 분석)");
  EXPECT_EQ(a->os_info, "Windows 11 (NT 10.0.22631)");
  EXPECT_EQ(a->cpu_info, "x64 (AMD64), 논리 프로세서 8개");
  EXPECT_EQ(a->crash_reason, "EXCEPTION_ACCESS_VIOLATION (0xC0000005): 주소 0x0000000000000010 쓰기");
  EXPECT_EQ(a->crash_address, "0x00007FF612345678");
  EXPECT_EQ(a->thread_count, 3u);
  // Ascending base address gives this order: 0x7FF6..., 0x7FFA..., 0x7FFB.... A case-sensitive
  // name sort would put KERNELBASE.dll first.
  EXPECT_EQ(a->modules, (std::vector<std::string>{"game.exe", "KERNELBASE.dll", "ntdll.dll"}));
  EXPECT_FALSE(a->note.has_value());
  // Pins the serialized form as well: the key order, and an absent note written as null instead of
  // being left out. The path goes through the JSON writer because a Windows path has backslashes
  // that must be escaped.
  EXPECT_EQ(rec::to_text(a.value()),
            "{\"fileName\":\"app.dmp\",\"path\":" + json::dump_compact(json::Json(path)) + ",\"sizeBytes\":" +
                std::to_string(a->size_bytes) +
                ",\"dumpKind\":\"사용자 모드 미니덤프 (MDMP 정밀 분석)\",\"osInfo\":\"Windows 11 (NT 10.0.22631)\","
                "\"cpuInfo\":\"x64 (AMD64), 논리 프로세서 8개\",\"crashReason\":\"EXCEPTION_ACCESS_VIOLATION "
                "(0xC0000005): 주소 0x0000000000000010 쓰기\",\"crashAddress\":\"0x00007FF612345678\","
                "\"threadCount\":3,\"modules\":[\"game.exe\",\"KERNELBASE.dll\",\"ntdll.dll\"],\"note\":null}");
}

TEST_F(DumpFiles, MissingStreamsGiveTheirSubstitutes) {
  // A writer left at its defaults still makes an acceptable file, so absent streams lead to
  // placeholder values and not to an error.
  MinidumpWriter empty;
  auto a = inspect_dump_file(write("manual.dmp", empty.bytes()));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->os_info, "Unknown OS");
  EXPECT_EQ(a->cpu_info, "Unknown CPU");
  EXPECT_EQ(a->crash_reason, "예외 스트림 없음 (수동/상태 덤프)");
  EXPECT_EQ(a->crash_address, "-");
  EXPECT_EQ(a->thread_count, 0u);
  EXPECT_TRUE(a->modules.empty());
  EXPECT_FALSE(a->note.has_value());

  // Without system information the exception is still named.
  MinidumpWriter no_info = full_dump();
  no_info.system_info.reset();
  auto b = inspect_dump_file(write("noinfo.dmp", no_info.bytes()));
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b->os_info, "Unknown OS");
  // rfind with start position 0 can match only at the beginning, so a result of 0 means "starts
  // with". Absent system information is thus handled like Windows here, whereas a known
  // non-Windows platform gets the bare code.
  EXPECT_EQ(b->crash_reason.rfind("EXCEPTION_ACCESS_VIOLATION (0xC0000005)", 0), 0u) << b->crash_reason;
  EXPECT_EQ(b->thread_count, 3u);
}

TEST_F(DumpFiles, AModuleListPastTheEndIsMissing) {
  MinidumpWriter w = full_dump();
  // Only the module list is lost; the thread count and crash address below must survive a bad
  // neighbour.
  w.module_list_past_end = true;
  auto a = inspect_dump_file(write("past.dmp", w.bytes()));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_TRUE(a->modules.empty());
  EXPECT_EQ(a->thread_count, 3u);
  EXPECT_EQ(a->crash_address, "0x00007FF612345678");
}

TEST_F(DumpFiles, FortyShuffledModulesGiveTheFifteenLowest) {
  std::vector<SynthModule> mods;
  for (int i = 0; i < 40; ++i) {
    // Widening char by char into UTF-16 is right only because these names are plain ASCII.
    const std::string name = "C:\\m\\mod" + std::to_string(i) + ".dll";
    mods.push_back({0x10000000ull + 0x100000ull * static_cast<std::uint64_t>(i), std::u16string(name.begin(), name.end())});
  }
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 rng(1234);
  std::shuffle(mods.begin(), mods.end(), rng);
  MinidumpWriter w;
  w.modules = mods;
  auto a = inspect_dump_file(write("forty.dmp", w.bytes()));
  ASSERT_TRUE(a.ok()) << a.error();
  std::vector<std::string> expected;
  // Module i sits at 0x10000000 + i * 0x100000, so the fifteen lowest end with mod14 at
  // 0x10E00000. Sorting by name would give mod0, mod1, mod10 instead, and cutting to fifteen
  // before sorting would keep whichever modules the shuffle put first.
  for (int i = 0; i < 15; ++i) expected.push_back("mod" + std::to_string(i) + ".dll");
  EXPECT_EQ(a->modules, expected);
}

TEST_F(DumpFiles, ModulesWhoseNamesLiePastTheEndAreSkipped) {
  MinidumpWriter w;
  w.modules = std::vector<SynthModule>{
      {0x1000, u"C:\\a\\first.dll"},
      {0x2000, u"C:\\a\\lost.dll", true},
      {0x3000, u"C:\\a\\folder\\"},  // a trailing separator still names the folder
      {0x4000, u"plain.exe"},
      {0x5000, u""},
      {0x6000, u"C:\\a\\\xD800odd.dll"},  // an unpaired surrogate
  };
  auto a = inspect_dump_file(write("names.dmp", w.bytes()));
  ASSERT_TRUE(a.ok()) << a.error();
  // Six modules give four names: the unreachable name and the empty one are dropped without ending
  // the list. The unpaired surrogate becomes U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(a->modules, (std::vector<std::string>{"first.dll", "folder", "plain.exe", "\xEF\xBF\xBDodd.dll"}));
}

TEST_F(DumpFiles, EveryTruncationIsRefusedOrReadNeverACrash) {
  const std::string whole = full_dump().bytes();
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    auto a = inspect_dump_file(write("cut.dmp", whole.substr(0, cut)));
    // The header takes 32 bytes. Any shorter file, the empty one included, is a parse failure;
    // from 32 on the file is accepted with whatever streams can still be read, hence upper bounds
    // below and not exact counts.
    if (cut < 32) {
      ASSERT_FALSE(a.ok()) << cut;
      EXPECT_EQ(a.error().rfind("덤프 파싱 실패: ", 0), 0u) << a.error();
    } else {
      ASSERT_TRUE(a.ok()) << cut << ": " << a.error();
      EXPECT_LE(a->modules.size(), 3u);
      EXPECT_LE(a->thread_count, 3u);
    }
  }
  // Cut just after the directory: every stream is missing.
  auto headless = inspect_dump_file(write("dir.dmp", whole.substr(0, 32 + 4 * 12)));
  // 32 + 4 * 12 = 80 bytes keeps the header and four 12-byte directory entries, whose targets now
  // all lie past the end.
  ASSERT_TRUE(headless.ok()) << headless.error();
  EXPECT_EQ(headless->os_info, "Unknown OS");
  EXPECT_EQ(headless->crash_address, "-");
}

TEST_F(DumpFiles, ATextFileCalledDmpIsNotParsed) {
  // The text is 33 bytes, just over the 32-byte header, so it passes the length check and fails on
  // the signature. The four bytes of "MDMP" below do the opposite.
  auto a = inspect_dump_file(write("notes.dmp", "This is a text file, not a dump.\n"));
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "덤프 파싱 실패: MDMP 서명이 없습니다 (미니덤프 파일이 아닙니다)");
  auto tiny = inspect_dump_file(write("tiny.dmp", "MDMP"));
  ASSERT_FALSE(tiny.ok());
  EXPECT_EQ(tiny.error(), "덤프 파싱 실패: 미니덤프 헤더보다 짧은 파일입니다 (4 바이트)");
}

TEST_F(DumpFiles, AKernelDumpGetsTheFixedAnswerWhateverFollows) {
  for (const char* magic : {"PAGEDU64", "PAGEDUMP"}) {
    // The explicit length is needed because the zero byte would otherwise end the string after
    // \xFF. Twelve counts the eleven written bytes plus the literal's own terminator, for 8 + 12 +
    // 5000 = 5020 bytes in all.
    const std::string bytes = std::string(magic) + std::string("\xFF\x00garbage\x01\x02", 12) + std::string(5000, '\x7F');
    auto a = inspect_dump_file(write("MEMORY.DMP", bytes));
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a->size_bytes, bytes.size());
    EXPECT_EQ(a->dump_kind, "커널 BSOD 덤프 (PAGEDUMP)");
    EXPECT_EQ(a->os_info, "Windows Kernel Memory Dump");
    EXPECT_EQ(a->cpu_info, "-");
    EXPECT_EQ(a->crash_reason, "커널 모드 블루스크린 덤프");
    EXPECT_EQ(a->crash_address, "-");
    EXPECT_EQ(a->thread_count, 0u);
    EXPECT_TRUE(a->modules.empty());
    ASSERT_TRUE(a->note.has_value());
    EXPECT_EQ(a->note->rfind("이 파일은 Windows 커널 BSOD(PAGEDUMP) 형식입니다. ", 0), 0u);
  }
}

TEST_F(DumpFiles, AMissingPathOrAFolderIsNotFound) {
  const std::string missing = (dir_.path() / "nothing.dmp").string();
  EXPECT_EQ(inspect_dump_file(missing).error(), "덤프 파일을 찾을 수 없습니다: " + missing);
  // The folder exists and carries the .dmp extension, so neither existence nor the name is enough;
  // it must be a file.
  std::filesystem::create_directories(dir_.path() / "folder.dmp");
  const std::string folder = (dir_.path() / "folder.dmp").string();
  EXPECT_EQ(inspect_dump_file(folder).error(), "덤프 파일을 찾을 수 없습니다: " + folder);
  EXPECT_EQ(inspect_dump_file("").error(), "덤프 파일을 찾을 수 없습니다: ");
}

TEST(CrashAddress, SixteenDigitsAndThirtyTwoBitProcessorsKeepTheLowHalf) {
  // An empty architecture stands for a dump without system information, where the full address is
  // kept.
  struct Case {
    std::optional<std::uint16_t> architecture;
    std::uint64_t address;
    const char* expected;
  } cases[] = {
      {std::nullopt, 0x1234, "0x0000000000001234"},
      {9, 0x00007FF6'12345678, "0x00007FF612345678"},
      {12, 0xFFFFF800'00001000, "0xFFFFF80000001000"},
      {0, 0xFFFFFFFF'80001234, "0x0000000080001234"},  // x86, sign-extended by its writer
      {5, 0xFFFFFFFF'00C0FFEE, "0x0000000000C0FFEE"},  // 32-bit ARM
  };
  for (const auto& c : cases) {
    DumpException ex;
    ex.address = c.address;
    std::optional<DumpSystemInfo> info;
    if (c.architecture) {
      info = DumpSystemInfo{};
      info->processor_architecture = *c.architecture;
      info->platform_id = 2;
    }
    // For architectures 0 and 5 only the low 32 bits remain: 0xFFFFFFFF80001234 becomes
    // 0x80001234, still padded to sixteen digits. The row for 12 has high bits set too and keeps
    // them, so the architecture decides and not the look of the address.
    EXPECT_EQ(format_crash_address(crash_address(ex, info)), c.expected);
  }
}

TEST(CrashReason, NamesTheExceptionOnWindowsAndTheCodeElsewhere) {
  DumpSystemInfo win;
  win.platform_id = 2;
  DumpSystemInfo linux_os;
  linux_os.platform_id = 0x8201;
  DumpException stack;
  stack.code = 0xC00000FD;
  EXPECT_EQ(crash_reason_text(stack, win), "EXCEPTION_STACK_OVERFLOW (0xC00000FD)");
  DumpException cpp;
  cpp.code = 0xE06D7363;
  EXPECT_EQ(crash_reason_text(cpp, win), "C++ 예외 (0xE06D7363)");
  DumpException unknown;
  unknown.code = 0x12345678;
  EXPECT_EQ(crash_reason_text(unknown, win), "예외 코드 0x12345678");
  // The same code as in the first check, but the platform is not Windows, so it is not given a
  // Windows name.
  EXPECT_EQ(crash_reason_text(stack, linux_os), "예외 코드 0xC00000FD");
  DumpException read;
  read.code = 0xC0000005;
  // The first parameter is the kind of access, 0 for a read, and the second is the address
  // touched.
  read.parameters = {0, 0xDEAD};
  EXPECT_EQ(crash_reason_text(read, win), "EXCEPTION_ACCESS_VIOLATION (0xC0000005): 주소 0x000000000000DEAD 읽기");
  EXPECT_EQ(os_display_name(linux_os), "Linux (0.0.0)");
  DumpSystemInfo server = win;
  server.major_version = 10;
  server.build_number = 20348;
  // The product type selects the server name; the full dump's Windows 11 also reports NT 10.0.
  server.product_type = 3;
  EXPECT_EQ(os_display_name(server), "Windows Server (NT 10.0.20348)");
}

TEST_F(DumpFiles, TheCommandAnswersTheRecordOrTheFailureText) {
  cmd::Registry reg;
  register_failure_commands(reg);
  const auto command = reg.find("analyze_dump_file");
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->run, cmd::Task);
  EXPECT_EQ(command->task_failure, "덤프 분석 오류: {}");
  const std::string path = write("app.dmp", full_dump().bytes());
  auto args = json::parse("{\"path\":" + json::dump_compact(json::Json(path)) + "}");
  ASSERT_TRUE(args.ok());
  auto answer = command->run_call({}, &args.value());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), rec::to_text(inspect_dump_file(path).value()));
  auto missing = json::parse(R"({"path":"/no/such.dmp"})");
  // The error comes back bare, without the task_failure text around it, so calling run_call
  // directly does not apply that template.
  EXPECT_EQ(command->run_call({}, &missing.value()).error(), "덤프 파일을 찾을 수 없습니다: /no/such.dmp");
}

}  // namespace
}  // namespace zov::logs
