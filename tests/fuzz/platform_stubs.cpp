// The platform calls that the fuzzed parsers' modules make outside the parsing
// itself (reading the event log, running winget, opening the CBS log, the
// HTTP fetch): the harnesses never reach them, so each one aborts, which
// libFuzzer reports with the input that got there.
#include <cstdlib>

#include "platform/env.hpp"
#include "platform/event_log.hpp"
#include "platform/http.hpp"
#include "platform/process.hpp"
#include "platform/registry.hpp"
#include "platform/shared_read_file.hpp"

namespace zov::platform {

EventLogApi& event_log_api() { std::abort(); }
EventReadResult read_event_log(EventLogApi&, std::string_view, std::string_view, std::uint32_t) { std::abort(); }
Registry& registry() { std::abort(); }
ProcessLauncher& process_launcher() { std::abort(); }
std::filesystem::path map_windows_path(std::string_view) { std::abort(); }
Result<SharedReadFile> SharedReadFile::open(const std::filesystem::path&) { std::abort(); }
SharedReadFile::~SharedReadFile() {}
std::optional<std::uint64_t> SharedReadFile::size() const { std::abort(); }
bool SharedReadFile::seek(std::uint64_t) { std::abort(); }
Result<std::size_t> SharedReadFile::read(char*, std::size_t) { std::abort(); }

namespace http {
Result<Download> get_streamed(std::string_view, const StreamHandlers&, const Options&) { std::abort(); }
}  // namespace http

}  // namespace zov::platform
