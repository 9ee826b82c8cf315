// SHA-256 through BCrypt (CNG), one hash object per digest.
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>
#include <vector>

#include "platform/sha256.hpp"

namespace zov::platform {

// The destructor body runs before the members are destroyed, so the hash goes first, then its
// provider, and only then the buffer the hash works in.
struct Sha256::Impl {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // Working memory for the hash; it must not be resized while hash is alive.
  std::vector<UCHAR> object;
  ~Impl() {
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

namespace {
// NTSTATUS failures are negative; zero and positive values count as success.
bool ok(NTSTATUS s) { return s >= 0; }
}  // namespace

// If a step throws, impl_ is already built, so its destructor releases whatever was opened.
Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  if (!ok(BCryptOpenAlgorithmProvider(&impl_->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
    throw std::runtime_error("SHA-256 provider unavailable");
  DWORD size = 0, got = 0;
  if (!ok(BCryptGetProperty(impl_->alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&size), sizeof size, &got, 0)))
    throw std::runtime_error("SHA-256 object size unavailable");
  impl_->object.resize(size);
  if (!ok(BCryptCreateHash(impl_->alg, &impl_->hash, impl_->object.data(), size, nullptr, 0, 0)))
    throw std::runtime_error("SHA-256 hash object unavailable");
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  while (!bytes.empty()) {
    // BCrypt takes a 32-bit length, so input goes in pieces of at most 1 GiB: 2.5 GiB takes three
    // calls.
    const ULONG n = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<ULONG>(bytes.size());
    if (!ok(BCryptHashData(impl_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), n, 0)))
      throw std::runtime_error("SHA-256 update failed");
    bytes.remove_prefix(n);
  }
}

// Ends the digest: the hash was created without the reusable flag, so neither update nor finish
// may follow.
Sha256::Digest Sha256::finish() {
  Digest out{};
  if (!ok(BCryptFinishHash(impl_->hash, out.data(), static_cast<ULONG>(out.size()), 0)))
    throw std::runtime_error("SHA-256 final failed");
  return out;
}

}  // namespace zov::platform
