// XDG autostart entries as Run values: a Windows command line is split into
// its arguments (CommandLineToArgvW rules) and written as a Desktop Entry
// Exec= line, and read back the same way, so "\"/path/app\" --tray" survives
// the round trip byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zov::platform::desktop_entry {

// CommandLineToArgvW: the program is quoted up to the next quote or runs to
// the first white space; later arguments follow the backslash-quote rules.
std::vector<std::string> split_windows_command_line(std::string_view cmdline);
// The program always in double quotes (as Run values are written), the other
// arguments quoted only when they need it.
std::string join_windows_command_line(const std::vector<std::string>& args);

// The Exec= value (before the file's own string escaping) for these arguments:
// reserved characters quoted, '%' doubled.
std::string exec_from_args(const std::vector<std::string>& args);
// The arguments of an Exec= value (after string unescaping); field codes such
// as %u expand to nothing at login and are dropped, "%%" is a '%'.
std::vector<std::string> args_from_exec(std::string_view exec);

// The string escaping of every value in the file (\s \n \t \r \\).
std::string escape_value(std::string_view s);
std::string unescape_value(std::string_view s);

struct Entry {
  std::string name;
  std::optional<std::string> exec;  // unescaped
  bool hidden = false;              // Hidden=true or X-GNOME-Autostart-enabled=false
};

// The [Desktop Entry] group of a .desktop file; other groups are ignored.
Entry parse(std::string_view file_text);

// A complete autostart file starting `exec_value` (already an Exec= value) at login.
std::string build(std::string_view name, std::string_view exec_value);

}  // namespace zov::platform::desktop_entry
