/*
 * Writes bytes as hexadecimal text; a digest is viewed in place as characters and takes the same
 * path.
 */
#include "platform/sha256.hpp"

namespace zov::platform {

std::string hex_lower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Where char is signed, 0xAF would be negative and index outside the digits; unsigned it gives
    // "af".
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::string hex_lower(const Sha256::Digest& digest) {
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace zov::platform
