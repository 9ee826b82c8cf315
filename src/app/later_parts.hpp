// Start-up and the tray drive a part that is built later: the black box
// recorder. Each of its steps has a slot here; while a slot is empty its
// part does not exist and every step that needs it is skipped (nothing
// records, so there is nothing to start, stop or open). A part fills its slot
// once, at start-up, before the event loop runs.
#pragma once

#include <functional>
#include <string>

namespace zov::app {

class App;

struct LaterParts {
  // The launch auto-start: starts a detached thread that starts recording and
  // on success sets the tray's recording state.
  std::function<void(const App&)> autostart_blackbox_thread;
  // The tray toggle: starts a detached thread that stops or starts recording.
  std::function<void(const App&)> toggle_blackbox_thread;
  // Stops recording (the session file gets its end marker); the result is ignored.
  std::function<void(const App&)> stop_recording;
  // The black box storage folder as text.
  std::function<std::string(const App&)> blackbox_dir_string;
};

LaterParts& later_parts();

}  // namespace zov::app
