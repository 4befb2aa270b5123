// Work shared among threads by the engines' parallel stages.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "toolkit/platform.h"
#include "toolkit/progress.h"

namespace tk {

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

}  // namespace tk
