/*
 * Gives tests a temporary folder and runs a program to its end, collecting exit status and output.
 * Scratch resolves names inside its folder and hands the file work to slurp and spit. The runner
 * forks a child wired to three pipes, feeds and drains them in one poll loop, and reaps the child
 * after it.
 */
#include "toolkit/testrun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tk::test {

Scratch::Scratch() {
  std::string base = std::filesystem::temp_directory_path().string() + "/chainXXXXXX";
  // mkdtemp replaces the X's inside base's own buffer, so base holds the real folder name only
  // after this call.
  if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = base;
}

Scratch::~Scratch() {
  std::error_code ec;
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor.
  std::filesystem::remove_all(dir_, ec);
}

void Scratch::write(const std::string& name, const std::string& text) const {
  spit(path(name), text);
}

std::string Scratch::read(const std::string& name) const { return slurp(path(name)); }

bool Scratch::exists(const std::string& name) const {
  struct stat st;
  return ::stat(path(name).c_str(), &st) == 0;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) throw std::runtime_error("cannot write " + path);
}

Run run(const std::string& exe, const std::string& dir, const std::string& answers) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0), dup2(out[1], 1), dup2(err[1], 2);
    // If the child kept in[1], it would hold its own input open and never read end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(exe.c_str(), exe.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(in[0]), close(out[1]), close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of long answers could deadlock with a child stuck on a full output pipe.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  Run r;
  size_t sent = 0;
  if (answers.empty()) close(in[1]), in[1] = -1;
  int open = 2;
  while (open > 0 || in[1] >= 0) {
    // A finished stream has descriptor -1, which poll skips, leaving its revents 0.
    pollfd p[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    int np = in[1] >= 0 ? 3 : 2;
    if (open == 0) {  // the program closed its output: stop feeding it
      close(in[1]), in[1] = -1;
      break;
    }
    if (poll(p, np, -1) < 0 && errno != EINTR) break;
    char buf[65536];
    for (int k = 0; k < 2; ++k) {
      if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t m = read(p[k].fd, buf, sizeof buf);
      if (m > 0) {
        (k == 0 ? r.out : r.err).append(buf, m);
      } else {
        close(p[k].fd);
        (k == 0 ? out[0] : err[0]) = -1;
        --open;
      }
    }
    if (np == 3 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t m = write(in[1], answers.data() + sent, answers.size() - sent);
      if (m > 0) sent += m;
      // A write error such as EPIPE counts as everything sent, so the next line closes the pipe.
      if (m < 0 && errno != EAGAIN) sent = answers.size();
      if (sent == answers.size()) close(in[1]), in[1] = -1;
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // For example, exit code 3 gives 3, and death by signal 9 gives 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

}  // namespace tk::test
