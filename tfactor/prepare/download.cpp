/*
 * Opens a table for streaming, choosing by the file's first bytes between plain reads and libzip.
 * Either way the bytes reach Table through a Source, a callback that fills a buffer and returns 0
 * at the end. For an archive, ReadAhead sits between the two and inflates on its own thread. The
 * callbacks hold shared pointers to the open file or archive, which keep it open after
 * open_records returns, and to the counter of bytes delivered.
 */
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

namespace tf {

namespace {

bool is_zip(std::FILE* f) {
  char m[4] = {};
  size_t n = std::fread(m, 1, 4, f);
  std::rewind(f);
  return n == 4 && std::memcmp(m, "PK\x03\x04", 4) == 0;
}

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
  // stop_ is set under the lock so that the worker cannot miss it between testing its condition
  // and going to sleep. The join may still wait for the chunk being inflated, since fill tests
  // stop_ once per chunk.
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
        // Looked at once the queue is empty, so the chunks read before a failure are handed out
        // first.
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
  // Up to four chunks of 1 MiB wait in the queue, besides the one being filled and the one being
  // handed out.
  static constexpr size_t kChunk = 1 << 20, kAhead = 4;
  void fill() {
    try {
      for (;;) {
        std::vector<char> c(kChunk);
        size_t got = 0;
        // Short reads are gathered until the chunk is full, so a chunk below kChunk means the
        // source has ended. A table of exactly 2 MiB gives two full chunks and then an empty one,
        // which is not queued.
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
      // An exception leaving the thread would end the program, so it is stored for get to rethrow.
      // It must be set before end_, which is what lets get look at it.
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

Records open_records(const std::string& path) {
  Records r;
  r.done = std::make_shared<int64_t>(0);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw DataError(path, 0, std::string("cannot open: ") + std::strerror(errno));
  auto fp = std::shared_ptr<std::FILE>(f, std::fclose);
  if (!is_zip(f)) {
    struct stat st;
    if (::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) r.total = int64_t(st.st_size);
    Source src = [fp, path, done = r.done](char* p, size_t n) {
      size_t got = std::fread(p, 1, n, fp.get());
      if (got == 0 && std::ferror(fp.get()))
        throw DataError(path, 0, std::string("cannot read: ") + std::strerror(errno));
      *done += int64_t(got);
      return got;
    };
    r.table = std::make_unique<Table>(path, std::move(src));
    return r;
  }
  // Closes the handle used for the first bytes, as libzip opens the path itself.
  fp.reset();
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
  // A lone file is taken whatever its name; directory entries were not counted, so "data/" with
  // "data/x.csv" is one file.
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
  zip_stat_t st;
  if (zip_stat_index(z->za, zip_uint64_t(pick), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
    r.total = int64_t(st.size);
  Source inflate = [z, name](char* p, size_t len) -> size_t {
    zip_int64_t got = zip_fread(z->zf, p, len);
    if (got < 0) throw DataError(name, 0, std::string("cannot read: ") + zip_file_strerror(z->zf));
    return size_t(got);
  };
  // From here the worker thread does the reading from the archive, so z must not be used on this
  // thread while it runs.
  auto ahead = std::make_shared<ReadAhead>(std::move(inflate));
  Source src = [ahead, done = r.done](char* p, size_t len) {
    // Counts inflated bytes as they are handed out, not as they are read ahead. The worker never
    // touches the counter, so it needs no lock against it.
    size_t got = ahead->get(p, len);
    *done += int64_t(got);
    return got;
  };
  r.table = std::make_unique<Table>(name, std::move(src));
  return r;
}

}  // namespace tf
