#include "child_modes.hpp"

#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <chrono>
#include <filesystem>
#include <string>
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
  if (mode == "early-then-sleep") {
    std::printf("early\n");
    std::fprintf(stderr, "note\n");
    std::fflush(stdout);
    std::fflush(stderr);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  if (mode == "hold") {
    // Holds the output it inherited until the file named by argv[2] exists
    // (ten minutes at most).
    const std::filesystem::path release = argc > 2 ? std::filesystem::u8path(argv[2]) : std::filesystem::path();
    for (int i = 0; i < 6000 && !std::filesystem::exists(release); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
  }
  if (mode == "start-holder") {
    // Starts a copy of itself that inherits this process's output (the C
    // runtime's spawn hands every inheritable handle on), prints and ends.
    const std::string exe = self_exe().string();
    const std::string flag = std::string(kChildFlag) + "hold";
    const std::string release = argc > 2 ? argv[2] : "";
    const intptr_t started = _spawnl(_P_NOWAIT, exe.c_str(), exe.c_str(), flag.c_str(), release.c_str(), nullptr);
    if (started == -1) return 98;
    std::printf("table\n");
    std::fprintf(stderr, "warn\n");
    std::fflush(stdout);
    std::fflush(stderr);
    return 3;
  }
  if (mode == "big") {
    // 24 MiB, then a last word that must survive the cap.
    _setmode(_fileno(stdout), _O_BINARY);
    static char block[65536];
    for (auto& c : block) c = 'x';
    for (int i = 0; i < 384; ++i) std::fwrite(block, 1, sizeof block, stdout);
    std::fputs("END", stdout);
    std::fflush(stdout);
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
