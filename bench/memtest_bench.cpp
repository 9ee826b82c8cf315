// RAM-test throughput on this machine: bytes verified per second for each
// pattern on one region set of SIZE MiB (1024 by default) with 1 and 4
// workers, the holds timed apart from the streaming phases, and a plain
// memcpy loop's bandwidth with the same number of threads beside them.
//   memtest_bench [--mib=N] [--workers=1,4] [--repeat=N] [--patterns=a,b]
//                 [--store=narrow|wide32|plain] [--storm]
// Prints CSV: kind,workers,name,verified_bytes,step_s,hold_s,stream_s,gbps_step,gbps_stream
// (memcpy's bytes are those it touches: each byte copied is read and written).
// --store picks how the fixed patterns write (default: what the program
// picks on this processor); --patterns runs only those.
// --storm instead runs solid with a stuck bit in every word (every word of
// the zero check mismatches) beside a clean solid step, while another thread
// polls the status as the page does, and prints the poll latencies.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "memtest_mod/control.hpp"
#include "memtest_mod/patterns.hpp"
#include "platform/memory_region.hpp"

namespace {

using namespace zov;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Row {
  double step_s = 1e300;
  double hold_s = 0;
};

void print(const char* kind, std::size_t workers, const std::string& name, std::uint64_t bytes, const Row& r) {
  const double stream = r.step_s - r.hold_s;
  std::printf("%s,%zu,%s,%llu,%.4f,%.4f,%.4f,%.3f,%.3f\n", kind, workers, name.c_str(),
              static_cast<unsigned long long>(bytes), r.step_s, r.hold_s, stream, bytes / r.step_s / 1e9,
              bytes / stream / 1e9);
  std::fflush(stdout);
}

std::vector<std::size_t> parse_list(const char* s) {
  std::vector<std::size_t> out;
  while (*s) {
    out.push_back(std::strtoul(s, const_cast<char**>(&s), 10));
    if (*s == ',') ++s;
    else break;
  }
  return out;
}

// One worker on SIZE MiB: a clean solid step, then one where a stuck bit
// makes every word of the zero check mismatch, with the status polled
// meanwhile (a copy under its lock, as get_memory_test_status takes it).
int run_storm(std::uint64_t mib) {
  auto& alloc = platform::system_region_allocator();
  auto block = alloc.commit(memtest::region_bytes_for(mib, 1));
  if (!block) return 1;
  const std::vector<memtest::MemTestRegion> regions{{static_cast<std::uint64_t*>(block->base), block->bytes / 8}};
  memtest::StatusSlot status;
  std::atomic<bool> stop{false};
  memtest::MemTestFacilities clean = memtest::system_memtest_facilities();
  memtest::MemTestFacilities stuck = clean;
  double hook_s = 0;
  stuck.hooks.at_checkpoint = [&](const memtest::Checkpoint& c) {
    if (c.kind != memtest::PhaseKind::Write || c.label != "Solid 0x00" || !c.phase_end) return;
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < c.region.count; ++i) c.region.words[i] |= 1ull << 20;
    hook_s = seconds(Clock::now() - t0);
  };

