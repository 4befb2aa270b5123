/*
 * Keeps the progress receiver, batch flag and thread cap separately for each thread. A Watch sets
 * all three and its destructor restores the earlier values, so Watches can nest.
 */
#include "toolkit/progress.h"

namespace tk {

namespace {
thread_local Progress* current = nullptr;
thread_local bool inbatch = false;
thread_local int cap = 0;
}  // namespace

Progress*& progress() { return current; }
bool batch() { return inbatch; }
int threadcap() { return cap; }

Watch::Watch(Progress* p, int threads) : prev_(current), batch_(inbatch), threads_(cap) {
  current = p, inbatch = true, cap = threads;
}
Watch::~Watch() { current = prev_, inbatch = batch_, cap = threads_; }

}  // namespace tk
