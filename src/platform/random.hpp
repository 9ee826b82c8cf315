// Bytes from the operating system's random generator, for secrets: getrandom
// on Linux, BCryptGenRandom on Windows. Never a seeded library generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.hpp"

namespace zov::platform {

// Fills all of `out`, or fails with the system's reason (nothing usable then).
Status fill_system_random(std::span<std::uint8_t> out);

}  // namespace zov::platform
