// The SHA-256 facility (OpenSSL here, BCrypt under Windows) against the
// published test vectors, fed whole and in uneven blocks.
#include "platform/sha256.hpp"

#include <gtest/gtest.h>

namespace zov::platform {
namespace {

// Hashes data in pieces of at most block bytes. The block must be at least 1, or the loop would
// never advance; empty data goes straight to finish() without an update.
std::string digest_of(std::string_view data, std::size_t block) {
  Sha256 h;
  while (!data.empty()) {
    const std::size_t n = std::min(block, data.size());
    h.update(data.substr(0, n));
    data.remove_prefix(n);
  }
  return hex_lower(h.finish());
}

TEST(Sha256, PublishedVectorsWholeAndInBlocks) {
  const std::string million_a(1'000'000, 'a');
  const struct {
    std::string data;
    std::string want;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million_a, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // One more than the size makes a single update of the whole text and keeps the block at 1 for
    // the empty vector.
    EXPECT_EQ(digest_of(c.data, c.data.size() + 1), c.want);
    if (c.data.size() < 1000) {
      EXPECT_EQ(digest_of(c.data, 1), c.want) << "byte by byte";
    }
    // The million bytes go in as 15 full blocks and a rest of 16,960.
    EXPECT_EQ(digest_of(c.data, 65536), c.want) << "64 KiB blocks";
    // 7 does not divide the 64-byte block of SHA-256, so updates straddle its block borders.
    EXPECT_EQ(digest_of(c.data, 7), c.want) << "7-byte blocks";
  }
}

TEST(HexLower, TwoLowerCaseDigitsPerByte) {
  // The length is given because the data begins with a zero byte, at which a plain C string would
  // already end.
  EXPECT_EQ(hex_lower(std::string_view("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(hex_lower(std::string_view()), "");
}

}  // namespace
}  // namespace zov::platform
