// Start-up drives one part that is built later: the scheduler. It has a slot
// here; while the slot is empty the part does not exist and start-up skips
// it. The part fills its slot once, at start-up, before the event loop runs.
#pragma once

#include <functional>

namespace zov::app {

class App;

struct LaterParts {
  // Starts the detached scheduler thread with its own application handle.
  std::function<void(const App&)> scheduler_thread;
};

LaterParts& later_parts();

}  // namespace zov::app
