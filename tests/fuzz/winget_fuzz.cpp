// libFuzzer target: the winget upgrade table reader on arbitrary output
// (any bytes, any code page) answers rows or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "winget_mod/winget.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)zov::winget::parse_upgrade_table(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
