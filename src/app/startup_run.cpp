// The real start-up: the application context on a thread of its own, then
// the build's desktop shell. Kept apart from startup.cpp so that only the
// program links the shell's toolkit.
#include <cstdio>
#include <exception>

#include "app/app_context.hpp"
#include "app/commands.hpp"
#include "app/startup.hpp"
#include "platform/clock.hpp"
#include "platform/shell.hpp"
#include "platform/thread_stack.hpp"

namespace zov::app {

int run(const std::vector<std::string>& args) {
  AppState* state = build_app_state();

  std::optional<AppContext> context;
  Status built = platform::run_on_thread_with_stack(kContextThreadStack, [&] {
    context = build_app_context(packaged_frontend());
  });
  if (!built) {
    std::fprintf(stderr, "the application context panicked during creation: %s\n", built.error().c_str());
    return 101;
  }

  platform::DesktopShellConfig config;
  config.windows = context->windows;
  FrontendAssets assets = context->assets;
  config.serve = [assets](std::string_view path) -> std::optional<platform::ServedFile> {
    const FrontendAsset* a = assets.find(path);
    if (!a) return std::nullopt;
    return platform::ServedFile{a->bytes, mime_type_for(path)};
  };
  config.window_icon = context->default_window_icon;
  auto shell = platform::create_desktop_shell(std::move(config));
  if (!shell) {
    std::fprintf(stderr, "error while building ZOV_AVODUZ application: %s\n", shell.error().c_str());
    return 101;
  }
  // The shell, like AppState, lives until the process ends.
  platform::DesktopShell* leaked = shell.value().release();
  register_all_commands(cmd::registry(), App(*leaked, state));
  return run_with_shell(*leaked, state, args, context->default_window_icon);
}

int app_main(int argc, char** argv) {
  if (auto bad_clock = platform::clock_setting_error()) {
    std::fprintf(stderr, "ZOV_AVODUZ: %s\n", bad_clock->c_str());
    return 2;
  }
  try {
    std::vector<std::string> args(argv, argv + argc);
    return run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while building ZOV_AVODUZ application: %s\n", e.what());
    return 101;
  } catch (...) {
    std::fprintf(stderr, "error while building ZOV_AVODUZ application\n");
    return 101;
  }
}

}  // namespace zov::app
