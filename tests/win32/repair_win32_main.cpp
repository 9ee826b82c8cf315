// The repair tests' executable. Copied under the name of a program the repair
// actions or the winget commands start (ipconfig.exe, explorer.exe,
// powershell.exe, winget.exe) it plays that program: appends its name and
// arguments, each followed by "|", as one line to %ZOV_FAKE_LOG%, prints the
// file %ZOV_FAKE_STDOUT% when set (text mode: line feeds go out as CRLF, as
// winget's do), sleeps for a minute when %ZOV_FAKE_SLEEP% is set, and exits
// with %ZOV_FAKE_EXIT% (0 when unset).
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "child_modes.hpp"
#include "common/text.hpp"
#include "platform/env.hpp"

namespace {

bool plays_a_program(const std::string& name) {
  const std::string lower = zov::text::ascii_lower(name);
  return lower == "ipconfig.exe" || lower == "explorer.exe" || lower == "powershell.exe" ||
         lower == "winget.exe";
}

int fake_program(const std::string& name, int argc, char** argv) {
  if (auto log = zov::platform::env_var("ZOV_FAKE_LOG")) {
    std::string line = name + "|";
    for (int i = 1; i < argc; ++i) line += std::string(argv[i]) + "|";
    std::ofstream(std::filesystem::u8path(*log), std::ios::app | std::ios::binary) << line << "\n";
  }
  if (auto out = zov::platform::env_var("ZOV_FAKE_STDOUT")) {
    // %ZOV_FAKE_BINARY% set: the bytes as they are (UTF-16 text, say).
    if (zov::platform::env_var("ZOV_FAKE_BINARY")) _setmode(_fileno(stdout), _O_BINARY);
    std::ifstream in(std::filesystem::u8path(*out), std::ios::binary);
    std::cout << in.rdbuf() << std::flush;
  }
  if (zov::platform::env_var("ZOV_FAKE_SLEEP")) std::this_thread::sleep_for(std::chrono::seconds(60));
  const auto code = zov::platform::env_var("ZOV_FAKE_EXIT");
  return code ? static_cast<int>(std::stoul(*code)) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = zov::platform::path_to_text(zov::wintest::self_exe().filename());
  if (plays_a_program(name)) return fake_program(name, argc, argv);
  if (argc >= 2 && std::string_view(argv[1]).rfind(zov::wintest::kChildFlag, 0) == 0)
    return zov::wintest::child_main(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
