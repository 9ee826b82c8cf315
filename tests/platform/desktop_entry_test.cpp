/*
 * Checks the conversions between argument lists, Windows command lines and the Exec line of a
 * desktop entry, and the reading and building of such entries. Most tests go both ways, since what
 * one function writes the other has to read back unchanged.
 */
#include <gtest/gtest.h>

#include "platform/linux/desktop_entry.hpp"

namespace zov::platform::desktop_entry {
namespace {

using Args = std::vector<std::string>;

// Backslashes are special only in front of a quote: three and a quote give one backslash and a
// literal quote, while the two in c\\d stay two. A doubled quote inside quotes gives one quote,
// and an empty pair gives an empty argument.
TEST(WindowsCommandLine, SplitsLikeCommandLineToArgvW) {
  struct {
    const char* line;
    Args args;
  } table[] = {
      {"\"/path/to/zov-avoduz\" --tray", {"/path/to/zov-avoduz", "--tray"}},
      {"\"C:\\Program Files\\A\\a.exe\" /x", {"C:\\Program Files\\A\\a.exe", "/x"}},
      {"C:\\a\\b.exe -k", {"C:\\a\\b.exe", "-k"}},
      {"p \"two words\" a\\\\\\\"b c\\\\d \"\"", {"p", "two words", "a\\\"b", "c\\\\d", ""}},
      {"p \"x\"\"y\"", {"p", "x\"y"}},
      {"   ", {}},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(t.line);
    EXPECT_EQ(split_windows_command_line(t.line), t.args);
  }
}

// The program is quoted even without a space in it; other arguments only when they hold a space or
// quote or are empty.
TEST(WindowsCommandLine, JoinQuotesTheProgramAndWhatNeedsIt) {
  EXPECT_EQ(join_windows_command_line({"/path/to/zov-avoduz", "--tray"}), "\"/path/to/zov-avoduz\" --tray");
  EXPECT_EQ(join_windows_command_line({"/a b/c", "x y", "q\"t", "tail\\", ""}),
            "\"/a b/c\" \"x y\" \"q\\\"t\" tail\\ \"\"");
  for (const Args& args : {Args{"/a b/c", "x y", "q\"t", "back\\\\", "e\\"}, Args{"/p", "--tray"}}) {
    EXPECT_EQ(split_windows_command_line(join_windows_command_line(args)), args);
  }
}

TEST(ExecLine, ReservedCharactersAreQuotedAndRoundTrip) {
  EXPECT_EQ(exec_from_args({"/path/to/zov-avoduz", "--tray"}), "/path/to/zov-avoduz --tray");
  EXPECT_EQ(exec_from_args({"/home/u/My Apps/zov", "50%", "$HOME", "a\\b"}),
            "\"/home/u/My Apps/zov\" 50%% \"\\$HOME\" \"a\\\\b\"");
  const Args tricky = {"/opt/x y/app", "`cmd`", "\"q\"", "$(x)", "100%", "semi;colon", "", "tab\there"};
  EXPECT_EQ(args_from_exec(exec_from_args(tricky)), tricky);
  // And through the file's string escaping as well.
  EXPECT_EQ(args_from_exec(unescape_value(escape_value(exec_from_args(tricky)))), tricky);
}

// A field code that is a whole word removes that argument, while one inside a word leaves the
// rest: --file=%f becomes --file=. A doubled percent sign stays as one.
TEST(ExecLine, FieldCodesExpandToNothingAtLogin) {
  EXPECT_EQ(args_from_exec("firefox %u"), (Args{"firefox"}));
  EXPECT_EQ(args_from_exec("app --file=%f --pct=%%"), (Args{"app", "--file=", "--pct=%"}));
}

TEST(DesktopFile, ParseTakesTheMainGroupOnly) {
  auto e = parse(
      "# comment\n[Desktop Entry]\nName=My\\sApp\nExec=/usr/bin/app --x\nHidden=false\n"
      "[Desktop Action New]\nExec=/usr/bin/other\n");
  EXPECT_EQ(e.name, "My App");
  EXPECT_EQ(e.exec, "/usr/bin/app --x");
  EXPECT_FALSE(e.hidden);
  EXPECT_TRUE(parse("[Desktop Entry]\nExec=a\nHidden=true\n").hidden);
  // Either key is enough to switch the entry off.
  EXPECT_TRUE(parse("[Desktop Entry]\nExec=a\nX-GNOME-Autostart-enabled=false\n").hidden);
  EXPECT_FALSE(parse("[Other]\nExec=a\n").exec);
}

TEST(DesktopFile, BuiltFileReadsBack) {
  // The leading space and the line break would be lost in a plain key=value line, so the name has
  // to be escaped.
  auto text = build(" Lead\nName", exec_from_args({"/opt/a b/app", "--tray"}));
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n"));
  auto e = parse(text);
  EXPECT_EQ(e.name, " Lead\nName");
  ASSERT_TRUE(e.exec);
  EXPECT_EQ(args_from_exec(*e.exec), (Args{"/opt/a b/app", "--tray"}));
  EXPECT_FALSE(e.hidden);
}

}  // namespace
}  // namespace zov::platform::desktop_entry
