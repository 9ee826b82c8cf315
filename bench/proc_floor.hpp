// The floor the process benches hold the process table against: a bare C
// loop that reads every /proc/<pid>/stat once (opendir, readdir, open, read,
// close) and does nothing with it. Answers the bytes read.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace zov::bench {

inline long bare_stat_loop() {
  char path[280];
  char buf[1024];
  long bytes = 0;
  DIR* dir = opendir("/proc");
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n > 0) bytes += n;
  }
  closedir(dir);
  return bytes;
}

}  // namespace zov::bench
