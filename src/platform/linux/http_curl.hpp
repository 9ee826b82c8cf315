// The Linux HTTP transport over libcurl, which is opened when the first
// exchange needs it rather than by the loader at start-up: the library and
// the TLS stack it brings cost every start of the program otherwise.
#pragma once

#include <memory>
#include <string>

#include "platform/http.hpp"

namespace zov::platform::http {

// The library the program's own transport opens.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";

// A transport over the libcurl the dynamic loader finds under `library` (a
// soname or a path). The first exchange opens and sets it up, once, whichever
// thread gets there first; a library that cannot be opened or lacks one of
// the functions fails that and every later exchange with a Korean sentence
// naming why. A library once set up stays open for the rest of the process.
std::unique_ptr<Transport> make_curl_transport(std::string library);

}  // namespace zov::platform::http
