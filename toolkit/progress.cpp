/*
 * Holds each thread's progress receiver and batch flag, which a Watch saves, replaces and puts
 * back, so Watches can nest.
 */
#include "progress.h"

namespace tk {

namespace {
thread_local Progress* current = nullptr;
thread_local bool inbatch = false;
}  // namespace

Progress*& progress() { return current; }
bool batch() { return inbatch; }

Watch::Watch(Progress* p) : prev_(current), batch_(inbatch) { current = p, inbatch = true; }
Watch::~Watch() { current = prev_, inbatch = batch_; }

}  // namespace tk
