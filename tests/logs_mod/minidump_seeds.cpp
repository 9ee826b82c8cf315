// Writes the fuzzer's starting corpus: a few minidumps from the test writer.
#include <fstream>
#include <string>

#include "logs_mod/minidump_writer.hpp"

// Takes the target directory as its one argument, which must already exist because ofstream
// creates files but not directories; any other argument count returns 2.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  using zov::test::MinidumpWriter;
  MinidumpWriter full;
  full.system_info = zov::test::SynthSystemInfo{};
  full.exception = zov::test::SynthException{};
  full.threads = 2;
  full.modules = std::vector<zov::test::SynthModule>{{0x2000, u"C:\\b\\two.dll"}, {0x1000, u"C:\\a\\one.exe"}};
  MinidumpWriter bare;
  MinidumpWriter modules_only;
  modules_only.modules = full.modules;
  int i = 0;
  // The order fixes the names: seed0 has every stream, seed1 has none, seed2 has only modules.
  for (const auto* w : {&full, &bare, &modules_only}) {
    // The temporary stream is closed at the end of the statement, so each file is complete before
    // the next begins.
    std::ofstream(dir + "/seed" + std::to_string(i++) + ".dmp", std::ios::binary) << w->bytes();
  }
  return 0;
}
