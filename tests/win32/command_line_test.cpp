#include "platform/command_line.hpp"

#include <gtest/gtest.h>

namespace zov::platform {
namespace {

TEST(QuoteWindowsArg, QuotesOnlyWhatTheParserWouldSplitOrEat) {
  struct Case {
    std::string arg;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"C:\\Program Files\\x.exe", "\"C:\\Program Files\\x.exe\""},
      {"", "\"\""},
      {"a\tb", "\"a\tb\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"q\"", "\"q\\\"\""},
      {"back\\slash", "back\\slash"},                   // no quote follows: left alone
      {"trail\\", "trail\\"},                           // nothing to quote
      {"trail space\\", "\"trail space\\\\\""},         // doubled before the closing quote
      {"two\\\\\"q", "\"two\\\\\\\\\\\"q\""},           // 2 backslashes + quote -> 5 + quote
      {"\\\\server\\share dir", "\"\\\\server\\share dir\""},
      {"/select,C:\\a b\\c.txt", "\"/select,C:\\a b\\c.txt\""},
      {"-dash", "-dash"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_arg(c.arg), c.quoted) << c.arg;
}

TEST(WindowsCommandLine, ProgramIsQuotedWithoutEscapes) {
  EXPECT_EQ(windows_command_line("C:\\Windows\\explorer.exe", {"/select,C:\\x y\\f.txt"}),
            "C:\\Windows\\explorer.exe \"/select,C:\\x y\\f.txt\"");
  // argv[0] ends at the next quote: a trailing backslash stays single.
  EXPECT_EQ(windows_command_line("C:\\My Tools\\t.exe", {}), "\"C:\\My Tools\\t.exe\"");
  EXPECT_EQ(windows_command_line("cmd.exe", {"/c", "echo", "a b"}), "cmd.exe /c echo \"a b\"");
}

}  // namespace
}  // namespace zov::platform