  auto step = [&](const memtest::MemTestFacilities& fx, std::vector<double>& polls) {
    std::atomic<bool> done{false};
    std::thread poller([&] {
      while (!done) {
        const auto t0 = Clock::now();
        {
          const memtest::MemTestStatus copy = status.get();
          (void)copy;
        }
        polls.push_back(seconds(Clock::now() - t0));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const auto t0 = Clock::now();
    memtest::run_memtest_workers(regions, "solid", 1, stop, status, fx);
    const double s = seconds(Clock::now() - t0);
    done = true;
    poller.join();
    return s;
  };
  auto report = [](const char* name, double s, std::vector<double>& polls, std::uint64_t errors) {
    std::sort(polls.begin(), polls.end());
    const double p50 = polls.empty() ? 0 : polls[polls.size() / 2];
    const double p99 = polls.empty() ? 0 : polls[polls.size() * 99 / 100];
    const double max = polls.empty() ? 0 : polls.back();
    std::printf("%-22s step %.3f s, errors %llu, status polls %zu: p50 %.1f us, p99 %.1f us, max %.1f us\n", name, s,
                static_cast<unsigned long long>(errors), polls.size(), p50 * 1e6, p99 * 1e6, max * 1e6);
  };
  std::vector<double> clean_polls, storm_polls;
  const double clean_s = step(clean, clean_polls);
  report("solid, clean", clean_s, clean_polls, status.get().error_count);
  const double storm_s = step(stuck, storm_polls) - hook_s;
  report("solid, stuck bit", storm_s, storm_polls, status.get().error_count);
  std::printf("stuck-bit step / clean step: %.2fx (the fault injection's own %.3f s left out)\n", storm_s / clean_s,
              hook_s);
  alloc.release(block.value());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = 1024;
  std::vector<std::size_t> worker_counts{1, 4};
  int repeat = 3;
  bool storm = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--which-store") == 0) {
      const auto w = memtest::store_width();
      std::puts(w == memtest::StoreWidth::Wide32 ? "wide32" : w == memtest::StoreWidth::Plain ? "plain" : "narrow");
      return 0;
    }
    if (std::strncmp(argv[i], "--patterns=", 11) == 0) only = std::string(",") + (argv[i] + 11) + ",";
    if (std::strncmp(argv[i], "--store=", 8) == 0) {
      const std::string w = argv[i] + 8;
      const auto width = w == "wide32" ? memtest::StoreWidth::Wide32
                         : w == "plain" ? memtest::StoreWidth::Plain
                                        : memtest::StoreWidth::Narrow;
      if (!memtest::set_store_width(width)) {
        std::fprintf(stderr, "this processor cannot store %s\n", w.c_str());
        return 3;
      }
    }
    if (std::strcmp(argv[i], "--storm") == 0) storm = true;
    if (std::strncmp(argv[i], "--mib=", 6) == 0) mib = std::strtoull(argv[i] + 6, nullptr, 10);
    else if (std::strncmp(argv[i], "--workers=", 10) == 0) worker_counts = parse_list(argv[i] + 10);
    else if (std::strncmp(argv[i], "--repeat=", 9) == 0) repeat = std::atoi(argv[i] + 9);
  }
  auto& alloc = platform::system_region_allocator();
  if (storm) return run_storm(mib);
  std::printf("kind,workers,name,verified_bytes,step_s,hold_s,stream_s,gbps_step,gbps_stream\n");

  for (std::size_t workers : worker_counts) {
    // The regions of a run: committed (and touched) once, reused by every step.
    const std::uint64_t per_region = memtest::region_bytes_for(mib, workers);
    std::vector<platform::CommittedBlock> blocks;
    std::vector<memtest::MemTestRegion> regions;
    for (std::size_t w = 0; w < workers; ++w) {
      auto b = alloc.commit(per_region);
      if (!b) {
        std::fprintf(stderr, "commit failed: %s\n", b.error().c_str());
        return 1;
      }
      blocks.push_back(b.value());
      regions.push_back({static_cast<std::uint64_t*>(b->base), b->bytes / 8});
    }

    // Holds sleep for real; the time every worker spent in them is summed.
    std::atomic<std::int64_t> hold_ns{0};
    memtest::MemTestFacilities fx = memtest::system_memtest_facilities();
    fx.hooks.sleep = [&](std::chrono::milliseconds d) {
      const auto t0 = Clock::now();
      std::this_thread::sleep_for(d);
      hold_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    };
    memtest::StatusSlot status;
    std::atomic<bool> stop{false};

    for (const auto& p : memtest::kPatterns) {
      if (!only.empty() && only.find("," + std::string(p.id) + ",") == std::string::npos) continue;
      Row best;
      for (int r = 0; r < repeat; ++r) {
        hold_ns = 0;
        const auto t0 = Clock::now();
        auto out = memtest::run_memtest_workers(regions, p.id, 1, stop, status, fx);
        const double step = seconds(Clock::now() - t0);
        if (!out.all_finished || out.failure) {
          std::fprintf(stderr, "%s did not finish\n", std::string(p.id).c_str());
          return 1;
        }
        // Every worker holds at the same time: the wall-clock hold is one worker's.
        const double hold = static_cast<double>(hold_ns.load()) / 1e9 / static_cast<double>(workers);
        if (step < best.step_s) best = Row{step, hold};
      }
      std::uint64_t verified = 0;
      const memtest::Pattern pat = memtest::pattern_of(p.id);
      for (const auto& rg : regions) verified += p.factor * memtest::tested_words(pat, rg.count) * 8;
      print("pattern", workers, std::string(p.id), verified, best);
    }
    if (status.get().error_count != 0) std::fprintf(stderr, "memory errors: %llu\n",
                                                     static_cast<unsigned long long>(status.get().error_count));

    // memcpy with the same threads: each copies the lower half of its region
    // to the upper half (the same footprint as the test).
    Row best;
    std::uint64_t copied = 0;
    for (int r = 0; r < repeat; ++r) {
      copied = 0;
      std::vector<std::thread> ts;
      const auto t0 = Clock::now();
      for (const auto& rg : regions) {
        const std::size_t half = rg.count / 2;
        copied += half * 8 * 2;
        ts.emplace_back([rg, half] { std::memcpy(rg.words + half, rg.words, half * 8); });
      }
      for (auto& t : ts) t.join();
      const double step = seconds(Clock::now() - t0);
      best.step_s = std::min(best.step_s, step);
    }
    print("memcpy", workers, "memcpy", copied, best);

    for (auto& b : blocks) alloc.release(b);
  }
  return 0;
}
