// What differs between operating systems, in one place: the processors a process may use,
// files opened and created by name, descriptor reads and writes, and the console set-up.
// POSIX in platform_posix.cpp, Windows in platform_win.cpp. On Windows every line end of a
// written text becomes CR LF (reading accepts LF and CR LF everywhere); apart from that the
// bytes are the same on both.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

// The number of processors this process may run on (its affinity), at least 1.
int ncpu();

// Gives the whole pages inside [p, p + n) back to the system: memory the caller will not
// read again before freeing it (it reads as zeros after). Does nothing where the system
// has no such call.
void release(void* p, size_t n);

// Gives the free pages of the heap back to the system (memory freed in small pieces stays
// with the process otherwise), before a stage builds a large table.
void trimheap();

// File names as typed: the bytes of the name (the ANSI code page on Windows). Both return
// a descriptor the caller closes with closefd, or -1.
// Opens an existing file for reading; -1 when it is missing, a folder or cannot be opened.
int openfile(const std::string& name);
// Creates a new file for writing with an exclusive create (O_EXCL, CREATE_NEW): -1 when
// anything of that name exists, even a dangling link or a file made a moment before.
int createfile(const std::string& name);

// Names in UTF-8, as tfactor takes them (converted to wide names on Windows, where a
// std::filesystem::path made from a std::string would read it in another code page).
int open_utf8(const std::string& name);
int create_utf8(const std::string& name);
std::FILE* fopen_utf8(const std::string& name, const char* mode);
// A UTF-8 name as a path for std::filesystem and the file streams, and back.
std::filesystem::path path_utf8(std::string_view name);
std::string utf8(const std::filesystem::path& p);
// Makes a new folder named prefix + 6 random characters in `parent`; its path, or an empty
// path when it cannot.
std::filesystem::path newfolder(const std::filesystem::path& parent, const std::string& prefix);
// The command line's arguments in UTF-8 (on Windows from the wide command line, not from
// argv, which holds them in the ANSI code page).
std::vector<std::string> args_utf8(int argc, char** argv);
// Whether the descriptor is a terminal; on Windows a console also gets set to take the
// escape sequences (ESC [ K) that redraw a line.
bool isterminal(int fd);
// Console output in UTF-8 (Windows' console code page; nothing elsewhere).
void utf8console();

// The line end of written text: "\n", or "\r\n" on Windows.
extern const std::string_view eol;

// Descriptor I/O. Reads up to n bytes: their number, 0 at the end, -1 on failure (errno set).
long readfd(int fd, char* p, size_t n);
// Writes all n bytes, each line feed as eol; false on failure (errno set).
bool writetext(int fd, const char* p, size_t n);
// Back to the start of the file; false on failure (errno set).
bool rewindfd(int fd);
// Closes the descriptor; false on failure (errno set).
bool closefd(int fd);

// std::from_chars for reals, which not every C++ library has (libc++ before version 20):
// the library's own where it has one, else the C library's correctly rounded conversion of
// the same text (platform_common.cpp). The text is what std::from_chars takes in its general
// format: an optional minus, then digits with an optional point and exponent, or inf,
// infinity, nan, nan(...) in any case; the result tells where it ends, as std::from_chars.
std::from_chars_result fromchars(const char* b, const char* e, float& v);
std::from_chars_result fromchars(const char* b, const char* e, double& v);

// Stopping on request. catchstops() makes SIGINT and SIGTERM (Ctrl-C and Ctrl-Break on
// Windows) set a flag instead of ending the process; a read blocked on a pipe or terminal
// returns (POSIX: the signal reaches the main thread, no restart), and readfd then fails
// with EINTR. stopsignal() is 0 until then, else the signal's number (2 or 15). A closed
// output pipe (SIGPIPE) is then a failed write, not the end of the process.
void catchstops();
int stopsignal();
// The run was asked to stop: thrown where it next looks (readfd's callers, checkpoint).
struct Interrupted : std::runtime_error {
  Interrupted() : std::runtime_error("interrupted") {}
};
// Throws Interrupted once a stop was asked. In a build with test hooks (CHAIN_TEST_HOOKS),
// a point named by the environment variable TFACTOR_PAUSE_AT prints "paused at NAME" on
// the error stream and waits there for a signal, so that a test can stop the run at that
// very point without timing guesses.
void checkpoint(const char* name);

// This process's id, and whether a process of the given id is running.
long processid();
bool running(long pid);
// The permissions of a new folder: 0777 less the umask (POSIX), 0777 on Windows.
unsigned newmode();
// Renames a file or folder within one file system; with replace false it fails (EEXIST)
// when `to` exists. False on failure, with lasterror() telling why.
bool moveentry(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);
// Whether two existing paths lie on the same file system (false for a mount point and the
// folder above it); true where the system does not tell.
bool samedevice(const std::filesystem::path& a, const std::filesystem::path& b);
// The system's text for its last error (errno; on Windows GetLastError when errno is 0).
std::string lasterror();

// Sets up the process console for a program: standard input and output carry bytes as
// they are (binary), and a closed output pipe is a failed write, not a signal.
void consolesetup();

// ---- How a program was started (platform_start.cpp) ----------------------------------------
// The arguments of a Windows command line (in UTF-8), split by the rules Windows programs
// follow (those of CommandLineToArgvW: blanks between arguments, quotes around blanks, 2n
// backslashes and a quote giving n backslashes, 2n + 1 and a quote n and a literal quote,
// "" in quotes a literal quote that ends the quoted part), with one change: a backslash right before the quote that
// closes an argument (a blank or the end after it) is a backslash, as in the "my results"
// that cmd's file name completion writes for a folder. The first argument, the program, is
// taken up to its closing quote or first blank, backslashes as they are.
std::vector<std::string> splitcommandline(std::string_view line);
// The folder of the running program; empty when it cannot be told.
std::filesystem::path exefolder();
// Whether the process has its console window to itself, as when Explorer started it (a
// double click, or files dropped on it): the window then closes when the program ends.
// Never elsewhere than on Windows, except that CHAIN_OWN_CONSOLE=1 in the environment makes
// any system answer yes (for tests).
bool ownsconsole();

}  // namespace tk
