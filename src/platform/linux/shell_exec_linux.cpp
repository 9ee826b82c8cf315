// ShellExecute and the file manager on a freedesktop desktop. "open" runs a
// program found on PATH with its parameters, or hands a document, folder or
// URL to xdg-open; "runas" runs the program through pkexec and waits for
// its answer to the prompt (a refusal is "access denied"). The outcome is
// told in ShellExecute's codes: above 32 success, 2 not found, 5 access
// denied, 8 out of memory, 31 no association. Nothing is waited for.
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "common/text.hpp"
#include "platform/env.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "platform/process.hpp"
#include "platform/shell_exec.hpp"

namespace zov::platform {
namespace {

namespace fs = std::filesystem;

constexpr long kStarted = 42;  // what ShellExecuteW answers on success
constexpr long kNotFound = 2;
constexpr long kAccessDenied = 5;
constexpr long kOutOfMemory = 8;
constexpr long kNoAssociation = 31;

// How long the file manager has to answer a show request, and the bound on
// the whole call (the caller waits on the window's thread).
constexpr int kBusReplySeconds = 2;
constexpr std::chrono::milliseconds kBusCallBound{3000};

bool looks_like_url(std::string_view s) {
  auto colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;  // "C:" is a drive, not a scheme
  for (std::size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

// The parameters as ShellExecute's target would split them.
std::vector<std::string> split_params(const std::string& params) {
  if (params.empty()) return {};
  // The splitter treats its first word as a program name; give it a dummy one.
  auto args = desktop_entry::split_windows_command_line("x " + params);
  args.erase(args.begin());
  return args;
}

long code_of(const StartStatus& st) {
  if (st) return kStarted;
  switch (st.error_kind()) {
    case StartError::NotFound: return kNotFound;
    case StartError::AccessDenied: return kAccessDenied;
    case StartError::OutOfMemory: return kOutOfMemory;
    case StartError::Other: break;
  }
  return kNoAssociation;
}

long launch(const std::string& program, const std::vector<std::string>& args) {
  return code_of(process_launcher().spawn_detached(program, args));
}

// A file:// URI with everything but the unreserved characters and '/'
// percent-encoded: safe inside a D-Bus argument and never an option.
std::string file_uri(const fs::path& absolute) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : absolute.native()) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool session_bus_reachable() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
    std::error_code ec;
    return fs::exists(fs::path(r) / "bus", ec);
  }
  return false;
}

}  // namespace

long shell_execute(const std::string& verb, const std::string& file, const std::string& params) {
  if (file.empty()) return kNotFound;
  const bool runas = verb == "runas";
  if (!verb.empty() && verb != "open" && !runas) return kNoAssociation;

  std::error_code ec;
  const bool is_dir = fs::is_directory(file, ec);
  if (!is_dir) {
    if (auto program = find_on_path(file)) {
      auto args = split_params(params);
      if (!runas) return launch(*program, args);
      if (!find_on_path("pkexec")) return kNoAssociation;
      std::error_code aec;
      auto abs = fs::absolute(*program, aec);
      args.insert(args.begin(), aec ? *program : abs.string());
      // As ShellExecuteW with "runas" answers only once the prompt has been
      // answered, and a refusal as "access denied" (5).
      return code_of(process_launcher().spawn_through_helper("pkexec", args));
    }
  }
  if (runas) return kNotFound;  // only programs can be elevated
  std::string target;
  if (fs::exists(file, ec)) {
    // Absolute, so a name beginning with '-' can never read as an option.
    auto abs = fs::absolute(file, ec);
    if (ec) return kNotFound;
    target = file_uri(abs);
  } else if (looks_like_url(file)) {
    target = file;
  } else {
    return kNotFound;
  }
  if (!find_on_path("xdg-open")) return kNoAssociation;
  return launch("xdg-open", {target});
}

Status show_in_file_manager(const fs::path& path, bool select_file) {
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec);
  if (ec) return fail(ec.message());
  const std::string uri = file_uri(abs);
  const char* method = select_file ? "org.freedesktop.FileManager1.ShowItems" : "org.freedesktop.FileManager1.ShowFolders";

  // The call's reply is awaited (briefly): a session bus without a file
  // manager on it answers an error at once, and the folder is opened instead.
  std::optional<std::string> bus_failure;
  if (session_bus_reachable()) {
    Result<CapturedRun> run = fail("");
    if (find_on_path("gdbus")) {
      run = process_launcher().run_captured(
          "gdbus",
          {"call", "--session", "--timeout", std::to_string(kBusReplySeconds), "--dest", "org.freedesktop.FileManager1",
           "--object-path", "/org/freedesktop/FileManager1", "--method", method, "['" + uri + "']", "''"},
          kBusCallBound);
    } else if (find_on_path("dbus-send")) {
      run = process_launcher().run_captured(
          "dbus-send",
          {"--session", "--print-reply", "--reply-timeout=" + std::to_string(kBusReplySeconds * 1000),
           "--type=method_call", "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", method,
           "array:string:" + uri, "string:"},
          kBusCallBound);
    }
    if (run && run->exit_code == 0 && !run->timed_out) return ok_status();
    if (!run && !run.error().empty()) bus_failure = run.error();
    else if (run && run->timed_out) bus_failure = captured_timeout_text("gdbus", kBusCallBound);
    else if (run) bus_failure = std::string(text::trim_ascii(run->stderr_text));
  }
  // Without the file-manager interface a file cannot be selected: open its folder.
  if (find_on_path("xdg-open"))
    return process_launcher().spawn_detached("xdg-open", {select_file ? file_uri(abs.parent_path()) : uri});
  if (bus_failure && !bus_failure->empty()) return fail(*bus_failure);
  return fail("파일 관리자를 열 프로그램(gdbus, dbus-send, xdg-open)을 찾을 수 없습니다");
}

}  // namespace zov::platform
