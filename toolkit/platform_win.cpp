// The platform layer on Windows: Win32 file handles behind C runtime descriptors in binary
// mode, so that the toolkit's streams see the bytes of the files as they are, and line
// feeds written as CR LF by writetext.
#ifdef _WIN32  // the whole file
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: the others need its types.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "toolkit/platform.h"

namespace tk {

void release(void*, size_t) {}  // heap memory cannot be decommitted piecemeal here
void trimheap() {}

int ncpu() {
  DWORD_PTR mine = 0, all = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &all) && mine != 0)
    return std::popcount(static_cast<uint64_t>(mine));
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Every sharing mode, as POSIX files have: a file being written may be read meanwhile.
constexpr DWORD shareall = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A C runtime descriptor (binary mode) that owns the handle, or -1 (the handle closed).
int descriptor(HANDLE h, int flags) {
  if (h == INVALID_HANDLE_VALUE) return -1;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

// A handle opened for reading, or -1 when it is a folder (pipes and devices are accepted).
int readable(HANDLE h) {
  if (h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CloseHandle(h);
      return -1;
    }
  }
  return descriptor(h, _O_RDONLY);
}

// The wide form of a UTF-8 text; false when it is not valid UTF-8.
bool widen(std::string_view s, std::wstring& w) {
  w.clear();
  if (s.empty()) return true;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0);
  if (n <= 0) return false;
  w.resize(size_t(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), w.data(),
                             n) == n;
}

std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.pop_back();  // the terminating NUL
  return s;
}

}  // namespace

int openfile(const std::string& name) {
  return readable(CreateFileA(name.c_str(), GENERIC_READ, shareall, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

int createfile(const std::string& name) {
  return descriptor(CreateFileA(name.c_str(), GENERIC_WRITE, shareall, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr),
                    _O_WRONLY);
}

int open_utf8(const std::string& name) {
  std::wstring w;
  if (!widen(name, w)) return -1;
  return readable(CreateFileW(w.c_str(), GENERIC_READ, shareall, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

int create_utf8(const std::string& name) {
  std::wstring w;
  if (!widen(name, w)) return -1;
  return descriptor(CreateFileW(w.c_str(), GENERIC_WRITE, shareall, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr),
                    _O_WRONLY);
}

std::FILE* fopen_utf8(const std::string& name, const char* mode) {
  std::wstring w, m;
  if (!widen(name, w) || !widen(mode, m)) return nullptr;
  return _wfopen(w.c_str(), m.c_str());
}

std::filesystem::path path_utf8(std::string_view name) {
  std::wstring w;
  if (!widen(name, w)) return std::filesystem::path(name);  // not UTF-8: the bytes as they are
  return std::filesystem::path(w);
}

std::string utf8(const std::filesystem::path& p) { return narrow(p.c_str()); }

std::filesystem::path newfolder(const std::filesystem::path& parent, const std::string& prefix) {
  static const char abc[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int k = 0; k < 6; ++k) name += abc[rd() % 36];
    std::filesystem::path p = parent / path_utf8(name);
    if (CreateDirectoryW(p.c_str(), nullptr)) return p;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

std::vector<std::string> args_utf8(int argc, char** argv) {
  const wchar_t* line = GetCommandLineW();
  if (!line) return {argv, argv + argc};
  return splitcommandline(narrow(line));
}

bool isterminal(int fd) {
  if (!_isatty(fd)) return false;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return true;
}

void utf8console() { SetConsoleOutputCP(CP_UTF8); }

const std::string_view eol = "\r\n";

namespace {
volatile std::sig_atomic_t stopsig = 0;  // the signal that asked to stop, or 0
extern "C" void onstop(int sig) {
  if (!stopsig) stopsig = sig == SIGBREAK ? SIGTERM : sig;
  std::signal(sig, onstop);  // the C runtime resets the handler on each signal
}
}  // namespace

void catchstops() {
  std::signal(SIGINT, onstop);
  std::signal(SIGTERM, onstop);
  std::signal(SIGBREAK, onstop);
}

int stopsignal() { return stopsig; }

long processid() { return long(GetCurrentProcessId()); }

bool running(long pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  bool live = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return live;
}

unsigned newmode() { return 0777; }

bool samedevice(const std::filesystem::path&, const std::filesystem::path&) { return true; }

bool moveentry(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  errno = 0;  // lasterror() then tells the system's reason
  return MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
}

std::string lasterror() {
  // The C runtime's text when it set errno; the system's own message otherwise (the
  // Win32 calls behind the descriptors leave errno alone).
  if (errno != 0) return std::strerror(errno);
  DWORD code = GetLastError();
  wchar_t* w = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&w), 0, nullptr);
  std::string s = n && w ? narrow(w) : "error " + std::to_string(code);
  if (w) LocalFree(w);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s;
}

long readfd(int fd, char* p, size_t n) {
  if (stopsig) return errno = EINTR, -1;
  return _read(fd, p, unsigned(std::min<size_t>(n, 1u << 30)));
}

bool writetext(int fd, const char* p, size_t n) {
  char buf[1 << 16];  // the text with CR LF line ends, a piece at a time
  size_t k = 0;       // bytes in buf
  auto drain = [&] {
    for (size_t done = 0; done < k;) {
      int m = _write(fd, buf + done, unsigned(k - done));
      if (m <= 0) return false;
      done += size_t(m);
    }
    k = 0;
    return true;
  };
  const char* end = p + n;
  while (p < end) {
    // Copy up to the next line feed, or as much as fits with room for a CR LF.
    size_t room = sizeof buf - k - 2;
    size_t len = std::min(size_t(end - p), room);
    const void* nl = std::memchr(p, '\n', len);
    size_t run = nl ? size_t(static_cast<const char*>(nl) - p) : len;
    std::memcpy(buf + k, p, run);
    k += run, p += run;
    if (nl) buf[k++] = '\r', buf[k++] = '\n', ++p;
    if (sizeof buf - k < 64 && !drain()) return false;
  }
  return drain();
}

bool rewindfd(int fd) { return _lseeki64(fd, 0, SEEK_SET) >= 0; }

bool closefd(int fd) { return _close(fd) == 0; }

void consolesetup() {
  // Binary standard streams: writetext adds the CR itself, and reading keeps every byte
  // (no end of input at a Ctrl-Z). The error stream stays in text mode: its report lines
  // get CR LF from the C library.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace tk

#endif  // _WIN32
