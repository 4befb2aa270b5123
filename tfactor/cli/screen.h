// The console of the command: result lines on the standard output, a progress bar on the
// error stream of a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "tfactor/input/text.h"
#include "tfactor/pipeline/console.h"
#include "toolkit/parallel.h"

namespace tf::cli {

// Stage lines on standard output; a progress bar on the error stream when it is a terminal,
// redrawn in place a few times a second, else nothing between the stage lines.
// The console: result lines on the standard output, the progress bar on the error stream of
// a terminal. A beat thread redraws the bar (its elapsed time and time left) at least once a
// second while a stage runs without ticking.
struct Screen {
  bool quiet = false;
  bool tty = false;
  bool drawn = false;
  std::chrono::steady_clock::time_point last{}, begun{};
  std::string stage;
  int64_t done = 0, total = 0;  // the last tick
  std::mutex m;

  // Takes the bar away for good (the run is over).
  void clear() {
    std::lock_guard<std::mutex> l(m);
    stage.clear();
    unbar();
  }
  void unbar() {
    if (drawn) std::fputs("\r\033[K", stderr), drawn = false;
  }
  void info(const std::string& s) {
    std::lock_guard<std::mutex> l(m);
    unbar();
    std::fputs(escaped(s, true).c_str(), stdout);  // names never reach the terminal raw
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void progress(const std::string& st, int64_t d, int64_t t) {
    if (tk::stopsignal()) throw tf::Interrupted();  // the run ends at its next tick
    std::lock_guard<std::mutex> l(m);
    auto now = std::chrono::steady_clock::now();
    // A new stage, or a new step of one (its count starts again): time runs from here.
    if (st != stage || t != total || d < done) stage = st, begun = now;
    done = d, total = t;
    if (quiet || !tty) return;
    if (drawn && now - last < std::chrono::milliseconds(250)) return;
    draw(now);
  }
  // The beat: redraws when nothing was drawn for most of a second.
  void beat() {
    std::lock_guard<std::mutex> l(m);
    auto now = std::chrono::steady_clock::now();
    if (quiet || !tty || stage.empty() || now - last < std::chrono::milliseconds(900)) return;
    draw(now);
  }
  void draw(std::chrono::steady_clock::time_point now) {
    last = now;
    const std::string& st = stage;
    char b[160];
    double el = std::chrono::duration<double>(now - begun).count();
    if (total > 0) {
      double share = double(done) / double(total);
      int w = 30, fill = int(share * w + 0.5);
      std::string bar(size_t(fill), '#');
      bar.resize(size_t(w), '.');
      double left = share > 0.02 ? el * (1 - share) / share : -1;
      if (left >= 0)
        std::snprintf(b, sizeof b, "\r%-10s [%s] %3.0f%%  %.0f s left\033[K", st.c_str(),
                      bar.c_str(), 100 * share, left);
      else
        std::snprintf(b, sizeof b, "\r%-10s [%s] %3.0f%%\033[K", st.c_str(), bar.c_str(),
                      100 * share);
    } else {
      std::snprintf(b, sizeof b, "\r%-10s ... %.0f s\033[K", st.c_str(), el);
    }
    std::fputs(b, stderr);
    std::fflush(stderr);
    drawn = true;
  }
};

// Calls scr.beat() every half second while it lives.
class Beat {
 public:
  explicit Beat(Screen& scr) : every_(std::chrono::milliseconds(500), [&scr] { scr.beat(); }) {}

 private:
  tk::Every every_;
};

}  // namespace tf::cli
