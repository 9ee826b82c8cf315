// The commands of the local AI diagnosis.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ai_mod/ollama.hpp"
#include "common/command.hpp"

namespace zov::ai {

struct OllamaStatusArgs {
  std::optional<std::string> endpoint;
  static constexpr auto fields() {
    using R = OllamaStatusArgs;
    return rec::table("OllamaStatusArgs", rec::field("endpoint", &R::endpoint));
  }
};

struct AiDiagnosisArgs {
  std::optional<std::string> endpoint;
  std::string model;
  std::uint32_t days = 0;
  static constexpr auto fields() {
    using R = AiDiagnosisArgs;
    return rec::table("AiDiagnosisArgs", rec::field("endpoint", &R::endpoint), rec::field("model", &R::model),
                      rec::field("days", &R::days));
  }
};

struct OllamaPullArgs {
  std::string model;
  static constexpr auto fields() {
    using R = OllamaPullArgs;
    return rec::table("OllamaPullArgs", rec::field("model", &R::model));
  }
};

// check_ollama_status, run_local_ai_diagnosis and launch_ollama_pull, over
// the given data sources and shell (the system's own by default).
void register_commands(cmd::Registry& reg, DiagnosisSources sources = system_sources(),
                       ShellExecuteFn shell = nullptr);

}  // namespace zov::ai
