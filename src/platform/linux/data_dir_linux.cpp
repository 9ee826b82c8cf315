// The data folder when the environment names none: private to this user.
// A shared name in /tmp could be made in advance by another local user (with
// planted settings or a registry store), so the folder is created 0700 and
// used only when it is a real folder this user owns.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/data_dir.hpp"

namespace zov::platform {
namespace {

// Exists (now) as a folder of ours that nobody else can write into.
bool private_folder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::filesystem::path fallback_data_dir() {
  std::string base = "/tmp";
  if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') base = t;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string wanted = base + "/ZOV_AVODUZ-" + std::to_string(::geteuid());

  // A substitute, once made, serves the rest of the process's life.
  static std::mutex mu;
  static std::map<std::string, std::string> substitutes;
  std::lock_guard lock(mu);
  if (auto it = substitutes.find(wanted); it != substitutes.end() && private_folder(it->second)) return it->second;

  if (::mkdir(wanted.c_str(), 0700) == 0 || errno == EEXIST) {
    if (private_folder(wanted)) return wanted;
  } else {
    return wanted;  // the base folder itself is missing or closed: nothing is there to misuse
  }
  std::string tmpl = wanted + "-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return wanted + "-unavailable/";
  substitutes[wanted] = tmpl;
  return tmpl;
}

}  // namespace zov::platform
