// SHA-256 fed block by block, as the bytes arrive: OpenSSL's EVP digest on
// Linux, BCrypt on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zov::platform {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Adds bytes to the digest; any number of calls, any block sizes.
  void update(std::string_view bytes);
  // The digest of everything added. The object is spent afterwards.
  Digest finish();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Two lower-case hexadecimal digits per byte, in order.
std::string hex_lower(std::string_view bytes);
std::string hex_lower(const Sha256::Digest& digest);

}  // namespace zov::platform
