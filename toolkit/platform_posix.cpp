// The platform layer on POSIX systems.
#ifndef _WIN32  // the whole file
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <thread>

#include "toolkit/platform.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace tk {

int ncpu() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
volatile std::sig_atomic_t stopsig = 0;  // the signal that asked to stop, or 0
pthread_t mainthread;                    // where a blocked read waits for input
extern "C" void onstop(int sig) {
  if (!stopsig) stopsig = sig;
  // A signal taken by another thread is passed on, so that a read of the main thread
  // blocked on a pipe returns.
  if (!pthread_equal(pthread_self(), mainthread)) pthread_kill(mainthread, sig);
}
}  // namespace
void release(void* p, size_t n) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t b = (uintptr_t(p) + page - 1) / page * page, e = (uintptr_t(p) + n) / page * page;
  if (page > 0 && e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_DONTNEED);
}

void trimheap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

int openfile(const std::string& name) {
  int fd;
  do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR && !stopsig);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int createfile(const std::string& name) {
  int fd;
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
  if (!::mkdtemp(t.data())) return {};
  return t;
}

std::vector<std::string> args_utf8(int argc, char** argv) { return {argv, argv + argc}; }

bool isterminal(int fd) { return ::isatty(fd) == 1; }
void utf8console() {}

const std::string_view eol = "\n";


void catchstops() {
  mainthread = pthread_self();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onstop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A closed output pipe (tfactor run ... | head) is a failed write, not the end of the
  // process in the middle of writing its folder.
  ::signal(SIGPIPE, SIG_IGN);
}

int stopsignal() { return stopsig; }

long processid() { return long(::getpid()); }

bool running(long pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

unsigned newmode() {
  mode_t m = ::umask(0);
  ::umask(m);
  return 0777u & ~unsigned(m);
}

bool moveentry(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (!replace) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
  }
#endif
  struct stat st;
  if (!replace && ::lstat(to.c_str(), &st) == 0) return errno = EEXIST, false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool samedevice(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return true;
  return sa.st_dev == sb.st_dev;
}

std::string lasterror() { return std::strerror(errno); }

long readfd(int fd, char* p, size_t n) {
  for (;;) {
    if (stopsig) return errno = EINTR, -1;
    ssize_t m = ::read(fd, p, n);
    if (m < 0 && errno == EINTR) continue;
    return long(m);
  }
}

bool writetext(int fd, const char* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t m = ::write(fd, p + done, n - done);
    if (m < 0 && errno == EINTR && !stopsig) continue;
    if (m <= 0) return false;
    done += size_t(m);
  }
  return true;
}

bool rewindfd(int fd) { return ::lseek(fd, 0, SEEK_SET) >= 0; }

bool closefd(int fd) { return ::close(fd) == 0 || errno == EINTR; }

void consolesetup() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace tk

#endif  // !_WIN32
