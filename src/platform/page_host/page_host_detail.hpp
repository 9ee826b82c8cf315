// The page host's pure parts, apart so that tests reach them without a server.
#pragma once

#include <string>
#include <string_view>

namespace zov::platform::page_host_detail {

// Equal texts, compared in time that depends on the length only.
bool same_secret(std::string_view a, std::string_view b);
// A command name as the backend spells them: 1–64 of a–z, 0–9 and '_'.
bool is_command_name(std::string_view name);
// The packaged index.html as served under `prefix` ("/<key>"): its own root
// paths moved under the prefix, the host script first in <head>.
std::string page_document(std::string_view html, std::string_view prefix);

}  // namespace zov::platform::page_host_detail
