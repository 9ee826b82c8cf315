#include "platform/process_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zov::platform {
namespace {

struct Seen {
  std::uint32_t pid;
  std::uint64_t start;
  std::uint64_t cpu;
  std::string key;
  std::uint64_t memory = 0;
};

// One full refresh; answers the names that had to be resolved.
std::vector<std::string> refresh(ProcessTable& t, double elapsed, const std::vector<Seen>& seen) {
  std::vector<std::string> resolved;
  auto r = t.begin_refresh(elapsed);
  for (const auto& s : seen) {
    r.see(ProcessSighting{s.pid, s.start, s.cpu, true, s.memory, s.key}, [&] {
      resolved.push_back(s.key);
      return s.key + ".exe";
    });
  }
  return resolved;
}

std::vector<std::uint32_t> pids(const ProcessTable& t) {
  std::vector<std::uint32_t> out;
  for (const auto& e : t.entries()) out.push_back(e.pid);
  return out;
}

TEST(ProcessTable, UsageAppearanceDisappearanceAndReusedPids) {
  ProcessTable t;
  // First sighting: no usage yet, every name resolved.
  EXPECT_EQ(refresh(t, 0, {{10, 1, 100, "a", 4096}, {20, 2, 50, "b"}}), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(pids(t), (std::vector<std::uint32_t>{10, 20}));
  EXPECT_EQ(t.entries()[0].name, "a.exe");
  EXPECT_EQ(t.entries()[0].memory_bytes, 4096u);
  EXPECT_EQ(t.entries()[0].cpu_usage, 0.0f);

  // 200 ticks of one processor later: 10 used 50 (25 %); 20 was replaced by
  // another process with the same pid (new start): no usage, name resolved
  // again; 30 is new; nothing else resolved.
  EXPECT_EQ(refresh(t, 200, {{10, 1, 150, "a"}, {20, 9, 400, "c"}, {30, 3, 0, "d"}}),
            (std::vector<std::string>{"c", "d"}));
  ASSERT_EQ(pids(t), (std::vector<std::uint32_t>{10, 20, 30}));
  EXPECT_FLOAT_EQ(t.entries()[0].cpu_usage, 25.0f);
  EXPECT_EQ(t.entries()[1].name, "c.exe");
  EXPECT_EQ(t.entries()[1].cpu_usage, 0.0f);
  EXPECT_EQ(t.start_of(20), 9u);

  // 10 renamed itself: its name is resolved again, its usage continues; 30 ended.
  EXPECT_EQ(refresh(t, 100, {{10, 1, 250, "a2"}, {20, 9, 450, "c"}}), (std::vector<std::string>{"a2"}));
  ASSERT_EQ(pids(t), (std::vector<std::uint32_t>{10, 20}));
  EXPECT_EQ(t.entries()[0].name, "a2.exe");
  EXPECT_FLOAT_EQ(t.entries()[0].cpu_usage, 100.0f);
  EXPECT_FLOAT_EQ(t.entries()[1].cpu_usage, 50.0f);
  EXPECT_EQ(t.find(30), nullptr);
  EXPECT_EQ(t.start_of(30), std::nullopt);

  // CPU time that went backwards, or no time elapsed, gives no usage.
  refresh(t, 100, {{10, 1, 10, "a2"}});
  EXPECT_EQ(t.entries()[0].cpu_usage, 0.0f);
  refresh(t, 0, {{10, 1, 500, "a2"}});
  EXPECT_EQ(t.entries()[0].cpu_usage, 0.0f);
}

TEST(ProcessTable, OneProcessAtATime) {
  ProcessTable t;
  int resolved = 0;
  auto name = [&] {
    ++resolved;
    return std::string("x");
  };
  EXPECT_TRUE(t.see_one(ProcessSighting{7, 1, 0, false, 0, "x"}, name));
  EXPECT_TRUE(t.see_one(ProcessSighting{5, 1, 0, false, 0, "x"}, name));
  EXPECT_TRUE(t.see_one(ProcessSighting{7, 1, 0, false, 0, "x"}, name));  // known: nothing resolved
  EXPECT_EQ(resolved, 2);
  EXPECT_EQ(pids(t), (std::vector<std::uint32_t>{5, 7}));
  EXPECT_TRUE(t.see_one(ProcessSighting{7, 2, 0, false, 0, "x"}, name));  // the pid reused
  EXPECT_EQ(resolved, 3);
  EXPECT_EQ(t.start_of(7), 2u);
  EXPECT_FALSE(t.drop(5));
  EXPECT_EQ(pids(t), (std::vector<std::uint32_t>{7}));
  // A process first seen alone gets its usage baseline from the next full refresh.
  refresh(t, 100, {{7, 2, 40, "x"}});
  EXPECT_EQ(t.entries()[0].cpu_usage, 0.0f);
  refresh(t, 100, {{7, 2, 90, "x"}});
  EXPECT_FLOAT_EQ(t.entries()[0].cpu_usage, 50.0f);
}

}  // namespace
}  // namespace zov::platform
