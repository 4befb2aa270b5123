// Buffered line streams: output on a file descriptor or in memory, input of lines from a
// file descriptor or a text.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/platform.h"
#include "toolkit/records.h"

namespace tk {

// ---------------------------------------------------------------------------------------
// Output streams

namespace {
constexpr size_t outbuf = 1 << 20;

std::string syserr(const char* what, const std::string& name) {
  return std::string(what) + " " + name + ": " + std::strerror(errno);
}
}  // namespace

Out::Out() = default;

Out::Out(int fd, std::string name) : fd_(fd), eager_(true), name_(std::move(name)) {}

Out::Out(std::string* sink) : sink_(sink), name_("memory") {}

Out::Out(Discard) : drop_(true), name_("nothing") {}

Out::~Out() {
  try {
    if (isopen()) flush();
  } catch (...) {
  }
  if (owned_ && fd_ >= 0) closefd(fd_);
  std::free(buf_);
}

void Out::bind(int fd, std::string name) {
  if (isopen()) close();
  fd_ = fd, owned_ = true, name_ = std::move(name), len_ = 0;
}

void Out::grow(size_t n) {
  flush();
  if (cap_ - len_ >= n) return;
  size_t want = len_ + n > outbuf ? len_ + n : outbuf;
  char* p = static_cast<char*>(std::realloc(buf_, want));
  if (!p) throw std::bad_alloc();
  buf_ = p, cap_ = want;
}

void Out::flush() {
  if (len_ == 0) return;
  if (drop_) {
    len_ = 0;
    return;
  }
  if (sink_) {
    sink_->append(buf_, len_);
    len_ = 0;
    return;
  }
  if (fd_ < 0) throw Fail("write to a stream that is not open");
  // A file being written stops at its next buffer once a stop was asked (tk::catchstops).
  if (owned_ && stopsignal()) throw Interrupted();
  const bool ok = writetext(fd_, buf_, len_);
  len_ = 0;
  if (!ok) throw Fail(syserr("cannot write", name_));
}

void Out::close() {
  if (!isopen()) return;
  try {
    flush();
  } catch (...) {
    if (owned_) closefd(fd_);
    fd_ = -1, sink_ = nullptr, owned_ = false, drop_ = false;
    throw;
  }
  const bool ok = !owned_ || closefd(fd_);
  fd_ = -1, sink_ = nullptr, owned_ = false, drop_ = false;
  if (!ok) throw Fail(syserr("cannot close", name_));
}

void closeall(std::initializer_list<Out*> files) {
  std::string first;
  for (Out* f : files) {
    try {
      f->close();
    } catch (const Fail& e) {
      if (first.empty()) first = e.what();
    }
  }
  if (!first.empty()) throw Fail(first);
}

// ---------------------------------------------------------------------------------------
// Input streams

namespace {
constexpr size_t inbuf = 1 << 20;
}

In::In() = default;

In::In(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

In::In(std::string_view text) : mem_(true), eof_(true), name_("memory") {
  buf_.assign(text.begin(), text.end());
  end_ = buf_.size();
}

In::~In() {
  if (owned_ && fd_ >= 0) closefd(fd_);
}

void In::bind(int fd, std::string name) {
  close();
  fd_ = fd, owned_ = true, name_ = std::move(name);
  pos_ = end_ = 0, eof_ = false;
}

void In::close() {
  if (owned_ && fd_ >= 0) closefd(fd_);
  fd_ = -1, owned_ = false, mem_ = false, eof_ = true;
  pos_ = end_ = 0;
}

void In::rewind() {
  if (mem_) {
    pos_ = 0;
    return;
  }
  if (fd_ < 0) return;
  if (!rewindfd(fd_)) throw Fail(syserr("cannot rewind", name_));
  pos_ = end_ = 0, eof_ = false;
}

// Moves the unread bytes to the front and reads more after them; sets eof_ at the end.
void In::fill() {
  if (buf_.size() < inbuf) buf_.resize(inbuf);
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_, pos_ = 0;
  }
  const long m = readfd(fd_, buf_.data() + end_, buf_.size() - end_);
  if (m < 0) throw Fail(syserr("cannot read", name_));
  if (m == 0) eof_ = true;
  end_ += size_t(m);
}

bool In::line(std::string_view& s, size_t keep) {
  size_t scan = pos_;  // the bytes from pos_ to scan hold no line feed
  for (;;) {
    const char* b = buf_.data();
    if (scan < end_) {
      if (const void* nl = std::memchr(b + scan, '\n', end_ - scan)) {
        size_t e = size_t(static_cast<const char*>(nl) - b);
        size_t len = e - pos_;
        if (len > 0 && b[e - 1] == '\r') --len;
        s = std::string_view(b + pos_, len < keep ? len : keep);
        pos_ = e + 1;
        return true;
      }
    }
    if (eof_ || fd_ < 0) {
      if (pos_ == end_) return false;
      size_t len = end_ - pos_;  // a last line without a line break; a CR stays
      s = std::string_view(b + pos_, len < keep ? len : keep);
      pos_ = end_;
      return true;
    }
    if (pos_ == 0 && end_ == buf_.size() && end_ > 0) {
      // One line fills the whole buffer: keep its start and skip to its end.
      long_.assign(b, keep < end_ ? keep : end_);
      for (;;) {
        pos_ = end_ = 0;
        fill();
        if (end_ == 0) break;
        if (const void* nl = std::memchr(buf_.data(), '\n', end_)) {
          pos_ = size_t(static_cast<const char*>(nl) - buf_.data()) + 1;
          break;
        }
      }
      s = long_;
      return true;
    }
    scan = end_ - pos_;
    fill();
  }
}

}  // namespace tk
