// Runs one disk-tool worker directly on this thread and prints its wall
// time: the duplicate scan of a tree, the full-file hash of one file, or the
// large-file scan of one root. The hash mode also names how many BLAKE3
// inputs the chosen SIMD back end hashes at once (16 AVX-512, 8 AVX2, 4 SSE,
// 1 portable), to show what the run-time dispatch picked on this machine.
//
//   disk_tools_bench dup TREE MIN_MB
//   disk_tools_bench hash FILE
//   disk_tools_bench large ROOT MIN_MB
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cleaner_mod/disk_tools.hpp"

// From the BLAKE3 library's dispatch, not part of its public header.
extern "C" std::size_t blake3_simd_degree(void);

using namespace zov;
using namespace zov::cleaner;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: disk_tools_bench dup TREE MIN_MB | hash FILE | large ROOT MIN_MB\n");
    return 2;
  }
  const std::string mode = argv[1];
  const platform::fs::Path target = argv[2];
  const std::uint64_t min_mb = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  auto jobs = std::make_shared<DiskJobs>();
  const auto t0 = std::chrono::steady_clock::now();
  std::string what;
  if (mode == "dup") {
    auto ticket = jobs->duplicates_job.begin("bench", 3);
    duplicate_scan_thread(jobs, target, ticket, min_mb * 1'048'576);
    std::uint64_t files = 0;
    for (const auto& g : jobs->duplicate_groups.get()) files += g.files.size();
    what = "groups " + std::to_string(jobs->duplicate_groups.get().size()) + " files " + std::to_string(files);
  } else if (mode == "hash") {
    Cancel no{false};
    auto hex = full_file_hash(target, no);
    what = (hex ? *hex : std::string("unreadable")) + " simd " + std::to_string(blake3_simd_degree());
  } else if (mode == "large") {
    auto ticket = jobs->large_files_job.begin("bench", 1);
    large_files_thread(jobs, {target}, ticket, min_mb * 1'048'576);
    what = "hits " + std::to_string(jobs->large_files.get().size()) + " files " +
           std::to_string(ticket.files->load());
  } else {
    return 2;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.3f %s\n", ms, what.c_str());
  return 0;
}
