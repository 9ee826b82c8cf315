#include "child_modes.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/default_impls.hpp"
#include "platform/env.hpp"
#include "platform/process.hpp"

namespace zov::wintest {

int child_main(int argc, char** argv) {
  const std::string_view mode = std::string_view(argv[1]).substr(std::string_view(kChildFlag).size());
  if (mode == "echo-args") {
    // Each argument as the C runtime split it, framed so empty ones show.
    for (int i = 2; i < argc; ++i) std::printf("<%s>\n", argv[i]);
    std::fflush(stdout);
    return 7;
  }
  if (mode == "flood") {
    // Far more than a pipe buffer on both streams, interleaved: a reader that
    // drains one pipe at a time deadlocks here.
    const int lines = argc > 2 ? std::atoi(argv[2]) : 4000;
    for (int i = 0; i < lines; ++i) {
      std::fprintf(stdout, "out %06d ................................................................\n", i);
      std::fprintf(stderr, "err %06d ................................................................\n", i);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return 0;
  }
  if (mode == "orphan") {
    // A sleeper whose parent has ended: nobody's child any more.
    const auto exe = self_exe();
    const bool started = platform::default_process_launcher()
                             .spawn_detached(platform::path_to_text(exe), {std::string(kChildFlag) + "sleep"})
                             .ok();
    return started ? 0 : 1;
  }
  if (mode == "sleep") {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  std::fprintf(stderr, "unknown child mode\n");
  return 99;
}

int fake_nvidia_smi(int argc, char** argv) {
  bool looping = false;
  for (int i = 1; i < argc; ++i) looping = looping || std::string_view(argv[i]) == "-l";
  if (!looping) {
    std::printf("Wine GPU, 48, 75.5, 200, 12, 30\r\n");
    return 0;
  }
  for (int i = 0; i < 3000; ++i) {
    std::printf("Wine Stream GPU, 66, 150, 250, 90, 40\r\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

std::filesystem::path self_exe() {
  auto exe = platform::current_exe();
  return exe ? exe.value() : std::filesystem::path();
}

}  // namespace zov::wintest
