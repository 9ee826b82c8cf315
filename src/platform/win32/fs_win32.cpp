// The file system on Windows: listings through FindFirstFileExW (basic
// information, large fetch), so each entry's attributes, size and write time
// come with the listing; drive paths in the "\\?\" form, so paths beyond
// MAX_PATH work; a folder handle is the folder's path.
#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/fs.hpp"
#include "platform/win32/win32_util.hpp"

namespace zov::platform::fs {

using win32util::narrow;

namespace {

timeutil::Instant instant_of(const FILETIME& ft) {
  return timeutil::instant_from_filetime((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FsError error_of(DWORD code) { return FsError{static_cast<int>(code), os_error_text(static_cast<int>(code))}; }
FsError last_error() { return error_of(GetLastError()); }

// The wide form the W functions get: drive paths with the "\\?\" prefix and
// backslashes only (the prefix turns off the system's own normalising).
std::wstring native_long(const Path& p) {
  // "C:/a/b" becomes "\\?\C:\a\b". Text that already has a "\\?\" or "\\.\" prefix, shares,
  // relative paths and drive-relative ones such as "C:a" are returned as they are, so the long
  // form covers full drive paths only.
  std::wstring s = p.native();
  if (s.rfind(L"\\\\?\\", 0) == 0 || s.rfind(L"\\\\.\\", 0) == 0) return s;
  if (s.size() >= 3 && s[1] == L':' && (s[2] == L'\\' || s[2] == L'/')) {
    for (auto& c : s)
      if (c == L'/') c = L'\\';
    return L"\\\\?\\" + s;
  }
  return s;
}

// Shared by the listing and by the stat calls, so they agree on what the attributes mean. Every
// reparse point, a junction included, is reported as a symlink, and a folder's size is 0. The
// device and the file id are not known from these values; callers holding a handle add them.
FileMeta meta_of(DWORD attrs, DWORD size_high, DWORD size_low, const FILETIME& write) {
  FileMeta m;
  m.is_dir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  m.is_reparse = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  m.is_symlink = m.is_reparse;
  m.readonly = (attrs & FILE_ATTRIBUTE_READONLY) != 0;
  m.size = m.is_dir ? 0 : ((static_cast<std::uint64_t>(size_high) << 32) | size_low);
  m.mtime = instant_of(write);
  return m;
}

// Holds the path in two forms: path_ as given, for callers and for building further paths, and
// wide_ for the system calls. No system handle is kept, so each operation looks the folder up
// again by its text.
class WinDir final : public Dir {
 public:
  explicit WinDir(Path path) : path_(std::move(path)), wide_(native_long(path_)) {}
  Path path() const override { return path_; }
  const std::wstring& wide() const { return wide_; }
  std::wstring child(const Path& name) const {
    std::wstring s = wide_;
    // A drive root such as "\\?\C:\" already ends in a separator. A second one would not be folded
    // away, since the prefix turns normalising off.
    if (!s.empty() && s.back() != L'\\' && s.back() != L'/') s.push_back(L'\\');
    return s + name.native();
  }

 private:
  Path path_;
  std::wstring wide_;
};

// Reads the attributes of the entry itself, so a link is described and not its target. The result
// carries no device or file id.
FsResult<FileMeta> stat_nofollow(const std::wstring& w) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &d)) return last_error();
  return meta_of(d.dwFileAttributes, d.nFileSizeHigh, d.nFileSizeLow, d.ftLastWriteTime);
}

FsResult<std::unique_ptr<Dir>> open_checked(Path path, const std::wstring& w) {
  auto m = stat_nofollow(w);
  if (!m) return m.error();
  // The reparse test comes before the folder test because a junction has both attributes and would
  // otherwise be opened as a plain folder. Only the last part of the path is tested here; links
  // higher up are still passed through.
  if (m->is_reparse) return error_of(ERROR_CANT_RESOLVE_FILENAME);
  if (!m->is_dir) return error_of(ERROR_DIRECTORY);
  return std::unique_ptr<Dir>(std::make_unique<WinDir>(std::move(path)));
}

// FileDispositionInfoEx (Windows 10 1607 and later) and its flags, declared
// here because older headers lack them.
constexpr int kFileDispositionInfoEx = 21;
// Handed to SetFileInformationByHandle as raw bytes with its sizeof, so it must keep the system's
// layout: a single DWORD of flags.
struct DispositionEx {
  DWORD Flags;
};
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosix = 0x2;
constexpr DWORD kDispositionIgnoreReadonly = 0x10;

// The path the system reached through a handle, without the "\\?\" prefix
// ("\\?\UNC\server\share" becomes "\\server\share").
FsResult<std::wstring> final_path_of(HANDLE h) {
  // When the buffer is too small the call returns the length needed, otherwise the length written
  // without the NUL. The loop repeats because the object may get a longer path between two calls.
  std::wstring buf(512, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return last_error();
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(n + 1);
  }
  // Position 7 is the backslash after "UNC", so the one put in front completes the pair that
  // starts a share path. This test must come before the shorter prefix, which would also match and
  // leave "UNC\server\share".
  if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + buf.substr(7);
  if (buf.rfind(L"\\\\?\\", 0) == 0) return buf.substr(4);
  return buf;
}

FsStatus clear_readonly_wide(const std::wstring& w) {
  const DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return last_error();
  // An entry that is already writable counts as success and is not written to.
  if ((attrs & FILE_ATTRIBUTE_READONLY) == 0) return Done{};
  if (!SetFileAttributesW(w.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) return last_error();
  return Done{};
}

class WinFileSystem final : public FileSystem {
 public:
  FsResult<FileMeta> stat(const Path& path, Follow follow) override {
    const std::wstring w = native_long(path);
    if (follow == Follow::No) return stat_nofollow(w);
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so the system follows links to the target.
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and asking for attributes
    // alone with full sharing avoids conflicts with programs that have the file open.
    win32util::Handle h(CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return last_error();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h.get(), &info)) return last_error();
    // The link has been followed by now, so the reparse bit is cleared and the result doesn't
    // count as a link to callers that test for one.
    FileMeta m = meta_of(info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT),
                         info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
    m.device = info.dwVolumeSerialNumber;
    // The volume serial and the 64-bit index together name the file, so two paths to the same file
    // give equal ids. reach() builds its id the same way, and the two can be compared.
    m.id = FileId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return m;
  }

  FsResult<std::unique_ptr<Dir>> open_dir(const Path& path) override {
    return open_checked(path, native_long(path));
  }

  FsResult<std::unique_ptr<Dir>> open_child(Dir& parent, const Path& name) override {
    auto& d = static_cast<WinDir&>(parent);
    // For a drive root parent_path() returns the root itself, so going up from there stays in
    // place.
    if (name == "..") {  // the "\\?\" form does not resolve "..": the parent by text
      const Path up = d.path().parent_path();
      return open_checked(up, native_long(up));
    }
    return open_checked(d.path() / name, d.child(name));
  }

  FsResult<std::vector<DirEntry>> list(Dir& dir) override {
    auto& d = static_cast<WinDir&>(dir);
    // The "*" is joined as if it were a child's name, which gives "\\?\C:\data\*" for C:\data.
    const std::wstring pattern = d.child(L"*");
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    std::vector<DirEntry> out;
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      // A folder without a single entry, not even "." and "..", as an empty drive root can be, is
      // an empty listing and not an error.
      if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return out;
      return error_of(e);
    }
    for (;;) {
      const wchar_t* n = fd.cFileName;
      // Skips "." and ".." by looking at the characters; names that merely start with a dot, such
      // as ".git" or "..a", are kept.
      if (!(n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0)))) {
        DirEntry e;
        e.name = Path(std::wstring(n));
        e.meta = meta_of(fd.dwFileAttributes, fd.nFileSizeHigh, fd.nFileSizeLow, fd.ftLastWriteTime);
        out.push_back(std::move(e));
      }
      if (!FindNextFileW(h, &fd)) {
        // The error code is read before FindClose, which could change it. An end other than
        // ERROR_NO_MORE_FILES drops the entries gathered so far, so a caller never takes a partial
        // listing for a full one.
        const DWORD e = GetLastError();
        FindClose(h);
        if (e == ERROR_NO_MORE_FILES) return out;
        return error_of(e);
      }
    }
  }

  FsResult<FileMeta> stat_child(Dir& dir, const Path& name) override {
    // The "\\?\" form does not resolve ".", so the folder's own path is used in place of a child
    // path.
    if (name == ".") return stat_nofollow(static_cast<WinDir&>(dir).wide());
    return stat_nofollow(static_cast<WinDir&>(dir).child(name));
  }

  FsStatus remove_child_file(Dir& dir, const Path& name) override {
    // Removes a link itself and not its target. A read-only file is refused by the system;
    // clear_readonly_child() lifts that attribute.
    if (!DeleteFileW(static_cast<WinDir&>(dir).child(name).c_str())) return last_error();
    return Done{};
  }

  FsStatus remove_child_dir(Dir& dir, const Path& name) override {
    // Takes an empty folder only, so the contents must be removed first. For a junction or a
    // folder link just the link goes and the target's contents stay.
    if (!RemoveDirectoryW(static_cast<WinDir&>(dir).child(name).c_str())) return last_error();
    return Done{};
  }

  FsStatus clear_readonly_child(Dir& dir, const Path& name) override {
    return clear_readonly_wide(static_cast<WinDir&>(dir).child(name));
  }

  // Opens the object once and takes everything in the result from that handle: metadata, id, and
  // the real parent and name. Links in the folders above are resolved, while a link in the last
  // place is reached as itself. remove_reached() later deletes through the same handle.
  FsResult<Reached> reach(const Path& path) override {
    const std::wstring& given = path.native();
    // The system calls stop at the first NUL, so "a\0b" would otherwise reach "a", another object
    // than the one named.
    if (given.find(L'\0') != std::wstring::npos) return error_of(ERROR_INVALID_NAME);
    if (given.empty()) return error_of(ERROR_PATH_NOT_FOUND);
    // Win32's own reading of the text (".", "..", trailing dots, '/'), then
    // the long form so no length limit applies.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (n == 0) return last_error();
      if (n < full.size()) {
        full.resize(n);
        break;
      }
      full.resize(n + 1);
    }
    // Shared for reading and writing but not for deleting: while it is held
    // nobody can rename or remove the object.
    const HANDLE raw = CreateFileW(native_long(Path(full)).c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return last_error();
    // Owns the handle from here on, so the early returns below close it. The check above must come
    // first, as INVALID_HANDLE_VALUE is not null and would be passed to CloseHandle.
    std::shared_ptr<void> hold(raw, [](void* p) { CloseHandle(static_cast<HANDLE>(p)); });
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(raw, &info)) return last_error();
    auto final_path = final_path_of(raw);
    if (!final_path) return final_path.error();
    const Path fp(final_path.value());
    // The root of a drive or share has no parent folder and no name, so it can't be described as a
    // child.
    if (!fp.has_relative_path() || fp.relative_path().empty() || fp == fp.root_path())
      return FsError{ERROR_INVALID_NAME, "no parent: " + narrow(fp.native())};
    Reached r;
    r.meta = meta_of(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
    r.meta.id = FileId{info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    // Built directly from the handle's path, in which links are already resolved. WinDir puts the
    // long prefix that final_path_of() removed back on drive paths.
    r.parent = std::make_unique<WinDir>(fp.parent_path());
    r.name = fp.filename();
    r.final_path = fp;
    r.hold = std::move(hold);
    return r;
  }

  FsStatus rename_child(Dir& from, const Path& name, Dir& to, const Path& new_name) override {
    // With no flags an existing target makes the move fail and is not replaced, and a file is not
    // copied to another volume.
    if (!MoveFileExW(static_cast<WinDir&>(from).child(name).c_str(), static_cast<WinDir&>(to).child(new_name).c_str(),
                     0))
      return last_error();
    return Done{};
  }

  FsStatus remove_reached(Reached& r) override {
    HANDLE h = static_cast<HANDLE>(r.hold.get());
    // A successful removal empties the hold, so a second call with the same Reached ends here with
    // an error.
    if (!h) return error_of(ERROR_INVALID_HANDLE);
    DispositionEx ex{kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadonly};
    // Deletes through the handle and not by name, so the object removed is the one reach()
    // described. With the POSIX flag the name goes once this handle closes, even if others still
    // have the file open.
    if (!SetFileInformationByHandle(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileDispositionInfoEx), &ex,
                                    sizeof ex)) {
      // Older systems (and Wine) know only the plain disposition, which a
      // read-only file refuses: clear the attribute first.
      if (r.meta.readonly) {
        FILE_BASIC_INFO basic{};
        if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
          basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
          if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
          (void)SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
        }
      }
      FILE_DISPOSITION_INFO plain{TRUE};
      if (!SetFileInformationByHandle(h, FileDispositionInfo, &plain, sizeof plain)) return last_error();
    }
    r.hold.reset();  // the name goes when the last handle closes
    return Done{};
  }
};

}  // namespace

