#include <algorithm>

#include "ai_mod/ollama.hpp"

namespace zov::ai {
namespace {

// The event-log analysis is not part of this build yet: the digest carries
// the clamped day count and no events, which the prompt shows as "(없음)".
LogDigest event_log_digest(std::uint32_t days) {
  LogDigest d;
  d.days = std::clamp<std::uint32_t>(days, 1, 90);
  return d;
}

}  // namespace

DiagnosisSources system_sources() {
  DiagnosisSources s;
  s.overview = [] { return monitor::collect_system_summary(); };
  s.log_analysis = event_log_digest;
  s.reliability = [] { return logs::read_reliability_history(); };
  s.posture = [] { return monitor::query_security_posture(); };
  s.disks = [] { return monitor::query_physical_disks(); };
  return s;
}

}  // namespace zov::ai
