// What every child-process start on Windows shares: the program found the
// same way, the command line built the same way.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zov::platform::win32util {

// The program's full path: a path is taken as it is (".exe" or ".com" added
// when it has no extension), a bare name is looked up on PATH. Batch files
// are never picked: CreateProcessW hands them to cmd.exe, which would re-read
// every argument by its own rules.
std::optional<std::wstring> resolve_program(const std::string& program);

// The NUL-terminated, writable command line CreateProcessW wants.
std::vector<wchar_t> command_line_buffer(const std::wstring& program, const std::vector<std::string>& args);

// Starts `program` with `args`, inheriting no handles, with the creation
// `flags` given (CREATE_UNICODE_ENVIRONMENT is always added). The thread
// handle is closed; the process handle is the caller's. Fails with the
// system's description (and, when `error_code` is given, the error number).
struct StartedProcess {
  DWORD pid;
  HANDLE process;
};
std::optional<StartedProcess> start_process(const std::string& program, const std::vector<std::string>& args,
                                            DWORD flags, std::string& error, DWORD* error_code = nullptr);

// An attribute list that names the only handles a child inherits (empty
// when the system refuses it; get() is then null).
class ProcThreadAttributes {
 public:
  explicit ProcThreadAttributes(std::vector<HANDLE> inherit);
  ~ProcThreadAttributes();
  ProcThreadAttributes(const ProcThreadAttributes&) = delete;
  ProcThreadAttributes& operator=(const ProcThreadAttributes&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// start_process with standard input read from `input` (inheritable) and
// standard output and error on NUL; only those handles are inherited.
std::optional<StartedProcess> start_process_with_input(const std::string& program,
                                                       const std::vector<std::string>& args, DWORD flags,
                                                       HANDLE input, std::string& error);

}  // namespace zov::platform::win32util
