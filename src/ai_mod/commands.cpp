/*
 * Binds three command names to the Ollama functions: each handler unpacks its argument record and
 * passes the fields to the probe, the diagnosis or the model pull. The caller can replace both the
 * data sources and the shell.
 */
#include "ai_mod/commands.hpp"

#include "win_native/win_native.hpp"

namespace zov::ai {

void register_commands(cmd::Registry& reg, DiagnosisSources sources, ShellExecuteFn shell) {
  // The default is filled in before the pull handler below copies the shell.
  if (!shell) shell = [](std::string_view verb, std::string_view file, std::string_view params) {
    return win_native::shell_execute(verb, file, params);
  };

  reg.add<OllamaStatusArgs>("check_ollama_status", cmd::Task, "Ollama 상태 확인 오류: {}",
                            [](const OllamaStatusArgs& a) { return probe_ollama(a.endpoint); });

  // Captures the sources by copy, because the parameter ends with this call.
  reg.add<AiDiagnosisArgs>("run_local_ai_diagnosis", cmd::Task, "로컬 AI 진단 오류: {}",
                           [sources](const AiDiagnosisArgs& a) {
                             return diagnose_with_local_ai(sources, a.endpoint, a.model, a.days);
                           });

  // Immediate: the window is started and not waited for.
  reg.add<OllamaPullArgs>("launch_ollama_pull", cmd::Now, "",
                          [shell](const OllamaPullArgs& a) { return launch_ollama_pull(a.model, shell); });
}

}  // namespace zov::ai
