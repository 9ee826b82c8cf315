// A child program whose standard output is read as a stream while it runs
// (a tool in a looping mode): started from an argument vector, never through
// a shell, without a console window, its standard error discarded and its
// standard input inherited. Ending it ends what it started too (Linux: its
// own process group), and every wait on it is bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zov::platform {

// The read end of the child's standard output; one reader at a time.
class ChildOutput {
 public:
  virtual ~ChildOutput() = default;
  // Blocks until bytes arrive: their count, 0 at the end of the stream,
  // negative on a read error.
  virtual std::ptrdiff_t read(char* buf, std::size_t size) = 0;
};

class StreamingChild {
 public:
  virtual ~StreamingChild() = default;
  virtual std::uint32_t pid() const = 0;
  // The output stream, handed out once (empty afterwards).
  virtual std::unique_ptr<ChildOutput> take_output() = 0;
  // Terminates the child (and what it started), waits at most `wait` for its
  // end and reaps it. Answers whether it has ended. Safe to call again.
  virtual bool terminate(std::chrono::milliseconds wait) = 0;
};

// Fails with the system's description when the program cannot be started.
// Dropping the child terminates it (waiting a bounded time).
Result<std::unique_ptr<StreamingChild>> start_streaming_child(const std::string& program,
                                                              const std::vector<std::string>& args);

}  // namespace zov::platform