FileSystem& default_file_system() {
  // Never deleted, so it can still be used by destructors that run at program exit.
  static WinFileSystem* fs = new WinFileSystem();  // lives for the whole process
  return *fs;
}

PathSemantics host_path_semantics() { return PathSemantics::Windows; }

namespace {

// The SID of the user the process runs as.
std::vector<BYTE> current_user_sid() {
  win32util::Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return {};
  DWORD size = 0;
  // The first call is expected to fail; it only fills in the size for the second. A size of 0
  // means that even this failed.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buf(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buf.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  // The SID found points into buf, which ends with this function, so its bytes are copied out. An
  // empty result tells the caller that the user is unknown.
  std::vector<BYTE> out(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return {};
  return out;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

// The user, the administrators, the system and the installer service may
// write the file; nobody else.
bool trusted_writer(PSID sid, const std::vector<BYTE>& user) {
  // An unknown user, given as an empty vector, matches nobody; the fixed accounts below are still
  // accepted.
  if (!user.empty() && EqualSid(sid, const_cast<BYTE*>(user.data()))) return true;
  return is_well_known(sid, WinBuiltinAdministratorsSid) || is_well_known(sid, WinLocalSystemSid) ||
         is_well_known(sid, WinCreatorOwnerSid);
}

}  // namespace

FsStatus set_last_write_time(const Path& path, timeutil::Instant t) {
  const auto ticks = timeutil::filetime_of(t);
  // An instant that can't be expressed as a FILETIME is refused before the file is opened.
  if (!ticks) return error_of(ERROR_INVALID_PARAMETER);
  win32util::Handle h(CreateFileW(native_long(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return last_error();
  FILETIME ft;
  // The 64-bit count is split in halves: 0x01D0000012345678 gives the high part 0x01D00000 and the
  // low part 0x12345678.
  ft.dwLowDateTime = static_cast<DWORD>(*ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(*ticks >> 32);
  // The null arguments leave the creation and access times as they are. As the file was opened
  // with FILE_FLAG_OPEN_REPARSE_POINT, a link gets the time itself.
  if (!SetFileTime(h.get(), nullptr, nullptr, &ft)) return last_error();
  return Done{};
}

// True when the owner and every account that the examined allow entries let change the file pass
// trusted_writer(). A failure to read the security data gives false, so callers take an unreadable
// file as not private.
bool is_private_file(const Path& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const std::wstring w = native_long(path);
  if (GetNamedSecurityInfoW(w.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  const std::vector<BYTE> user = current_user_sid();
  // The owner is tested as well as the list, since an owner can normally rewrite the list and
  // grant himself access.
  bool ok = owner != nullptr && trusted_writer(owner, user) && dacl != nullptr;  // no DACL: everyone may write
  // WRITE_DAC and WRITE_OWNER count as writing because they let an account give itself the rest,
  // and DELETE because the file could be removed and another put in its place. An entry that
  // grants just reading does not matter, whoever it is for.
  constexpr ACCESS_MASK kWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                 GENERIC_ALL | DELETE;
  for (DWORD i = 0; ok && dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    // An inherit-only entry applies to children and gives no access to this object.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kWrite) == 0) continue;
    if (!trusted_writer(reinterpret_cast<PSID>(&allowed->SidStart), user)) ok = false;
  }
  // owner and dacl point into this one block, so it is freed after their last use and they are not
  // freed themselves.
  LocalFree(sd);
  return ok;
}

std::string path_text(const Path& p) { return narrow(p.native()); }

std::string os_error_text(int code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // buf, hence the cast of &buf below and the LocalFree at the end. Ignoring inserts leaves marks
  // such as %1 in the text, as there are no arguments to fill them.
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                 reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
  std::string msg;
  if (n > 0 && buf) {
    // System messages end in a line break, which is cut so the code can follow on the same line:
    // on an English system code 5 gives "Access is denied. (os error 5)".
    std::wstring w(buf, n);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
    msg = narrow(w);
  }
  if (buf) LocalFree(buf);
  if (msg.empty()) msg = "Unknown error";
  return fmt::format("{} (os error {})", msg, code);
}

}  // namespace zov::platform::fs
