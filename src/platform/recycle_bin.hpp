// Emptying the recycle bin. On Windows this is SHEmptyRecycleBinW for the
// bins of all drives, without confirmation, progress or sound; elsewhere the
// user's freedesktop trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash)
// stands in for it, answering in the same HRESULT codes.
#pragma once

#include <cstdint>

namespace zov::platform {

inline constexpr std::uint32_t kHrOk = 0;
inline constexpr std::uint32_t kHrUnexpected = 0x8000FFFFu;  // Windows' answer for a bin that is already empty
inline constexpr std::uint32_t kHrAccessDenied = 0x80070005u;
inline constexpr std::uint32_t kHrFail = 0x80004005u;

// Empties every recycle bin of the user and answers the HRESULT: kHrOk when
// something was removed, kHrUnexpected when there was nothing to remove,
// another code for the first failure (the rest is removed all the same).
std::uint32_t empty_recycle_bin();

}  // namespace zov::platform
