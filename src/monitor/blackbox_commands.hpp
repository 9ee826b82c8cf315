// The black box commands: the live sensor snapshot, start and stop, status,
// the session list and detail, and clearing sessions.
#pragma once

#include <functional>
#include <memory>

#include "common/command.hpp"
#include "monitor/blackbox_recorder.hpp"

namespace zov::monitor {

// Brings the tray and the page in step after a start or stop (the tray text
// and "blackbox-changed"); given by the application.
using RecordingChanged = std::function<void(bool recording)>;

void register_blackbox_commands(cmd::Registry& reg, std::shared_ptr<BlackboxRecorder> recorder,
                                RecordingChanged recording_changed);

}  // namespace zov::monitor
