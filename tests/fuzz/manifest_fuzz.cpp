// libFuzzer target: an update manifest body as the update check reads it
// (the JSON reader, the record reader, the version comparison) answers a
// manifest or one failure, whatever the server sent.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json_read.hpp"
#include "common/record.hpp"
#include "updater_mod/update_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = zov::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  auto manifest = zov::rec::read<zov::updater::RemoteManifest>(parsed.value());
  if (!manifest) return 0;
  (void)(zov::updater::parse_version(manifest->version) > zov::updater::parse_version("1.0.0"));
  (void)zov::rec::to_text(manifest.value());
  return 0;
}
