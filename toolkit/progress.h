// Progress of a long stage, for front ends that show it (a bar on a terminal, R's console)
// and that may stop a run between steps. The dialogue programs set none.
#pragma once

#include <cstdint>

namespace tk {

// Receives how far a stage has come; tick may throw to stop the run (an interrupt).
struct Progress {
  virtual ~Progress() = default;
  virtual void tick(int64_t done, int64_t total) = 0;
};

// The receiver of the calling thread, or null. Set by Watch for the length of a run.
Progress*& progress();

// Reports progress to the calling thread's receiver, if any.
inline void tick(int64_t done, int64_t total) {
  if (Progress* p = progress()) p->tick(done, total);
}

// Sets the calling thread's receiver while it lives. While a Watch lives, the closing pause
// does not wait for the console: a limit ends the run with tk::Stopped.
class Watch {
 public:
  // threads: the most worker threads a stage may use (0: as many as there are processors).
  explicit Watch(Progress* p, int threads = 0);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  Progress* prev_;
  bool batch_;
  int threads_;
};

// The most worker threads the calling thread's run allows; 0 for no limit.
int threadcap();

// True while a Watch lives on the calling thread (a run without a dialogue).
bool batch();

// A value of the calling thread's run (an engine's capacities) set for a scope: the old
// value comes back when the scope ends.
template <class T>
class Scoped {
 public:
  Scoped(T& ref, const T& v) : ref_(ref), old_(ref) { ref_ = v; }
  ~Scoped() { ref_ = old_; }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

 private:
  T& ref_;
  T old_;
};

// Thrown by hold in a run without a dialogue: a capacity was met. The message was written
// to the console stream just before.
struct Stopped {};

}  // namespace tk
