#include "tfactor/prepare/download.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/platform.h"

namespace tf {

namespace {

// The first bytes of a file, read once: a plain table is handed on with them in front.
struct Peeked {
  int fd = -1;
  std::string path;
  char head[4] = {};
  size_t have = 0, given = 0;  // bytes in head, and handed on
  ~Peeked() {
    if (fd >= 0) tk::closefd(fd);
  }
  size_t raw(char* p, size_t n) {
    long got = tk::readfd(fd, p, n);
    if (got < 0) {
      if (tk::stopsignal()) throw tk::Interrupted();
      throw DataError(path, 0, "cannot read: " + tk::lasterror());
    }
    return size_t(got);
  }
  size_t read(char* p, size_t n) {
    if (given < have) {
      n = std::min(n, have - given);
      std::memcpy(p, head + given, n);
      given += n;
      return n;
    }
    return raw(p, n);
  }
};

// An open archive and one of its files, closed together.
struct ZipEntry {
  zip_t* za = nullptr;
  zip_file_t* zf = nullptr;
  ~ZipEntry() {
    if (zf) zip_fclose(zf);
    if (za) zip_close(za);
  }
};

// Inflating a zipped table costs about as much as parsing it, so the inflating runs a few
// chunks ahead on a thread of its own while the table is read.
class ReadAhead {
 public:
  explicit ReadAhead(Source src) : src_(std::move(src)), th_([this] { fill(); }) {}
  ~ReadAhead() {
    {
      std::lock_guard lk(m_);
      stop_ = true;
    }
    cv_.notify_all();
    th_.join();
  }
  // As a Source: up to n bytes of the chunks read ahead; rethrows the reader's failure.
  size_t get(char* p, size_t n) {
    while (at_ == cur_.size()) {
      std::unique_lock lk(m_);
      cv_.wait(lk, [&] { return !q_.empty() || end_; });
      if (q_.empty()) {
        if (err_) std::rethrow_exception(err_);
        return 0;
      }
      cur_ = std::move(q_.front());
      q_.pop_front();
      at_ = 0;
      cv_.notify_all();
    }
    n = std::min(n, cur_.size() - at_);
    std::memcpy(p, cur_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  static constexpr size_t kChunk = 1 << 20, kAhead = 4;
  void fill() {
    try {
      for (;;) {
        std::vector<char> c(kChunk);
        size_t got = 0;
        while (got < kChunk) {
          size_t k = src_(c.data() + got, kChunk - got);
          if (k == 0) break;
          got += k;
        }
        c.resize(got);
        std::unique_lock lk(m_);
        cv_.wait(lk, [&] { return q_.size() < kAhead || stop_; });
        if (stop_) return;
        if (got) q_.push_back(std::move(c));
        if (got < kChunk) break;
        cv_.notify_all();
      }
    } catch (...) {
      std::lock_guard lk(m_);
      err_ = std::current_exception();
    }
    std::lock_guard lk(m_);
    end_ = true;
    cv_.notify_all();
  }

  Source src_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::vector<char>> q_;  // chunks read ahead
  std::vector<char> cur_;            // the chunk being handed out
  size_t at_ = 0;                    // bytes of cur_ handed out
  bool stop_ = false, end_ = false;
  std::exception_ptr err_;
  std::thread th_;  // last: started once everything above is set up
};

}  // namespace

uint64_t& max_inflate() {
  static uint64_t limit = 0;
  return limit;
}

Records open_records(const std::string& path, Seen seen) {
  Records r;
  r.done = std::make_shared<int64_t>(0);
  auto f = std::make_shared<Peeked>();
  errno = 0;
  f->fd = tk::open_utf8(path);
  f->path = path;
  if (f->fd < 0) {
    if (tk::stopsignal()) throw tk::Interrupted();
    throw DataError(path, 0, std::string("cannot open: ") + (errno ? tk::lasterror() : "not a file"));
  }
  while (f->have < 4) {
    size_t got = f->raw(f->head + f->have, 4 - f->have);
    if (got == 0) break;
    f->have += got;
  }
  struct stat st;
  bool regular = ::fstat(f->fd, &st) == 0 && S_ISREG(st.st_mode);
  if (f->have < 4 || std::memcmp(f->head, "PK\x03\x04", 4) != 0) {
    if (regular) r.total = int64_t(st.st_size);
    Source src = [f, seen = std::move(seen), done = r.done](char* p, size_t n) {
      size_t got = f->read(p, n);
      if (seen && got) seen(p, got);
      *done += int64_t(got);
      return got;
    };
    r.table = std::make_unique<Table>(path, std::move(src));
    return r;
  }
  if (!regular) throw DataError(path, 0, "a zip archive is read from a file, not from a pipe");
  f.reset();
  auto z = std::make_shared<ZipEntry>();
  int err = 0;
  z->za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z->za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw DataError(path, 0, "cannot read the zip archive: " + why);
  }
  std::vector<std::string> files;
  zip_int64_t pick = -1, n = zip_get_num_entries(z->za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z->za, zip_uint64_t(i), 0);
    if (!name || std::string_view(name).ends_with("/")) continue;
    files.emplace_back(name);
    if (std::string_view(name) == "occurrence.txt") pick = i;
  }
  if (files.size() == 1) pick = zip_name_locate(z->za, files[0].c_str(), 0);
  if (pick < 0) {
    std::string list;
    for (auto& f : files) list += (list.empty() ? "" : ", ") + f;
    throw DataError(path, 0,
                    files.empty()
                        ? "the zip archive holds no file"
                        : "the zip archive holds several files and no occurrence.txt: " + list);
  }
  std::string entry = zip_get_name(z->za, zip_uint64_t(pick), 0);
  z->zf = zip_fopen_index(z->za, zip_uint64_t(pick), 0);
  std::string name = path + "/" + entry;
  if (!z->zf) throw DataError(name, 0, std::string("cannot read: ") + zip_strerror(z->za));
  zip_stat_t zs;
  uint64_t bound = UINT64_MAX;  // the inflated bytes allowed
  if (zip_stat_index(z->za, zip_uint64_t(pick), 0, &zs) == 0) {
    if (zs.valid & ZIP_STAT_SIZE) r.total = int64_t(zs.size), bound = zs.size;
    // 200 times the packed size, but never below 64 MiB: a small archive of a very
    // repetitive table packs tighter than that and is harmless at any ratio.
    if (zs.valid & ZIP_STAT_COMP_SIZE)
      bound = std::min<uint64_t>(bound, std::max<uint64_t>(zs.comp_size * 200, uint64_t(64) << 20));
  }
  if (max_inflate()) bound = max_inflate();
  if (seen) seen("", 0);
  Source inflate = [z, name, bound, out = uint64_t(0)](char* p, size_t len) mutable -> size_t {
    if (tk::stopsignal()) throw tk::Interrupted();
    zip_int64_t got = zip_fread(z->zf, p, len);
    if (got < 0) throw DataError(name, 0, std::string("cannot read: ") + zip_file_strerror(z->zf));
    out += uint64_t(got);
    if (out > bound)
      throw DataError(name, 0, "expands past " + bytes_text(bound) +
                                   " (its stated size, or 200 times its packed size and at least 64 MiB; "
                                   "--max-inflate raises the limit)");
    return size_t(got);
  };
  auto ahead = std::make_shared<ReadAhead>(std::move(inflate));
  Source src = [ahead, done = r.done](char* p, size_t len) {
    size_t got = ahead->get(p, len);
    *done += int64_t(got);
    return got;
  };
  r.table = std::make_unique<Table>(name, std::move(src));
  return r;
}

}  // namespace tf
