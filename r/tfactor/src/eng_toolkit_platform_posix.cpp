// The platform layer on POSIX systems.
#ifndef _WIN32  // the whole file
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "toolkit/platform.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace tk {

int ncpu() {
#if defined(__linux__)
  cpu_set_t set;
  // The affinity mask counts the processors this process may run on, which can be fewer than the
  // machine has. If the call fails, the count below is used.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

int openfile(const std::string& name) {
  int fd;
  do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // Opening a directory for reading succeeds on POSIX, so it has to be refused here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int createfile(const std::string& name) {
  int fd;
  // O_EXCL makes the existence check and the creation one step, so an existing file is never
  // overwritten; it gives -1.
  do fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? -1 : fd;
}

// POSIX file names are bytes; UTF-8 names need no conversion.
int open_utf8(const std::string& name) { return openfile(name); }
int create_utf8(const std::string& name) { return createfile(name); }
std::FILE* fopen_utf8(const std::string& name, const char* mode) {
  return std::fopen(name.c_str(), mode);
}
std::filesystem::path path_utf8(std::string_view name) { return std::filesystem::path(name); }
std::string utf8(const std::filesystem::path& p) { return p.string(); }

std::filesystem::path newfolder(const std::filesystem::path& parent, const std::string& prefix) {
  std::string t = (parent / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X in t with a unique ending and creates the folder; a failure gives
  // an empty path.
  if (!::mkdtemp(t.data())) return {};
  return t;
}

std::vector<std::string> args_utf8(int argc, char** argv) { return {argv, argv + argc}; }

bool isterminal(int fd) { return ::isatty(fd) == 1; }
void utf8console() {}

const std::string_view eol = "\n";

long readfd(int fd, char* p, size_t n) {
  for (;;) {
    ssize_t m = ::read(fd, p, n);
    // A signal before any data arrived is no error, so the read is repeated. A result of 0 means
    // end of file, a negative one failure.
    if (m < 0 && errno == EINTR) continue;
    return long(m);
  }
}

bool writetext(int fd, const char* p, size_t n) {
  size_t done = 0;
  // write may take only part of the text, so each turn goes on from done.
  while (done < n) {
    ssize_t m = ::write(fd, p + done, n - done);
    if (m < 0 && errno == EINTR) continue;
    if (m <= 0) return false;
    done += size_t(m);
  }
  return true;
}

bool rewindfd(int fd) { return ::lseek(fd, 0, SEEK_SET) >= 0; }

// An interrupted close counts as done: on Linux the descriptor is already released, and a second
// close could hit one just opened by another thread.
bool closefd(int fd) { return ::close(fd) == 0 || errno == EINTR; }

// With the signal ignored, writing to a closed pipe makes writetext return false instead of ending
// the process.
void consolesetup() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace tk

#endif  // !_WIN32
