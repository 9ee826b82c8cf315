// Times the measuring walk of the rule engine over one tree: the parallel
// walker with its two threads, the per-listing filter and the counting, as a
// rule scan runs it. Prints the byte and file totals (to check against du)
// and the wall time of each run in milliseconds, min and median.
//
//   walk_bench TREE [RUNS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cleaner_mod/engine.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: walk_bench TREE [RUNS]\n");
    return 2;
  }
  const zov::platform::fs::Path tree = zov::platform::fs::path_from_text(argv[1]);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  std::vector<double> ms;
  std::uint64_t bytes = 0, files = 0;
  for (int i = 0; i < runs; ++i) {
    zov::cleaner::Cancel cancel{false};
    zov::cleaner::Counter f{0}, b{0};
    zov::cleaner::RunContext run{cancel, f, b};
    const auto t0 = std::chrono::steady_clock::now();
    bytes = zov::cleaner::measure_dir_size(tree, run);
    const auto t1 = std::chrono::steady_clock::now();
    files = f.load();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("bytes %llu\nfiles %llu\nmin_ms %.1f\nmedian_ms %.1f\n", static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(files), ms.front(), ms[ms.size() / 2]);
  return 0;
}
