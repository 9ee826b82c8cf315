// A Windows command line from separate arguments. CreateProcessW takes one
// text that the started program splits again (CommandLineToArgvW and the C
// runtimes follow the same rules), so each argument is quoted so that it comes
// back exactly as given: quotes escaped, backslashes doubled only where they
// precede a quote. cmd.exe reads its command line by rules of its own, so no
// outside text may ever be handed to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zov::platform {

// One argument as it must appear on a command line.
std::string quote_windows_arg(std::string_view arg);

// The program (quoted when needed; a program path never holds a quote), then
// each argument quoted, separated by single spaces.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace zov::platform
