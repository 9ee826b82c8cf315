// The page host: the packaged front end served on a loopback address, with the
// page's command calls and the two events carried over HTTP. The Windows window
// (a browser in app mode) shows it; the server is portable code, so it is
// tested on Linux as well. Everything it answers needs the per-launch secret
// that only the started window is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/shell.hpp"

namespace zov::platform {

struct PageHostConfig {
  // The packaged table, by exact absolute path ("/index.html"); nothing else is ever served.
  std::function<std::optional<ServedFile>(std::string_view path)> serve;
  // One command call from the page, made on a server thread. Same contract as ShellHooks::invoke:
  // false = not recognised; `answer` is called exactly once from any thread.
  std::function<bool(InvokeCall&)> invoke;
  std::string window_label = "main";
  // A command's arguments larger than this are refused unread.
  std::size_t max_body_bytes = 4 * 1024 * 1024;
  // How long a connection may take to deliver one request's head and body
  // (from its opening, or from the previous answer plus the keep-alive wait);
  // a client that trickles is cut off. Command handling is not limited.
  std::chrono::milliseconds request_time_limit{15000};
};

class PageHost {
 public:
  virtual ~PageHost() = default;  // stops serving, ends open event streams
  virtual std::uint16_t port() const = 0;
  // The address only the started window is given; it carries the per-launch secret. Never logged or written.
  virtual std::string launch_url() const = 0;
  // Any thread: pushed to every connected page at once (not polled).
  virtual void emit_event(std::string_view event, std::string payload_json) = 0;
};

// Listens on 127.0.0.1 on a port the system picks; serving threads run until destroyed.
Result<std::unique_ptr<PageHost>> start_page_host(PageHostConfig config);

}  // namespace zov::platform
