// Work shared among threads by the engines' parallel stages.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/platform.h"
#include "toolkit/progress.h"

namespace tk {

// Calls f every period on a thread of its own while it lives; the destructor stops the
// thread at once (without a last call) and waits for a call under way.
class Every {
 public:
  Every(std::chrono::milliseconds period, std::function<void()> f)
      : th_([this, period, f = std::move(f)] {
          std::unique_lock<std::mutex> l(m_);
          while (!cv_.wait_for(l, period, [this] { return end_; })) {
            l.unlock();
            f();
            l.lock();
          }
        }) {}
  ~Every() {
    {
      std::lock_guard<std::mutex> l(m_);
      end_ = true;
    }
    cv_.notify_one();
    th_.join();
  }
  Every(const Every&) = delete;
  Every& operator=(const Every&) = delete;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool end_ = false;
  std::thread th_;  // last: started once the others exist
};

// Worker threads for a parallel stage: the processors of this process, at most the run's
// thread cap and 16, at least 1.
inline int workers() {
  int n = ncpu();
  if (threadcap() > 0 && n > threadcap()) n = threadcap();
  return n < 1 ? 1 : n > 16 ? 16 : n;
}

// Runs f(begin, end, worker) over [0, n) in chunks on nw workers; the calling thread is
// worker 0. Results must not depend on which worker takes which chunk. The first exception
// of any worker stops the others and is rethrown here.
template <class F>
void parfor(int n, int chunk, int nw, F&& f) {
  std::atomic<int> next{0};
  std::exception_ptr err;
  std::atomic<bool> failed{false};
  auto body = [&](int w) {
    try {
      for (;;) {
        int b = next.fetch_add(chunk);
        if (b >= n || failed) break;
        f(b, std::min(n, b + chunk), w);
      }
    } catch (...) {
      if (!failed.exchange(true)) err = std::current_exception();
    }
  };
  std::vector<std::thread> th;
  for (int w = 1; w < nw && (w - 1) * chunk < n; ++w) th.emplace_back(body, w);
  body(0);
  for (auto& t : th) t.join();
  if (err) std::rethrow_exception(err);
}

// Runs batches 0..nb-1 in order, each computed by compute(q, buf) on the calling thread
// (which may share it out with parfor) and then passed to write(q, buf) on a writer thread
// while the next batch is computed: bufs[q % 2] holds batch q, so the writing of batch q
// overlaps the computing of batch q + 1. tick(q) runs on the calling thread before batch q
// is handed to the writer. A failure of either side is rethrown here, the writer ended.
template <class Buf, class C, class W, class T>
void overlapped(int nb, Buf (&bufs)[2], C&& compute, W&& write, T&& tick) {
  std::thread writer;
  std::exception_ptr werr;
  struct Joined {  // the writer ends before the buffers it reads, however this ends
    std::thread& t;
    ~Joined() {
      if (t.joinable()) t.join();
    }
  } joined{writer};
  auto join = [&] {
    if (writer.joinable()) writer.join();
    if (werr) std::rethrow_exception(werr);
  };
  for (int q = 0; q < nb; ++q) {
    Buf& b = bufs[q % 2];
    compute(q, b);
    join();
    tick(q);
    writer = std::thread([&write, &werr, q, bp = &b] {
      try {
        write(q, *bp);
      } catch (...) {
        werr = std::current_exception();
      }
    });
  }
  join();
}

}  // namespace tk
