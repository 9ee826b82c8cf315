// libFuzzer target: the rules document reader on arbitrary bytes answers the
// rules or refuses the document, whatever the TOML library makes of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cleaner_mod/rules.hpp"
#include "common/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = zov::cleaner::parse_rules_document(text);
  if (!doc) return 0;
  for (const auto& r : doc.value().rules) {
    // Texts read back are the document's own: valid UTF-8, never the
    // private-use stand-ins the reader hands the library.
    for (const auto* s : {&r.id, &r.name, &r.category, &r.path, &r.action, &r.safety, &r.description})
      if (!zov::text::is_valid_utf8(*s)) std::abort();
  }
  return 0;
}
