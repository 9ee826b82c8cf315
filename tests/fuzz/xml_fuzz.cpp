// libFuzzer target: the XML pull reader, the event parser built on it and
// the event-query evaluator on arbitrary bytes read or stop, never read
// outside the text or loop without end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/time_util.hpp"
#include "common/xml_pull.hpp"
#include "logs_mod/event_access.hpp"
#include "platform/event_query_filter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zov::xml::PullReader r(text);
  std::size_t last_end = 0;
  for (std::size_t steps = 0;; ++steps) {
    const auto t = r.next();
    if (t == zov::xml::Token::Eof || t == zov::xml::Token::Error) break;
    if (r.token_end() <= last_end && steps > 0) std::abort();  // no progress: would loop
    last_end = r.token_end();
    if (r.token_end() > text.size() || r.token_begin() > r.token_end()) std::abort();
    (void)zov::xml::local_name(r.name());
    (void)r.attributes();
    (void)r.attribute("Name");
    (void)r.text();
  }
  if (auto ev = zov::logs::parse_event_xml(text)) (void)zov::logs::format_event_time(ev->time_created);
  const auto facts = zov::platform::evtquery::facts_of(text);
  (void)zov::platform::evtquery::unpad_hex_data(text);
  if (auto f = zov::platform::evtquery::parse_query(text, "System"))
    (void)f->matches(facts, zov::timeutil::Instant{1'700'000'000, 0});
  return 0;
}
