// The implementations a build supplies behind each seam (linux/ here, win32/
// on Windows). Only the seam glue in this folder calls these; everyone else
// asks registry(), wmi_client() and process_launcher(), which tests can replace.
#pragma once

#include "platform/process.hpp"
#include "platform/registry.hpp"
#include "platform/wmi.hpp"

namespace zov::platform {

Registry& default_registry();
WmiClient& default_wmi_client();
ProcessLauncher& default_process_launcher();

}  // namespace zov::platform

namespace zov::platform::http {
class Transport;
// libcurl here, WinHTTP on Windows.
Transport& default_http_transport();
}  // namespace zov::platform::http
