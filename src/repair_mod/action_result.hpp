// The outcome of one repair action (and of one application upgrade).
#pragma once

#include <cstdint>
#include <string>

#include "common/record.hpp"

namespace zov::repair {

struct ActionResult {
  std::string action_id;
  std::string title;
  bool success = false;
  // The program's exit code; 0 for an in-process success or a started
  // console; -1 for a failure that has none.
  std::int32_t exit_code = -1;
  bool launched_elevated = false;
  std::string stdout_text;  // the message or report; empty on failure
  std::string stderr_text;  // the failure message; empty on success
  std::uint64_t duration_ms = 0;

  static constexpr auto fields() {
    using R = ActionResult;
    return rec::table("ActionResult", rec::field("actionId", &R::action_id), rec::field("title", &R::title),
                      rec::field("success", &R::success), rec::field("exitCode", &R::exit_code),
                      rec::field("launchedElevated", &R::launched_elevated), rec::field("stdout", &R::stdout_text),
                      rec::field("stderr", &R::stderr_text), rec::field("durationMs", &R::duration_ms));
  }
};

}  // namespace zov::repair
