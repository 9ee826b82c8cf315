// The byte forms of registry values, shared by every reader and writer.
#include "common/text.hpp"
#include "platform/registry.hpp"

namespace zov::platform {

std::vector<std::uint8_t> reg_sz_bytes(std::string_view utf8) {
  const std::u16string units = text::utf8_to_utf16(utf8);
  std::vector<std::uint8_t> out;
  // Room for the text and its two-byte NUL: "A" gives 41 00 00 00, and an empty text still gives
  // 00 00.
  out.reserve((units.size() + 1) * 2);
  for (char16_t c : units) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::string reg_sz_text(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  units.reserve(size / 2);
  // Stops before a byte without a partner, so 5 bytes give two units.
  for (std::size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  while (!units.empty() && units.back() == 0) units.pop_back();
  return text::utf16_to_utf8(units);
}

std::uint64_t reg_number(const std::uint8_t* data, std::size_t size) {
  std::uint64_t v = 0;
  // Goes from the last byte down, so the first ends up lowest: 34 12 gives 0x12, then 0x1234.
  // Bytes past the eighth are ignored; size 0 gives 0.
  for (std::size_t i = size > 8 ? 8 : size; i-- > 0;) v = (v << 8) | data[i];
  return v;
}

}  // namespace zov::platform
